#pragma once

// A MIDI target that hands every event on to a list of targets (a node's MIDI output fanned
// out to the ports it feeds), optionally moving the events later by a time offset. The list
// has a fixed capacity, reserved at construction, so it is rebuilt per block without
// allocating. One thread at a time; not copyable.

#include "Velmo/Audio/MIDI/MIDITarget.h"
#include "Velmo/Core/Array.h"

namespace Velmo::Audio::MIDI
{

class CMIDITargetMux : public virtual IMIDITarget
{
public:
    explicit CMIDITargetMux(int capacity);
    CMIDITargetMux(const CMIDITargetMux&) = delete;
    CMIDITargetMux& operator=(const CMIDITargetMux&) = delete;

    // Every non-null target receives the event(s); true when all of them took them (true
    // without targets).
    bool ReceiveEvent(const IConstMIDIEvent& event) override;
    bool ReceiveEvents(const Containers::IConstVector<IConstMIDIEvent>& events) override;

    // Appends a target (null allowed) while there is room; false when full.
    bool AddTarget(IMIDITarget* target);
    void ClearTargets() { targets.SetSize(0); }
    int GetTargetsCount() const { return targets.GetSize(); }
    IMIDITarget* GetTarget(int index) const { return targets[index]; }
    int GetCapacity() const { return capacity; }

    // Samples added to the time of every event passed on.
    int GetTimeOffset() const { return timeOffset; }

private:
    Core::Array<IMIDITarget*> targets;
    int capacity;
    int timeOffset = 0;
};

} // namespace Velmo::Audio::MIDI
