#pragma once

#include "Velmo/Audio/MIDI/MIDITarget.h"

namespace Velmo::Audio::DSP
{

// A MIDI target that takes every event and keeps none: where a bypassed filter's own MIDI
// output goes. Stateless, so one object may serve any number of blocks and threads.
class CDummyMidiTarget : public MIDI::IMIDITarget
{
public:
    bool ReceiveEvent(const MIDI::IConstMIDIEvent& event) override { return true; }
    bool ReceiveEvents(const Containers::IConstVector<MIDI::IConstMIDIEvent>& events) override { return true; }
};

} // namespace Velmo::Audio::DSP
