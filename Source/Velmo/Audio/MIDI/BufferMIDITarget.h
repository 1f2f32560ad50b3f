#pragma once

#include "Velmo/Audio/MIDI/MIDITarget.h"
#include "Velmo/Core/Array.h"
#include "Velmo/Core/Lock.h"

namespace Velmo::Audio::MIDI
{

// Collects events into a preallocated buffer and serves them one block at a time, in time
// order (stable: equal times keep their arrival order).
//
// Reading a block of n samples: SeekTo(n) limits GetEvents to the events due in the block;
// AdvanceTime(n), before the next block, drops them and moves the others earlier by n.
// SeekTo with a negative time shows the whole buffer again.
//
// All `capacity` events are constructed up front and the capacity is a limit: receiving
// copies four fields and never allocates, so it may run on the audio thread; an event that
// finds the buffer full is dropped and the receive reports false. Only the receive
// operations take the lock (when set): readers serialize with writers themselves. Sorting
// allocates nothing.
class CBufferMIDITarget : public virtual IMIDITarget
{
public:
    explicit CBufferMIDITarget(int capacity = 0);
    CBufferMIDITarget(const CBufferMIDITarget&) = delete;
    // Copies the sorted flag, the events and the array's construct-on-size mode.
    CBufferMIDITarget& operator=(const CBufferMIDITarget& source);

    // False when the buffer is full and the event was dropped.
    bool ReceiveEvent(const IConstMIDIEvent& event) override;
    // Stores the events in order while there is room; false when any was dropped.
    bool ReceiveEvents(const Containers::IConstVector<IConstMIDIEvent>& events) override;

    void Clear();
    // Clear, then SeekTo(-1): empty, the view showing every event (one call per buffer and
    // block where a router empties its ports).
    void Reset()
    {
        // Emptying the array is out of line (Clear): the usual buffer is empty already, and
        // the routers that reset their ports every block then do it without a call.
        if (events.GetSize() != 0)
            Clear();
        sorted = true;
        readView.count = -1;
    }
    void Sort();
    bool IsEmpty() const { return events.GetSize() == 0; }
    // Limits the view to the events before `time` and returns the time of the first event
    // at or after it. Without such an event, or for a negative or NaN time, the view shows
    // every event; the result is then the last event's time (0 when empty), or 0 for a
    // negative or NaN time.
    double SeekTo(double time);
    // Drops the events before `time` and subtracts it from the times of the others.
    void AdvanceTime(double time);
    const Containers::IConstVector<IConstMIDIEvent>& GetEvents() const { return readView; }
    // Taken by ReceiveEvent and ReceiveEvents; null for none. Not owned.
    void SetLock(Core::ILock* value) { lock = value; }

    int GetCapacity() const { return events.GetCapacity(); }
    // Trades storage with `storage` (which gets this buffer's); the buffer is left empty.
    // Allocates nothing: storage reserved elsewhere is installed this way.
    void AdoptStorage(Core::Array<CMIDIEvent>& storage);

private:
    // Events start + i, i below count (all of them when count is -1). A count left over
    // from an earlier SeekTo never reaches past the events still buffered.
    class CReadView : public virtual Containers::IConstVector<IConstMIDIEvent>
    {
    public:
        explicit CReadView(const Core::Array<CMIDIEvent>& events) : events(events) {}
        int GetCount() const override
        {
            const int available = events.GetSize() - start;
            return count < 0 || count > available ? available : count;
        }
        const IConstMIDIEvent* GetAt(int index) const override { return &events[start + index]; }

        int start = 0;
        int count = -1;
        const Core::Array<CMIDIEvent>& events;
    };

    // Index of the first event whose time is at least `time`; the count when there is none.
    int FindFirstAtOrAfter(double time) const;

    Core::Array<CMIDIEvent> events;
    bool sorted = true;
    CReadView readView{events};
    Core::ILock* lock = nullptr;
};

} // namespace Velmo::Audio::MIDI
