/*
 * Covers the four-byte MIDI event and the sorting of event arrays by time. Copies are checked from
 * the same class and from another implementation of the interface, whose size and storage may
 * disagree. The sort is compared, field by field, with std::stable_sort on the same input; each
 * event's tag records its arrival index, so a swapped tie shows up.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Velmo/Audio/MIDI/MIDIEvent.h"

using Velmo::Audio::MIDI::CMIDIEvent;
using Velmo::Audio::MIDI::IConstMIDIEvent;
using Velmo::Audio::MIDI::SortMIDIEvents;

namespace
{

// An event of another implementation that keeps only `stored` bytes, followed by bytes that
// must never be read through it.
class ForeignEvent : public IConstMIDIEvent
{
public:
    // Size and bytes are independent, so a source can claim more or fewer bytes than it stores.
    ForeignEvent(int size, std::vector<unsigned char> bytes) : size(size), memory(std::move(bytes))
    {
        // The padding keeps a small overread inside the vector and makes it visible: copying four
        // bytes from {0xC0, 0x05} would bring in 0xEE where zeros are expected.
        memory.resize(memory.size() + 8, 0xEE);
    }
    int GetSize() const override { return size; }
    const unsigned char* GetBytes() const override { return nullBytes ? nullptr : memory.data(); }
    // This time and the tag below differ from the defaults 0 and -1, so a copy that skipped them
    // would fail.
    double GetTime() const override { return 12.5; }
    int GetTag() const override { return 42; }

    int size;
    std::vector<unsigned char> memory;
    bool nullBytes = false;
};

CMIDIEvent Event(double time, int tag)
{
    CMIDIEvent event;
    event.time = time;
    event.tag = tag;
    event.bytes[0] = 0x90;
    // The byte keeps only seven bits, so tag 300 stores 44; the tag itself stays unique.
    event.bytes[1] = static_cast<unsigned char>(tag & 0x7F);
    return event;
}

bool SameFields(const CMIDIEvent& a, const CMIDIEvent& b)
{
    // All four bytes are compared, even those past the size. NaN never equals itself, hence the
    // separate test for two NaN times.
    return std::equal(a.bytes, a.bytes + 4, b.bytes) && a.size == b.size && a.tag == b.tag &&
           (a.time == b.time || (std::isnan(a.time) && std::isnan(b.time)));
}

} // namespace

TEST(MIDIEvent, DefaultsAndFieldCopies)
{
    const CMIDIEvent fresh;
    EXPECT_EQ(fresh.GetSize(), 3);
    EXPECT_EQ(fresh.GetTime(), 0.0);
    EXPECT_EQ(fresh.GetTag(), -1);
    EXPECT_TRUE(std::all_of(fresh.bytes, fresh.bytes + 4, [](unsigned char b) { return b == 0; }));

    CMIDIEvent event = Event(3.5, 77);
    event.bytes[3] = 0x12;
    event.SetSize(4);
    const CMIDIEvent copy(event);
    EXPECT_TRUE(SameFields(copy, event));
    CMIDIEvent assigned;
    assigned = event;
    EXPECT_TRUE(SameFields(assigned, event));
    // The cast selects the constructor that takes the interface, not the copy constructor.
    const CMIDIEvent fromInterface(static_cast<const IConstMIDIEvent&>(event));
    EXPECT_TRUE(SameFields(fromInterface, event));
}

TEST(MIDIEvent, CopyFromAnotherEventStaysWithinFourBytes)
{
    struct Case
    {
        int size;
        std::vector<unsigned char> stored;
        int expectedSize;
        std::vector<unsigned char> expectedBytes;
    };
    // The claimed size is clamped to 0..4 before copying: 10 becomes 4 and -3 becomes 0. Bytes
    // past the size stay zero.
    const Case cases[] = {
        {2, {0xC0, 0x05}, 2, {0xC0, 0x05, 0, 0}},
        {1, {0xF8}, 1, {0xF8, 0, 0, 0}},
        {0, {}, 0, {0, 0, 0, 0}},
        {10, {0xF0, 1, 2, 3, 4, 5, 6, 7, 8, 0xF7}, 4, {0xF0, 1, 2, 3}},
        {-3, {0x90, 1, 2}, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "size " << c.size);
        const ForeignEvent source(c.size, c.stored);
        const CMIDIEvent event(source);
        EXPECT_EQ(event.GetSize(), c.expectedSize);
        EXPECT_EQ(std::vector<unsigned char>(event.bytes, event.bytes + 4), c.expectedBytes);
        EXPECT_EQ(event.GetTime(), 12.5);
        EXPECT_EQ(event.GetTag(), 42);
    }

    ForeignEvent memoryless(3, {});
    memoryless.nullBytes = true;
    // A null byte pointer overrides the claimed size of 3.
    EXPECT_EQ(CMIDIEvent(memoryless).GetSize(), 0);
}

TEST(MIDIEvent, SizeNeverExceedsTheBytes)
{
    CMIDIEvent event;
    // Naming std::pair once fixes the element type, so the other entries can be bare braces.
    for (auto [set, expected] : {std::pair{9, 4}, {4, 4}, {2, 2}, {-1, 0}})
    {
        event.SetSize(set);
        EXPECT_EQ(event.GetSize(), expected) << set;
    }
}

TEST(MIDIEvent, SortIsStableByTime)
{
    std::vector<CMIDIEvent> events = {Event(5, 0), Event(2, 1), Event(2, 2), Event(9, 3)};
    SortMIDIEvents(events.data(), int(events.size()));
    // Tags 1 and 2 share time 2 and keep their order, ahead of tag 0 at time 5.
    const int expected[] = {1, 2, 0, 3};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(events[i].tag, expected[i]);
}

TEST(MIDIEvent, SortAgreesWithAReferenceStableSort)
{
    // Sizes around every cache change (64, 256, 512) and the insertion runs, times drawn
    // from a few values so that many events tie.
    std::mt19937 random(1234);
    for (int count : {1, 2, 15, 16, 17, 33, 63, 64, 65, 255, 256, 257, 511, 512, 513, 1500, 4097, 20000})
    {
        for (int pattern = 0; pattern < 4; ++pattern)
        {
            SCOPED_TRACE(testing::Message() << "count " << count << " pattern " << pattern);
            std::vector<CMIDIEvent> events;
            // Pattern 0 draws from four times and so ties heavily; pattern 1 draws from as many
            // values as there are events. Patterns 2 and 3 replace the drawn time.
            const int distinct = pattern == 0 ? 4 : count;
            std::uniform_int_distribution<int> pick(0, distinct - 1);
            for (int i = 0; i < count; ++i)
            {
                double time = pick(random);
                if (pattern == 2)
                    time = count - i; // descending
                // The division by 50 is an integer one, so i = 49 gives 0 - 0 = 0 and i = 50 gives
                // 3 - 1 = 2.
                if (pattern == 3)
                    time = (i / 50) * 3.0 - (i % 7); // long sorted stretches with ties
                events.push_back(Event(time, i));
            }
            // Copied before sorting, so both sorts start from the same arrival order.
            std::vector<CMIDIEvent> reference = events;
            std::stable_sort(reference.begin(), reference.end(),
                             [](const CMIDIEvent& a, const CMIDIEvent& b) { return a.time < b.time; });
            SortMIDIEvents(events.data(), count);
            for (int i = 0; i < count; ++i)
                ASSERT_TRUE(SameFields(events[i], reference[i])) << "index " << i;
        }
    }
}

TEST(MIDIEvent, NaNTimesSortFirstInArrivalOrder)
{
    std::vector<CMIDIEvent> events = {Event(3, 0), Event(NAN, 1), Event(1, 2), Event(NAN, 3), Event(1, 4)};
    // Every third added time is NaN, and the total of 305 events takes the case past the small
    // sizes.
    for (int i = 0; i < 300; ++i)
        events.push_back(Event(i % 3 == 0 ? NAN : double(i % 5), 5 + i));
    std::vector<CMIDIEvent> reference = events;
    // A plain less-than would treat NaN as tied with 3 and with 1 although those two differ, which
    // breaks the strict weak ordering std::stable_sort requires. Placing NaN below every number
    // restores it.
    std::stable_sort(reference.begin(), reference.end(), [](const CMIDIEvent& a, const CMIDIEvent& b) {
        return std::isnan(a.time) ? !std::isnan(b.time) : a.time < b.time;
    });
    SortMIDIEvents(events.data(), int(events.size()));
    for (size_t i = 0; i < events.size(); ++i)
        ASSERT_TRUE(SameFields(events[i], reference[i])) << "index " << i;
    EXPECT_EQ(events[0].tag, 1);
    EXPECT_EQ(events[1].tag, 3);
}

TEST(MIDIEvent, SortIgnoresEmptyInput)
{
    CMIDIEvent one = Event(1, 7);
    // The count is positive here, so the null pointer alone has to stop the sort.
    SortMIDIEvents(nullptr, 10);
    SortMIDIEvents(&one, 0);
    // A negative count is treated as empty and must not be converted to a huge unsigned length.
    SortMIDIEvents(&one, -4);
    EXPECT_EQ(one.tag, 7);
}
