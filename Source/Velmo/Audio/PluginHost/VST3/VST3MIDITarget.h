#pragma once

// Feeds framework MIDI events to a hosted VST 3 plug-in's input event list, assembling
// system-exclusive messages that arrive in several framework events into one data event.
// The 64 message buffers of 4096 bytes are made at construction and reused: a message
// beyond them, or longer than a buffer, is dropped (nothing is allocated while receiving).
// Audio thread only; not copyable.

#include <cstdint>
#include <vector>

#include "Platform/VST3/VST3Interface.h"
#include "Velmo/Audio/MIDI/MIDITarget.h"
#include "Velmo/Audio/PluginHost/SysExAssembler.h"

namespace VelmoExt::VST3Plugin::VST3Utils
{

class CVST3MIDITarget : public virtual Velmo::Audio::MIDI::IMIDITarget
{
public:
    static constexpr int SysExBuffersCount = Velmo::Audio::PluginHost::CSysExAssembler::BuffersCount;
    static constexpr int SysExBufferSize = Velmo::Audio::PluginHost::CSysExAssembler::BufferSize;

    explicit CVST3MIDITarget(Steinberg::Vst::IEventList* list);
    CVST3MIDITarget(const CVST3MIDITarget&) = delete;
    CVST3MIDITarget& operator=(const CVST3MIDITarget&) = delete;

    // A channel message becomes its event; a system-exclusive part is taken (true) and its
    // last part adds the whole message. False when the list refused the event, the message
    // was dropped or the part belongs to no message.
    bool ReceiveEvent(const Velmo::Audio::MIDI::IConstMIDIEvent& event) override;
    // Each event in order, stopping at the first that fails.
    bool ReceiveEvents(const Velmo::Containers::IConstVector<Velmo::Audio::MIDI::IConstMIDIEvent>& events) override;
    // After each process call: the buffers handed over are free again; a message still being
    // assembled keeps its buffer as the first one.
    void Recycle();
    bool IsAssembling() const { return sysex.IsAssembling(); }
    std::uint64_t GetDroppedCount() const { return sysex.GetDroppedCount(); }

private:
    Steinberg::Vst::IEventList* list;
    Velmo::Audio::PluginHost::CSysExAssembler sysex;
};

} // namespace VelmoExt::VST3Plugin::VST3Utils
