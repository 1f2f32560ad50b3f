/*
 * Passes each incoming event, or a whole list of them, to the stored targets in the order they
 * were added, skipping null ones.
 */
#include "Velmo/Audio/MIDI/MIDITargetMux.h"

#include <algorithm>

namespace Velmo::Audio::MIDI
{

// A negative capacity becomes 0, so AddTarget then refuses every target. The body uses
// this->capacity because the parameter hides the member.
CMIDITargetMux::CMIDITargetMux(int capacity) : capacity(std::max(capacity, 0))
{
    targets.Reallocate(this->capacity);
}

bool CMIDITargetMux::AddTarget(IMIDITarget* target)
{
    const int count = targets.GetSize();
    if (count >= capacity)
        return false;
    targets.SetSize(count + 1, target);
    return true;
}

bool CMIDITargetMux::ReceiveEvent(const IConstMIDIEvent& event)
{
    bool taken = true;
    if (timeOffset == 0)
    {
        // The call stands before && so that a refusal does not keep the event from later targets:
        // if the second of three refuses, the third still gets it and the result is false.
        for (int i = 0; i < targets.GetSize(); ++i)
            if (targets[i])
                taken = targets[i]->ReceiveEvent(event) && taken;
        return taken;
    }
    CMIDIEvent shifted(event);
    shifted.SetTime(shifted.GetTime() + timeOffset);
    for (int i = 0; i < targets.GetSize(); ++i)
        if (targets[i])
            taken = targets[i]->ReceiveEvent(shifted) && taken;
    return taken;
}

bool CMIDITargetMux::ReceiveEvents(const Containers::IConstVector<IConstMIDIEvent>& events)
{
    bool taken = true;
    if (timeOffset == 0)
    {
        for (int i = 0; i < targets.GetSize(); ++i)
            if (targets[i])
                taken = targets[i]->ReceiveEvents(events) && taken;
        return taken;
    }
    for (int e = 0; e < events.GetCount(); ++e)
        if (const IConstMIDIEvent* event = events.GetAt(e))
            taken = ReceiveEvent(*event) && taken;
    return taken;
}

} // namespace Velmo::Audio::MIDI
