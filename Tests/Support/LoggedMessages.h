#pragma once
// The messages a test's memory log collected, as one text for finds and failure output.

#include <string>

#include "Velmo/CoreUtilities/MemMessageLog.h"

namespace Velmo::Tests
{

// Every message of `log` in logging order, each followed by a line break.
inline std::string LoggedMessages(const CoreUtilities::CMemMessageLog& log)
{
    std::string text;
    for (const auto& entry : log.GetEntries())
        text += std::string(entry.text.GetCString()) + "\n";
    return text;
}

} // namespace Velmo::Tests
