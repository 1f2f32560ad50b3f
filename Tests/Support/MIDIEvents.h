#pragma once

#include <initializer_list>

#include "Velmo/Audio/MIDI/MIDIEvent.h"

namespace Velmo::Tests
{

// A MIDI event of `bytes` (at most the event's four) at `time` samples.
inline Audio::MIDI::CMIDIEvent MidiEvent(std::initializer_list<int> bytes, double time = 0.0)
{
    Audio::MIDI::CMIDIEvent event;
    event.SetSize(int(bytes.size()));
    int i = 0;
    for (int b : bytes)
        event.bytes[i++] = static_cast<unsigned char>(b);
    event.SetTime(time);
    return event;
}

} // namespace Velmo::Tests
