/*
 * Keeps messages in memory in order of arrival, dropping those whose level exceeds the threshold.
 */
#include "Velmo/CoreUtilities/MemMessageLog.h"

#include <algorithm>

namespace Velmo::CoreUtilities
{

void CMemMessageLog::LogMessage(int type, const char* text, unsigned level)
{
    if (level > threshold)
        return;
    entries.push_back(Entry{type, Core::CCharString(text), level});
}

void CMemMessageLog::ClearMessages()
{
    entries.clear();
}

unsigned CMemMessageLog::CountMessagesOfType(int type)
{
    // The threshold is applied again here, so a stored entry counts only while its level is within
    // the current value.
    return static_cast<unsigned>(std::count_if(entries.begin(), entries.end(), [this, type](const Entry& entry) {
        return entry.type == type && entry.level <= threshold;
    }));
}

unsigned CMemMessageLog::CountMessages()
{
    return static_cast<unsigned>(
        std::count_if(entries.begin(), entries.end(), [this](const Entry& entry) { return entry.level <= threshold; }));
}

} // namespace Velmo::CoreUtilities
