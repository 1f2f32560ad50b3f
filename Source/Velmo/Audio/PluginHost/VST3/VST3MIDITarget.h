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

namespace VelmoExt::VST3Plugin::VST3Utils
{

class CVST3MIDITarget : public virtual Velmo::Audio::MIDI::IMIDITarget
{
public:
    static constexpr int SysExBuffersCount = 64;
    static constexpr int SysExBufferSize = 4096;

    explicit CVST3MIDITarget(Steinberg::Vst::IEventList* list);
    CVST3MIDITarget(const CVST3MIDITarget&) = delete;
    CVST3MIDITarget& operator=(const CVST3MIDITarget&) = delete;

    bool ReceiveEvent(const Velmo::Audio::MIDI::IConstMIDIEvent& event) override;
    // Each event in order, stopping at the first that fails.
    bool ReceiveEvents(const Velmo::Containers::IConstVector<Velmo::Audio::MIDI::IConstMIDIEvent>& events) override;
    // After each process call: the buffers handed over are free again; a message still being
    // assembled keeps its buffer as the first one.
    void Recycle();
    bool IsAssembling() const { return assembling; }
    std::uint64_t GetDroppedCount() const { return dropped; }

private:
    struct CBuffer
    {
        std::vector<unsigned char> bytes; // capacity SysExBufferSize, never grown
        int size = 0;
    };
    Steinberg::Vst::IEventList* list;
    std::vector<CBuffer> buffers;
    int inUse = 0;
    bool assembling = false;
    std::uint64_t dropped = 0;
};

} // namespace VelmoExt::VST3Plugin::VST3Utils
