#pragma once

#include "Velmo/Audio/MIDI/MIDIEvent.h"
#include "Velmo/Containers/ConstVector.h"

namespace Velmo::Audio::MIDI
{

// A receiver of MIDI events (a block's MIDI output, a buffer, a router port). The events are
// copied; the caller keeps its own.
class IMIDITarget
{
public:
    // True when the event was taken.
    virtual bool ReceiveEvent(const IConstMIDIEvent& event) = 0;
    // True when every event was taken.
    virtual bool ReceiveEvents(const Containers::IConstVector<IConstMIDIEvent>& events) = 0;
    virtual ~IMIDITarget() = default;
};

} // namespace Velmo::Audio::MIDI
