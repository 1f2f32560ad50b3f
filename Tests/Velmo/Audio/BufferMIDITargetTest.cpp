/*
 * Checks an event buffer of fixed capacity that has a writing side and a reading side.
 * ReceiveEvent and ReceiveEvents append in arrival order. SeekTo sorts by time and limits what
 * GetEvents shows to the events before the given time, and AdvanceTime drops those events and
 * makes the rest relative to the new time. Until a sort happens GetEvents shows arrival order, so
 * the tests call SeekTo(-1) to see the whole content sorted. The receiving calls take the lock
 * given to SetLock; the reading calls do not.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Velmo/Audio/MIDI/BufferMIDITarget.h"
#include "Velmo/Core/Lock.h"

using namespace Velmo::Audio::MIDI;
using Velmo::Containers::IConstVector;

namespace
{

// Builds a note-on with velocity 100. The key doubles as an identity mark, since Visible reports
// only time and key.
CMIDIEvent Note(double time, unsigned char key)
{
    CMIDIEvent event;
    event.bytes[0] = 0x90;
    event.bytes[1] = key;
    event.bytes[2] = 100;
    event.time = time;
    return event;
}

// Holds bare pointers without owning them, so the events must outlive the list. An entry may be
// null.
class EventList : public IConstVector<IConstMIDIEvent>
{
public:
    int GetCount() const override { return int(events.size()); }
    const IConstMIDIEvent* GetAt(int index) const override { return events[index]; }
    std::vector<const IConstMIDIEvent*> events;
};

struct Seen
{
    double time;
    int key;
    bool operator==(const Seen&) const = default;
};

std::vector<Seen> Visible(const CBufferMIDITarget& buffer)
{
    std::vector<Seen> seen;
    const auto& events = buffer.GetEvents();
    for (int i = 0; i < events.GetCount(); ++i)
        seen.push_back({events.GetAt(i)->GetTime(), events.GetAt(i)->GetBytes()[1]});
    return seen;
}

// Times 5, 2, 2, 9 in arrival order; the two 2s are keys 21 and 22.
void ReceiveExample(CBufferMIDITarget& buffer)
{
    buffer.ReceiveEvent(Note(5, 50));
    buffer.ReceiveEvent(Note(2, 21));
    buffer.ReceiveEvent(Note(2, 22));
    buffer.ReceiveEvent(Note(9, 90));
}

class CountingLock : public Velmo::Core::ILock
{
public:
    void Lock() override
    {
        ++locks;
        ++held;
    }
    void Unlock() override { --held; }
    int locks = 0;
    int held = 0;
};

} // namespace

TEST(BufferMIDITarget, ReadsBackInStableTimeOrder)
{
    CBufferMIDITarget buffer(16);
    ReceiveExample(buffer);
    EXPECT_EQ(buffer.SeekTo(-1), 0.0);
    // Equal times keep their arrival order, key 21 before 22, so the sort has to be stable.
    EXPECT_EQ(Visible(buffer), (std::vector<Seen>{{2, 21}, {2, 22}, {5, 50}, {9, 90}}));
}

TEST(BufferMIDITarget, SeekToLimitsTheViewToEarlierEvents)
{
    struct Case
    {
        double time;
        int visible;
        // The time of the first event left out of view, or the last event's time if none is left
        // out. A negative or NaN time shows everything and gives 0, as does an empty buffer.
        double result;
    };
    // The limit is exclusive: with times 2, 2, 5, 9, SeekTo(5) shows the two 2s and returns 5, and
    // SeekTo(2) shows nothing and returns 2.
    const Case cases[] = {
        {4, 2, 5}, {10, 4, 9}, {-1, 4, 0}, {2, 0, 2}, {2.5, 2, 5}, {5, 2, 5}, {9, 3, 9}, {0, 0, 2}, {NAN, 4, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "SeekTo " << c.time);
        CBufferMIDITarget buffer(8);
        ReceiveExample(buffer);
        EXPECT_EQ(buffer.SeekTo(c.time), c.result);
        EXPECT_EQ(buffer.GetEvents().GetCount(), c.visible);
    }

    CBufferMIDITarget empty(0);
    EXPECT_EQ(empty.SeekTo(3), 0.0);
    EXPECT_EQ(empty.GetEvents().GetCount(), 0);
}

TEST(BufferMIDITarget, AdvanceTimeDropsDueEventsAndRebasesTheRest)
{
    struct Case
    {
        double time;
        std::vector<Seen> left;
    };
    // An event exactly at the new time stays and becomes 0: advancing by 5 keeps key 50 at 0 and
    // moves key 90 from 9 to 4, while both 2s go.
    const Case cases[] = {
        {5, {{0, 50}, {4, 90}}},
        {10, {}},
        {0, {{2, 21}, {2, 22}, {5, 50}, {9, 90}}},
        {2, {{0, 21}, {0, 22}, {3, 50}, {7, 90}}},
        {2.5, {{2.5, 50}, {6.5, 90}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "AdvanceTime " << c.time);
        CBufferMIDITarget buffer(8);
        ReceiveExample(buffer);
        // No SeekTo has run yet, so AdvanceTime has to cope with events still in arrival order.
        buffer.AdvanceTime(c.time);
        buffer.SeekTo(-1);
        EXPECT_EQ(Visible(buffer), c.left);
    }
}

TEST(BufferMIDITarget, ServesBlocksInEitherReadingOrder)
{
    // Events at 10, 70, 64, 130 read in blocks of 64 samples.
    const double times[] = {10, 70, 64, 130};
    // Block 0 covers 0 up to but not including 64, so key 2 at 64 falls to block 1 at offset 0,
    // followed by key 1 at 70 - 64 = 6. Key 3 ends up in block 2 at 130 - 128 = 2.
    const std::vector<std::vector<Seen>> expected = {{{10, 0}}, {{0, 2}, {6, 1}}, {{2, 3}}};

    CBufferMIDITarget seekFirst(8);
    CBufferMIDITarget advanceFirst(8);
    for (int i = 0; i < 4; ++i)
    {
        seekFirst.ReceiveEvent(Note(times[i], static_cast<unsigned char>(i)));
        advanceFirst.ReceiveEvent(Note(times[i], static_cast<unsigned char>(i)));
    }
    for (size_t block = 0; block < expected.size(); ++block)
    {
        SCOPED_TRACE(testing::Message() << "block " << block);
        seekFirst.SeekTo(64);
        EXPECT_EQ(Visible(seekFirst), expected[block]);
        seekFirst.AdvanceTime(64);

        // This reader advances at the start of a block. Doing so before block 0 would drop key 0
        // at time 10 unread.
        if (block > 0)
            advanceFirst.AdvanceTime(64);
        advanceFirst.SeekTo(64);
        EXPECT_EQ(Visible(advanceFirst), expected[block]);
    }
}

TEST(BufferMIDITarget, AFullBufferDropsFurtherEventsAndKeepsOrder)
{
    CBufferMIDITarget buffer(4096);
    for (int i = 0; i < 4096; ++i)
        ASSERT_TRUE(buffer.ReceiveEvent(Note(double(4096 - i), 1)));
    EXPECT_FALSE(buffer.ReceiveEvent(Note(0.5, 2)));
    EXPECT_EQ(buffer.GetCapacity(), 4096);

    buffer.SeekTo(-1);
    const auto& events = buffer.GetEvents();
    ASSERT_EQ(events.GetCount(), 4096);
    EXPECT_EQ(events.GetAt(0)->GetTime(), 1.0);
    for (int i = 1; i < 4096; ++i)
        ASSERT_LE(events.GetAt(i - 1)->GetTime(), events.GetAt(i)->GetTime());

    // Room made by reading a block is used again.
    buffer.AdvanceTime(2.5);
    EXPECT_TRUE(buffer.ReceiveEvent(Note(0.5, 2)));
}

struct OverflowCase
{
    const char* name;
    int capacity;
    int alreadyHeld;
    int received;
    bool allStored;
    // How many received events fit. The "partly" case has room for 8 - 5 = 3 of its 6, and these
    // are the first three of the list.
    int kept;
};

class BufferMIDITargetOverflow : public ::testing::TestWithParam<OverflowCase>
{
};

TEST_P(BufferMIDITargetOverflow, ReceiveEventsStoresWhatFitsInOrder)
{
    const OverflowCase& c = GetParam();
    CBufferMIDITarget buffer(c.capacity);
    for (int i = 0; i < c.alreadyHeld; ++i)
        buffer.ReceiveEvent(Note(0, 0));
    std::vector<CMIDIEvent> notes;
    for (int i = 0; i < c.received; ++i)
        notes.push_back(Note(1, (unsigned char)(10 + i)));
    // Pointers are taken only once notes is complete, because push_back can move its elements and
    // leave earlier pointers dangling.
    EventList list;
    for (const CMIDIEvent& note : notes)
        list.events.push_back(&note);

    EXPECT_EQ(buffer.ReceiveEvents(list), c.allStored);
    EXPECT_EQ(buffer.GetCapacity(), c.capacity);
    buffer.SeekTo(-1);
    const std::vector<Seen> seen = Visible(buffer);
    ASSERT_EQ(int(seen.size()), c.alreadyHeld + c.kept);
    for (int i = 0; i < c.kept; ++i)
        EXPECT_EQ(seen[size_t(c.alreadyHeld + i)].key, 10 + i);
}

INSTANTIATE_TEST_SUITE_P(Cases, BufferMIDITargetOverflow,
                         ::testing::Values(OverflowCase{"fits", 8, 2, 6, true, 6},
                                           OverflowCase{"partly", 8, 5, 6, false, 3},
                                           OverflowCase{"full", 4, 4, 2, false, 0},
                                           OverflowCase{"noCapacity", 0, 0, 3, false, 0},
                                           OverflowCase{"nothingReceived", 0, 0, 0, true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BufferMIDITarget, ReceiveEventsAppendsInOrder)
{
    CBufferMIDITarget buffer(3);
    EventList empty;
    EXPECT_TRUE(buffer.ReceiveEvents(empty));
    EXPECT_EQ(buffer.GetEvents().GetCount(), 0);

    const CMIDIEvent a = Note(3, 30), b = Note(1, 10), c = Note(3, 31);
    EventList list;
    // The null entry is skipped and takes no slot, so the three real events exactly fill the
    // capacity of 3 and the call still returns true.
    list.events = {&a, nullptr, &b, &c};
    EXPECT_TRUE(buffer.ReceiveEvents(list));
    buffer.SeekTo(-1);
    EXPECT_EQ(Visible(buffer), (std::vector<Seen>{{1, 10}, {3, 30}, {3, 31}}));
}

TEST(BufferMIDITarget, OnlyReceivingTakesTheLock)
{
    CBufferMIDITarget buffer(8);
    CountingLock lock;
    buffer.SetLock(&lock);
    buffer.ReceiveEvent(Note(1, 1));
    EventList list;
    const CMIDIEvent note = Note(2, 2);
    list.events = {&note};
    buffer.ReceiveEvents(list);
    EXPECT_EQ(lock.locks, 2);
    EXPECT_EQ(lock.held, 0);

    // These four calls leave the lock alone, so keeping them apart from a receiving thread is up
    // to their caller.
    buffer.SeekTo(1);
    buffer.AdvanceTime(1);
    buffer.Sort();
    buffer.Clear();
    EXPECT_EQ(lock.locks, 2);

    buffer.SetLock(nullptr);
    buffer.ReceiveEvent(note);
    EXPECT_EQ(lock.locks, 2);
}

TEST(BufferMIDITarget, ClearEmptiesTheViewEvenAfterASeek)
{
    CBufferMIDITarget buffer(8);
    ReceiveExample(buffer);
    // Shows 2, 2 and 5. Clear has to drop this view along with the events, and a note received
    // afterwards is visible without a new seek.
    buffer.SeekTo(6);
    ASSERT_EQ(buffer.GetEvents().GetCount(), 3);
    buffer.Clear();
    EXPECT_EQ(buffer.GetEvents().GetCount(), 0);
    buffer.ReceiveEvent(Note(1, 1));
    EXPECT_EQ(buffer.GetEvents().GetCount(), 1);
}

TEST(BufferMIDITarget, AssignmentCopiesTheEvents)
{
    CBufferMIDITarget source(8);
    ReceiveExample(source);
    // Capacity 1 is less than the four events, so assignment has to make room for them rather than
    // keep the target's own size.
    CBufferMIDITarget copy(1);
    copy = source;
    copy.SeekTo(-1);
    EXPECT_EQ(Visible(copy), (std::vector<Seen>{{2, 21}, {2, 22}, {5, 50}, {9, 90}}));
    // The source is untouched (still unsorted).
    EXPECT_EQ(source.GetEvents().GetAt(0)->GetTime(), 5.0);
}

TEST(BufferMIDITarget, CopiedEventsKeepAllFourFields)
{
    CBufferMIDITarget buffer(1);
    // The other tests look only at time and key, so a copy that lost the fourth byte, the size or
    // the tag would go unnoticed there.
    CMIDIEvent event = Note(7.25, 60);
    event.bytes[3] = 0x33;
    event.SetSize(4);
    event.SetTag(1234);
    buffer.ReceiveEvent(event);
    const IConstMIDIEvent* stored = buffer.GetEvents().GetAt(0);
    EXPECT_EQ(stored->GetSize(), 4);
    EXPECT_EQ(stored->GetBytes()[3], 0x33);
    EXPECT_EQ(stored->GetTime(), 7.25);
    EXPECT_EQ(stored->GetTag(), 1234);
}
