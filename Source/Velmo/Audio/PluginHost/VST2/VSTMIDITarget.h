#pragma once

// Turns framework MIDI events into the VST 2 event list of one block. Every event record
// (48 bytes) and every system-exclusive buffer is made at construction and reused, so that
// receiving never allocates: events beyond the list's room, system-exclusive messages beyond
// the prepared buffers and messages longer than a buffer are dropped and counted.
// Audio thread only; not copyable.

#include <cstdint>
#include <vector>

#include "Platform/VST2/VST2Interface.h"
#include "Velmo/Audio/MIDI/MIDITarget.h"
#include "Velmo/Audio/PluginHost/SysExAssembler.h"

namespace VelmoExt::VSTPlugin::VSTUtils
{

class CVSTMIDITarget : public virtual Velmo::Audio::MIDI::IMIDITarget
{
public:
    static constexpr int MaxEvents = 32000;
    static constexpr int EventRecordSize = 48;
    static constexpr int SysExBuffersCount = Velmo::Audio::PluginHost::CSysExAssembler::BuffersCount;
    static constexpr int SysExBufferSize = Velmo::Audio::PluginHost::CSysExAssembler::BufferSize;

    CVSTMIDITarget();
    CVSTMIDITarget(const CVSTMIDITarget&) = delete;
    CVSTMIDITarget& operator=(const CVSTMIDITarget&) = delete;

    bool ReceiveEvent(const Velmo::Audio::MIDI::IConstMIDIEvent& event) override;
    bool ReceiveEvents(
        const Velmo::Containers::IConstVector<Velmo::Audio::MIDI::IConstMIDIEvent>& events) override;

    // The list handed to effProcessEvents.
    Velmo::Platform::VST2::VstEvents* GetEvents() { return events; }
    int GetCount() const { return events->numEvents; }
    // After the block: empties the list; a system-exclusive message still being assembled
    // keeps its buffer (as the first one) into the next block.
    void EndBlock();
    // Events and messages dropped so far for lack of room.
    std::uint64_t GetDroppedCount() const { return sysex.GetDroppedCount(); }

private:
    struct alignas(8) CEventRecord
    {
        unsigned char bytes[EventRecordSize];
    };

    std::vector<unsigned char> eventsStorage;
    Velmo::Platform::VST2::VstEvents* events = nullptr;
    std::vector<CEventRecord> records;
    Velmo::Audio::PluginHost::CSysExAssembler sysex;
};

} // namespace VelmoExt::VSTPlugin::VSTUtils
