/*
 * Turns framework MIDI events into events of the list given at construction. A channel message is
 * converted and added at once, while system-exclusive parts go through the assembler, and the part
 * that completes a message adds one data event for it. Recycle has to follow the plug-in's process
 * call.
 */
#include "Velmo/Audio/PluginHost/VST3/VST3MIDITarget.h"

#include <cstring>

#include "Velmo/Audio/PluginHost/VST3/VST3Events.h"
#include "Velmo/Containers/ConstVector.h"

namespace VelmoExt::VST3Plugin::VST3Utils
{

using namespace Steinberg;
using namespace Steinberg::Vst;
using Velmo::Audio::MIDI::IConstMIDIEvent;

CVST3MIDITarget::CVST3MIDITarget(IEventList* list) : list(list) {}

bool CVST3MIDITarget::ReceiveEvent(const IConstMIDIEvent& event)
{
    if (!list)
        return false;
    if (!IsSysExPart(event))
    {
        Event out{};
        return ToVST3Event(event, out) && list->addEvent(out) == kResultOk;
    }
    using Outcome = Velmo::Audio::PluginHost::CSysExAssembler::Outcome;
    const Outcome outcome = sysex.Take(event.GetBytes(), event.GetSize());
    if (outcome != Outcome::Complete)
        return outcome == Outcome::Pending;
    Event out{};
    out.busIndex = 0;
    // The message gets the time of the part that completed it.
    out.sampleOffset = int32(event.GetTime());
    out.type = Event::kDataEvent;
    out.data.type = DataEvent::kMidiSysEx;
    out.data.size = uint32(sysex.GetMessageSize());
    // Points into the assembler's buffer, so Recycle must wait until the plug-in has read the
    // list.
    out.data.bytes = sysex.GetMessage();
    return list->addEvent(out) == kResultOk;
}

bool CVST3MIDITarget::ReceiveEvents(const Velmo::Containers::IConstVector<IConstMIDIEvent>& events)
{
    return Velmo::Audio::PluginHost::ReceiveEachEvent(*this, events);
}

void CVST3MIDITarget::Recycle() { sysex.Recycle(); }

} // namespace VelmoExt::VST3Plugin::VST3Utils
