#pragma once

namespace Velmo::Audio::DSP
{

// Offered by a hosted plug-in value whose plug-in can be replaced or re-initialized on the
// model side while a processing thread runs it. The model side holds the lock (blocking) for
// the swap; the processing thread only tries it and leaves the plug-in out of that block when
// it is taken, then looks the plug-in up again, since it may have changed.
class IHostedPluginLock
{
public:
    static constexpr char InterfaceId[] = "{4F1B7C2E-9A63-4E0B-8D15-2C7A90E3B5D4}";

    virtual bool TryLockProcessing() = 0;
    virtual void UnlockProcessing() = 0;
    virtual ~IHostedPluginLock() = default;
};

} // namespace Velmo::Audio::DSP
