#pragma once

namespace Velmo::Core
{
class IEventProvider;
}

namespace Velmo::Audio::Plugin
{

class ITransportControl;

// Control of the host's audio engine, supplied by a host adapter that has one (through
// the plug-in configuration). Event getters return providers notified on a change.
class IAudioEngineControl
{
public:
    virtual void SetRunning(bool running) = 0;
    virtual bool IsRunning() const = 0;
    virtual Core::IEventProvider& GetRunningChangedEvent() = 0;
    // Null when the engine has no transport.
    virtual ITransportControl* GetTransportControl() = 0;
    // Reserved for the host adapter; not called by this framework.
    virtual void Reserved0() = 0;
    virtual void Reserved1() = 0;
    virtual void Reserved2() = 0;
    virtual void Reserved3() = 0;
    virtual void SetMTCSync(bool on) = 0;
    virtual bool IsMTCSync() const = 0;
    virtual void SetMIDIClockSync(bool on) = 0;
    virtual bool IsMIDIClockSync() const = 0;
    virtual void SetMTCOutput(bool on) = 0;
    virtual bool IsMTCOutput() const = 0;
    virtual void SetMIDIClockOutput(bool on) = 0;
    virtual bool IsMIDIClockOutput() const = 0;
    // Notified when one of the four sync and output flags changes.
    virtual Core::IEventProvider& GetSyncChangedEvent() = 0;
    virtual ~IAudioEngineControl() = default;
};

} // namespace Velmo::Audio::Plugin
