#pragma once

namespace Velmo::Core
{

// Receiver of the errors, warnings and information that loaders and other
// producers emit; its owner decides where they go. Logs take no lock: one
// thread fills a log at a time.
class IMessageLog
{
public:
    enum EMessageType : int
    {
        MessageError = 0,
        MessageWarning = 1,
        MessageInformation = 2,
    };

    // `text` is copied when kept; `level` is a verbosity level that a log may
    // compare with a threshold.
    virtual void LogMessage(int type, const char* text, unsigned level) = 0;
    virtual ~IMessageLog() = default;
};

} // namespace Velmo::Core
