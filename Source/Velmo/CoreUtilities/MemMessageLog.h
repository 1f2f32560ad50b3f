#pragma once

#include "Velmo/Core/CharString.h"
#include "Velmo/Core/MessageLog.h"

#include <cstdint>
#include <vector>

namespace Velmo::CoreUtilities
{

// Keeps the messages in memory, in logging order, for a report built later.
// Messages above the threshold are dropped; the threshold keeps every level.
// One thread at a time. Not copyable.
class CMemMessageLog : public Core::IMessageLog
{
public:
    struct Entry
    {
        int32_t type;
        Core::CCharString text;
        uint32_t level;
    };

    CMemMessageLog() = default;
    CMemMessageLog(const CMemMessageLog&) = delete;
    CMemMessageLog& operator=(const CMemMessageLog&) = delete;
    ~CMemMessageLog() override = default;

    void LogMessage(int type, const char* text, unsigned level) override;

    virtual void ClearMessages();
    // Counts only entries whose level is within the threshold.
    virtual unsigned CountMessagesOfType(int type);
    virtual unsigned CountMessages();

    // The entries in logging order.
    const std::vector<Entry>& GetEntries() const { return entries; }

private:
    uint32_t threshold = 0xFFFFFFFFu;
    std::vector<Entry> entries;
};

} // namespace Velmo::CoreUtilities
