#pragma once

// Texts that the code under test allocates with new[] and hands over to its caller.

#include <memory>
#include <string>

namespace Velmo::Tests
{

// Takes `text` over and returns a copy, "<null>" for no text.
inline std::string OwnedText(const char* text)
{
    std::unique_ptr<const char[]> owned(text);
    return owned ? std::string(owned.get()) : std::string("<null>");
}

} // namespace Velmo::Tests
