#include "Velmo/Audio/MIDI/BufferMIDITarget.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace Velmo::Audio::MIDI
{

namespace
{
class CScopedLock
{
public:
    explicit CScopedLock(Core::ILock* lock) : lock(lock)
    {
        if (lock)
            lock->Lock();
    }
    ~CScopedLock()
    {
        if (lock)
            lock->Unlock();
    }
    CScopedLock(const CScopedLock&) = delete;
    CScopedLock& operator=(const CScopedLock&) = delete;

private:
    Core::ILock* lock;
};

constexpr int MinimumGrowth = 16;
} // namespace

CBufferMIDITarget::CBufferMIDITarget(int capacity)
{
    // Every slot up to the capacity stays constructed, so a count change only moves the count.
    events.SetConstructOnSize(false);
    events.Reallocate(capacity);
}

CBufferMIDITarget& CBufferMIDITarget::operator=(const CBufferMIDITarget& source)
{
    if (this != &source)
    {
        sorted = source.sorted;
        events = source.events;
    }
    return *this;
}

void CBufferMIDITarget::Grow(int added)
{
    const int64_t needed = int64_t(events.GetSize()) + added;
    if (needed <= events.GetCapacity())
        return;
    // Doubling keeps the number of reallocations logarithmic when a buffer outgrows its
    // preallocation one event at a time.
    const int64_t target = std::max({needed, 2 * int64_t(events.GetCapacity()), int64_t(MinimumGrowth)});
    events.Reallocate(int(std::min<int64_t>(target, INT_MAX)));
}

bool CBufferMIDITarget::ReceiveEvent(const IConstMIDIEvent& event)
{
    CScopedLock guard(lock);
    Grow(1);
    const int index = events.GetSize();
    events.SetSize(index + 1);
    events[index] = CMIDIEvent(event);
    sorted = false;
    return true;
}

bool CBufferMIDITarget::ReceiveEvents(const Containers::IConstVector<IConstMIDIEvent>& received)
{
    CScopedLock guard(lock);
    const int count = received.GetCount();
    if (count <= 0)
        return true;
    Grow(count);
    int index = events.GetSize();
    events.SetSize(index + count);
    for (int i = 0; i < count; ++i)
        if (const IConstMIDIEvent* event = received.GetAt(i))
            events[index++] = CMIDIEvent(*event);
    // Empty slots of the source vector leave no trace.
    events.SetSize(index);
    sorted = false;
    return true;
}

void CBufferMIDITarget::Clear()
{
    events.SetSize(0);
    sorted = true;
}

void CBufferMIDITarget::Sort()
{
    if (!sorted)
        SortMIDIEvents(events.data, events.GetSize());
    sorted = true;
}

int CBufferMIDITarget::FindFirstAtOrAfter(double time) const
{
    // Sorted, so the events at or after `time` form the tail (NaN times sort first and are
    // never at or after anything).
    const CMIDIEvent* first = events.data;
    const CMIDIEvent* last = first + events.GetSize();
    return int(std::partition_point(first, last, [time](const CMIDIEvent& e) { return !(e.time >= time); }) - first);
}

double CBufferMIDITarget::SeekTo(double time)
{
    Sort();
    if (!(time >= 0.0))
    {
        readView.count = -1;
        return 0.0;
    }
    const int count = events.GetSize();
    const int index = FindFirstAtOrAfter(time);
    if (index < count)
    {
        readView.count = index;
        return events[index].time;
    }
    readView.count = -1;
    return count > 0 ? events[count - 1].time : 0.0;
}

void CBufferMIDITarget::AdvanceTime(double time)
{
    Sort();
    const int count = events.GetSize();
    const int dropped = FindFirstAtOrAfter(time);
    if (dropped > 0)
    {
        std::copy(events.data + dropped, events.data + count, events.data);
        events.SetSize(count - dropped);
    }
    for (int i = 0; i < events.GetSize(); ++i)
        events[i].time -= time;
}

} // namespace Velmo::Audio::MIDI
