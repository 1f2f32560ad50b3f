/*
 * Fills a preallocated VST 2 event list from incoming MIDI events, one block at a time.
 * ReceiveEvent copies a short message into the next free record, while system-exclusive parts go
 * through the assembler and take a record only once their message is complete. EndBlock empties
 * the list, so it must come after the plug-in has used it and before the next block is gathered.
 */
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
    : eventsStorage(sizeof(VstEvents) + (MaxEvents - 2) * sizeof(VstEvent*)), records(MaxEvents)
{
    // VstEvents itself declares two of the pointers, so the storage adds 32000 - 2 more. They are
    // set once here and stay valid because records is never resized.
    events = reinterpret_cast<VstEvents*>(eventsStorage.data());
    events->numEvents = 0;
    VstEvent** list = events->events;
    for (int i = 0; i < MaxEvents; ++i)
        list[i] = reinterpret_cast<VstEvent*>(records[size_t(i)].bytes);
}

bool CVSTMIDITarget::ReceiveEvent(const IConstMIDIEvent& event)
{
    if (events->numEvents >= MaxEvents)
    {
        sysex.CountDropped();
        return false;
    }
    const int size = event.GetSize();
    const unsigned char* bytes = event.GetBytes();
    if (size <= 0 || !bytes)
        return true;
    // Data bytes and the end byte continue a system-exclusive message.
    const bool isSysEx = Velmo::Audio::PluginHost::CSysExAssembler::IsPart(bytes, size);
    if (!isSysEx && size > 3)
        return false;
    unsigned char* record = records[size_t(events->numEvents)].bytes;
    if (isSysEx)
    {
        // A part that does not complete a message uses no record, so true here does not mean that
        // the list grew.
        if (sysex.Take(bytes, size) != Velmo::Audio::PluginHost::CSysExAssembler::Outcome::Complete)
            return true;
        std::memset(record, 0, EventRecordSize);
        auto* out = reinterpret_cast<VstMidiSysexEvent*>(record);
        out->type = kVstSysExType;
        out->byteSize = EventRecordSize;
        out->dumpBytes = sysex.GetMessageSize();
        // The record points into the assembler's buffer instead of copying it, so the pointer is
        // good only until EndBlock recycles the buffers.
        out->sysexDump = reinterpret_cast<char*>(const_cast<unsigned char*>(sysex.GetMessage()));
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
    return Velmo::Audio::PluginHost::ReceiveEachEvent(*this, list);
}

void CVSTMIDITarget::EndBlock()
{
    events->numEvents = 0;
    sysex.Recycle();
}

} // namespace VelmoExt::VSTPlugin::VSTUtils
