// Feeds arbitrary bytes to the VST 3 translations that read data they do not control: MIDI
// events (as the mixer routes them) into the system-exclusive assembly of the MIDI target,
// output events of a plug-in back to framework events, and class id texts from stored
// slots. Checks that every data event handed to the plug-in is one whole message within its
// buffer, and that translated events stay within their four bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Platform/VST3/EventList.h"
#include "Velmo/Audio/MIDI/MIDIEvent.h"
#include "Velmo/Audio/PluginHost/VST3/VST3Events.h"
#include "Velmo/Audio/PluginHost/VST3/VST3MIDITarget.h"

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace VelmoExt::VST3Plugin::VST3Utils;

namespace
{

volatile unsigned char sink;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void CheckList(Velmo::Platform::VST3::CEventList& list)
{
    for (int32 i = 0; i < list.getEventCount(); ++i)
    {
        Event event{};
        Check(list.getEvent(i, event) == kResultOk);
        if (event.type != Event::kDataEvent)
            continue;
        Check(event.data.size >= 2 && event.data.size <= uint32(CVST3MIDITarget::SysExBufferSize));
        Check(event.data.bytes[0] == 0xF0 && event.data.bytes[event.data.size - 1] == 0xF7);
        for (uint32 b = 0; b < event.data.size; ++b)
            sink = event.data.bytes[b];
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t mode = data[0] % 3;
    ++data;
    --size;
    if (mode == 0)
    {
        auto* list = new Velmo::Platform::VST3::CEventList(64);
        {
            CVST3MIDITarget target(list);
            for (std::size_t i = 0; i + 5 <= size; i += 5)
            {
                Velmo::Audio::MIDI::CMIDIEvent event;
                event.SetSize(data[i] & 7);
                std::memcpy(event.bytes, data + i + 1, 4);
                event.SetTime(double(data[i] >> 3));
                target.ReceiveEvent(event);
                if ((i / 5) % 7 == 6)
                {
                    CheckList(*list);
                    list->Clear();
                    target.Recycle();
                }
            }
            CheckList(*list);
        }
        list->release();
    }
    else if (mode == 1)
    {
        for (std::size_t i = 0; i + sizeof(Event) <= size; i += sizeof(Event))
        {
            Event event;
            std::memcpy(&event, data + i, sizeof event);
            if (event.type == Event::kDataEvent)
                continue; // its pointer is the plug-in's, not ours to fake
            Velmo::Audio::MIDI::CMIDIEvent out;
            if (FromVST3Event(event, out))
            {
                Check(out.GetSize() >= 1 && out.GetSize() <= 4);
                Check(out.GetBytes()[0] >= 0x80 && out.GetBytes()[0] < 0xF0);
            }
        }
    }
    else
    {
        const std::string text(reinterpret_cast<const char*>(data), size);
        FUID id;
        if (id.FromString(text.c_str()))
        {
            Check(id.ToString().size() == 32);
            FUID again;
            Check(again.FromString(id.ToString().c_str()) && again == id);
        }
    }
    return 0;
}
