#pragma once

#include <cstdint>

namespace Velmo::Core
{
class IEventProvider;
}

namespace Velmo::Audio::Plugin
{

// The host's transport, as a host adapter's engine control hands it out. Event getters
// return providers notified on a change; the position has no event.
class ITransportControl
{
public:
    virtual bool IsPlaying() const = 0;
    virtual void SetPlaying(bool playing) = 0;
    virtual Core::IEventProvider& GetPlayingChangedEvent() = 0;
    virtual bool IsRecording() const = 0;
    virtual void SetRecording(bool recording) = 0;
    virtual Core::IEventProvider& GetRecordingChangedEvent() = 0;
    // In samples.
    virtual int64_t GetPosition() const = 0;
    virtual void SetPosition(int64_t position) = 0;
    // Beats per minute.
    virtual double GetTempo() const = 0;
    virtual void SetTempo(double tempo) = 0;
    virtual Core::IEventProvider& GetTempoChangedEvent() = 0;
    virtual int GetTimeSignatureTop() const = 0;
    virtual void SetTimeSignatureTop(int top) = 0;
    virtual int GetTimeSignatureBottom() const = 0;
    virtual void SetTimeSignatureBottom(int bottom) = 0;
    // Notified when either part changes.
    virtual Core::IEventProvider& GetTimeSignatureChangedEvent() = 0;
    virtual bool IsRecordOnPlay() const = 0;
    virtual void SetRecordOnPlay(bool on) = 0;
    virtual Core::IEventProvider& GetRecordOnPlayChangedEvent() = 0;
    virtual ~ITransportControl() = default;
};

} // namespace Velmo::Audio::Plugin
