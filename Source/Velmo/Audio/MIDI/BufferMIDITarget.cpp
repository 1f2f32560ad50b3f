#include "Velmo/Audio/MIDI/BufferMIDITarget.h"

#include <algorithm>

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

} // namespace

CBufferMIDITarget::CBufferMIDITarget(int capacity)
{
    // Only the storage is reserved: events are constructed as they arrive, so a large
    // capacity costs no memory until it is used (an event is written in full when it is
    // stored anyway).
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

bool CBufferMIDITarget::ReceiveEvent(const IConstMIDIEvent& event)
{
    CScopedLock guard(lock);
    const int index = events.GetSize();
    if (index >= events.GetCapacity())
        return false;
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
    const int start = events.GetSize();
    const int room = events.GetCapacity() - start;
    events.SetSize(start + std::min(count, room));
    int index = start;
    bool allStored = true;
    for (int i = 0; i < count; ++i)
    {
        // Empty slots of the source vector leave no trace.
        const IConstMIDIEvent* event = received.GetAt(i);
        if (!event)
            continue;
        if (index - start >= room)
        {
            allStored = false;
            break;
        }
        events[index++] = CMIDIEvent(*event);
    }
    events.SetSize(index);
    if (index > start)
        sorted = false;
    return allStored;
}

void CBufferMIDITarget::AdoptStorage(Core::Array<CMIDIEvent>& storage)
{
    events.SetSize(0);
    storage.SetSize(0);
    std::swap(events, storage);
    sorted = true;
    readView.count = -1;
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
