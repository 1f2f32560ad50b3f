#include "Velmo/Audio/PluginHost/VST2/VSTMIDITarget.h"

#include <cstring>

#include "Velmo/Audio/MIDI/MIDIEvent.h"

namespace VelmoExt::VSTPlugin::VSTUtils
{

using namespace Velmo::Platform::VST2;
using Velmo::Audio::MIDI::IConstMIDIEvent;

static_assert(sizeof(VstMidiSysexEvent) <= CVSTMIDITarget::EventRecordSize);
static_assert(sizeof(VstMidiEvent) <= CVSTMIDITarget::EventRecordSize);

CVSTMIDITarget::CVSTMIDITarget()
    : eventsStorage(sizeof(VstEvents) + (MaxEvents - 2) * sizeof(VstEvent*)), records(MaxEvents),
      sysexBuffers(SysExBuffersCount)
{
    events = reinterpret_cast<VstEvents*>(eventsStorage.data());
    events->numEvents = 0;
    VstEvent** list = events->events;
    for (int i = 0; i < MaxEvents; ++i)
        list[i] = reinterpret_cast<VstEvent*>(records[size_t(i)].bytes);
    for (CSysExBuffer& buffer : sysexBuffers)
        buffer.bytes.resize(SysExBufferSize);
}

bool CVSTMIDITarget::ReceiveEvent(const IConstMIDIEvent& event)
{
    if (events->numEvents >= MaxEvents)
    {
        ++dropped;
        return false;
    }
    const int size = event.GetSize();
    const unsigned char* bytes = event.GetBytes();
    if (size <= 0 || !bytes)
        return true;
    // Data bytes and the end byte continue a system-exclusive message.
    const bool sysex = bytes[0] == 0xF0 || bytes[0] < 0x80 || bytes[0] == 0xF7;
    if (!sysex && size > 3)
        return false;
    unsigned char* record = records[size_t(events->numEvents)].bytes;
    if (sysex)
    {
        if (bytes[0] == 0xF0)
        {
            if (!assembling)
            {
                if (sysexInUse >= SysExBuffersCount)
                {
                    ++dropped;
                    return true;
                }
                ++sysexInUse;
            }
            sysexBuffers[size_t(sysexInUse - 1)].size = 0;
            assembling = true;
            overflowed = false;
        }
        if (!assembling)
            return true;
        CSysExBuffer& buffer = sysexBuffers[size_t(sysexInUse - 1)];
        bool ended = false;
        for (int i = 0; i < size && !ended; ++i)
        {
            if (buffer.size < SysExBufferSize)
                buffer.bytes[size_t(buffer.size++)] = bytes[i];
            else
                overflowed = true;
            ended = bytes[i] == 0xF7;
        }
        if (!ended)
            return true;
        assembling = false;
        if (overflowed)
        {
            // Too long for its buffer: the message is dropped, the buffer reused.
            --sysexInUse;
            ++dropped;
            return true;
        }
        std::memset(record, 0, EventRecordSize);
        auto* out = reinterpret_cast<VstMidiSysexEvent*>(record);
        out->type = kVstSysExType;
        out->byteSize = EventRecordSize;
        out->dumpBytes = buffer.size;
        out->sysexDump = reinterpret_cast<char*>(buffer.bytes.data());
        out->deltaFrames = VstInt32(event.GetTime());
    }
    else
    {
        std::memset(record, 0, EventRecordSize);
        auto* out = reinterpret_cast<VstMidiEvent*>(record);
        std::memcpy(out->midiData, bytes, size_t(size));
        out->type = kVstMidiType;
        out->byteSize = sizeof(VstMidiEvent);
        out->deltaFrames = VstInt32(event.GetTime());
    }
    ++events->numEvents;
    return true;
}

bool CVSTMIDITarget::ReceiveEvents(const Velmo::Containers::IConstVector<IConstMIDIEvent>& list)
{
    for (int i = 0; i < list.GetCount(); ++i)
    {
        const IConstMIDIEvent* event = list.GetAt(i);
        if (event && !ReceiveEvent(*event))
            return false;
    }
    return true;
}

void CVSTMIDITarget::EndBlock()
{
    events->numEvents = 0;
    if (assembling && sysexInUse > 0)
    {
        // The open message moves to the front: buffers are swapped, nothing is copied.
        std::swap(sysexBuffers[0], sysexBuffers[size_t(sysexInUse - 1)]);
        sysexInUse = 1;
    }
    else
    {
        sysexInUse = 0;
    }
}

} // namespace VelmoExt::VSTPlugin::VSTUtils
