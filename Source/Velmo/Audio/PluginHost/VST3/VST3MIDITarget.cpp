#include "Velmo/Audio/PluginHost/VST3/VST3MIDITarget.h"

#include <cstring>
#include <utility>

#include "Velmo/Audio/PluginHost/VST3/VST3Events.h"
#include "Velmo/Containers/ConstVector.h"

namespace VelmoExt::VST3Plugin::VST3Utils
{

using namespace Steinberg;
using namespace Steinberg::Vst;
using Velmo::Audio::MIDI::IConstMIDIEvent;

CVST3MIDITarget::CVST3MIDITarget(IEventList* list) : list(list), buffers(SysExBuffersCount)
{
    for (CBuffer& buffer : buffers)
        buffer.bytes.resize(SysExBufferSize);
}

bool CVST3MIDITarget::ReceiveEvent(const IConstMIDIEvent& event)
{
    if (!list)
        return false;
    if (!IsSysExPart(event))
    {
        Event out{};
        return ToVST3Event(event, out) && list->addEvent(out) == kResultOk;
    }
    const unsigned char* bytes = event.GetBytes();
    const int size = event.GetSize();
    int start = 0;
    if (bytes[0] == 0xF0)
    {
        // A new start: a message being assembled starts over in its own buffer.
        if (!assembling)
        {
            if (inUse >= int(buffers.size()))
            {
                ++dropped;
                return false;
            }
            ++inUse;
        }
        buffers[size_t(inUse - 1)].size = 0;
        assembling = true;
    }
    else if (!assembling)
    {
        return false;
    }
    CBuffer& buffer = buffers[size_t(inUse - 1)];
    bool complete = false;
    for (int i = start; i < size; ++i)
    {
        if (buffer.size >= SysExBufferSize)
        {
            // Too long for a buffer: the message is given up.
            assembling = false;
            --inUse;
            ++dropped;
            return false;
        }
        buffer.bytes[size_t(buffer.size++)] = bytes[i];
        if (bytes[i] == 0xF7)
        {
            complete = true;
            break;
        }
    }
    if (!complete)
        return false;
    assembling = false;
    Event out{};
    out.busIndex = 0;
    out.sampleOffset = int32(event.GetTime());
    out.type = Event::kDataEvent;
    out.data.type = DataEvent::kMidiSysEx;
    out.data.size = uint32(buffer.size);
    out.data.bytes = buffer.bytes.data();
    return list->addEvent(out) == kResultOk;
}

bool CVST3MIDITarget::ReceiveEvents(const Velmo::Containers::IConstVector<IConstMIDIEvent>& events)
{
    for (int i = 0; i < events.GetCount(); ++i)
        if (const IConstMIDIEvent* event = events.GetAt(i); event && !ReceiveEvent(*event))
            return false;
    return true;
}

void CVST3MIDITarget::Recycle()
{
    if (assembling && inUse > 0)
    {
        std::swap(buffers[0], buffers[size_t(inUse - 1)]);
        inUse = 1;
    }
    else
    {
        inUse = 0;
    }
}

} // namespace VelmoExt::VST3Plugin::VST3Utils
