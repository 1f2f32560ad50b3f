/*
 * Exercises the Array template by counting what it does to its elements and its memory. Counted
 * keeps static tallies of constructions, copies and destructions, while CountingAllocator books
 * its requests in a Ledger shared with the clones made of it. The fixture zeroes the element
 * tallies before a test and afterwards checks that elements, bytes and allocator clones balance
 * out. In between, the tests change sizes, capacities and ownership and compare the live count
 * with what each change should have built or destroyed.
 */
#include "Velmo/Core/Array.h"
#include "Velmo/Core/CharString.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Velmo::Core;

namespace
{

// Element that tracks how many instances are alive and how they were made; destroying a slot
// that was never constructed shows up as a wrong stamp.
struct Counted
{
    static inline int live = 0;
    static inline int copies = 0;
    static inline int assignments = 0;
    static inline int badDestructions = 0;
    static constexpr unsigned kStamp = 0xC0FFEE42u;

    Counted() : value(0) { ++live; }
    explicit Counted(int value) : value(value) { ++live; }
    // The stamp is left out of the initialiser list, so a copy gets a fresh kStamp from the
    // member's default rather than the source's stamp.
    Counted(const Counted& other) : value(other.value)
    {
        ++live;
        ++copies;
    }
    Counted& operator=(const Counted& other)
    {
        value = other.value;
        ++assignments;
        return *this;
    }
    ~Counted()
    {
        if (stamp != kStamp)
            ++badDestructions;
        stamp = 0;
        --live;
    }

    unsigned stamp = kStamp;
    int value;
};

// Allocator whose clones all report to one ledger.
struct Ledger
{
    int allocations = 0;
    int frees = 0;
    // Returns to zero only if Free is told the same byte count that Allocate was asked for.
    long long outstandingBytes = 0;
    int clones = 0;
    int destroyed = 0;
    // Byte sizes in the order they were requested, so a test can also prove that a step allocated
    // nothing.
    std::vector<size_t> requests;
};

class CountingAllocator : public IAllocator
{
public:
    explicit CountingAllocator(Ledger& ledger) : ledger(ledger) {}
    ~CountingAllocator() override { ++ledger.destroyed; }

    void* Allocate(size_t bytes) override
    {
        ++ledger.allocations;
        ledger.outstandingBytes += (long long)bytes;
        ledger.requests.push_back(bytes);
        return ::operator new(bytes);
    }
    void Free(void* pointer, size_t bytes) override
    {
        ++ledger.frees;
        ledger.outstandingBytes -= (long long)bytes;
        ::operator delete(pointer);
    }
    IAllocator* Clone() const override
    {
        // The clone refers to the same ledger, so its traffic lands in the same totals.
        ++ledger.clones;
        return new CountingAllocator(ledger);
    }

private:
    Ledger& ledger;
};

class ArrayTest : public ::testing::Test
{
protected:
    // The tallies are static and would otherwise carry over from the previous test.
    void SetUp() override { Counted::live = Counted::copies = Counted::assignments = Counted::badDestructions = 0; }
    // Runs once the test body has returned, so the arrays local to it are already destroyed and
    // the books must balance.
    void TearDown() override
    {
        EXPECT_EQ(Counted::live, 0) << "elements leaked or destroyed twice";
        EXPECT_EQ(Counted::badDestructions, 0) << "unconstructed slots destroyed";
        EXPECT_EQ(ledger.outstandingBytes, 0);
        EXPECT_EQ(ledger.allocations, ledger.frees);
        // The fixture's own allocator dies later, together with the fixture, and is not part of
        // this count.
        EXPECT_EQ(ledger.destroyed, ledger.clones);
    }

    void Fill(Array<Counted>& array)
    {
        for (int i = 0; i < array.size; ++i)
            array[i].value = 100 + i;
    }

    // Must stay ahead of the allocator: members are destroyed in reverse order, and the
    // allocator's destructor still writes to the ledger.
    Ledger ledger;
    CountingAllocator allocator{ledger};
};

TEST_F(ArrayTest, SetSizeConstructsAndDestroysOnlyTheLiveElements)
{
    Array<Counted> array(&allocator);
    array.SetSize(3);
    Fill(array);
    EXPECT_EQ(array.capacity, 3);
    EXPECT_EQ(Counted::live, 3);

    array.SetSize(5); // exact growth; the three live ones are copied over
    EXPECT_EQ(array.capacity, 5);
    // Three copies plus two default-built elements make 5; if the originals in the old storage
    // survived, this would read 8.
    EXPECT_EQ(Counted::live, 5);
    EXPECT_EQ(Counted::copies, 3);
    EXPECT_EQ(array[2].value, 102);
    EXPECT_EQ(array[4].value, 0);

    array.SetSize(2);
    EXPECT_EQ(array.capacity, 5) << "the storage never shrinks through SetSize";
    EXPECT_EQ(Counted::live, 2);
    array.SetSize(4);
    EXPECT_EQ(Counted::live, 4);
    EXPECT_EQ(array[3].value, 0);
    // Two requests in total: going down to 2 and back up to 4 reused the storage for five.
    EXPECT_EQ(ledger.requests, (std::vector<size_t>{3 * sizeof(Counted), 5 * sizeof(Counted)}));
}

TEST_F(ArrayTest, WithoutConstructOnSizeEverySlotStaysLive)
{
    Array<Counted> array;
    array.SetSize(3);
    Fill(array);
    array.SetSize(1);
    array.SetSize(4); // reallocates before anything is turned off
    EXPECT_EQ(Counted::live, 4);

    // Two elements stay live here; switching the flag off then builds slots 2 and 3, which brings
    // the count back to the capacity of 4.
    array.SetSize(2);
    array.SetConstructOnSize(false);
    EXPECT_EQ(Counted::live, 4) << "slots beyond the size become live";
    array[3].value = 7;
    array.SetSize(1);
    array.SetSize(4);
    EXPECT_EQ(Counted::live, 4);
    EXPECT_EQ(array[3].value, 7) << "slots keep their values";

    array.SetSize(6); // all four live slots are copied
    EXPECT_EQ(Counted::live, 6);
    EXPECT_EQ(array[3].value, 7);

    // Switching the flag back on destroys slots 2 to 5, so live drops from 6 to the size.
    array.SetSize(2);
    array.SetConstructOnSize(true);
    EXPECT_EQ(Counted::live, 2);
}

TEST_F(ArrayTest, PointerSlotsStartNullOrFilled)
{
    int a = 1;
    int b = 2;
    Array<int*> pointers;
    pointers.SetSize(2);
    EXPECT_EQ(pointers[0], nullptr);
    EXPECT_EQ(pointers[1], nullptr);
    pointers[0] = &a;
    // The fill value goes to the new slots 2 and 3 only; slot 1 existed before and stays null.
    pointers.SetSize(4, &b);
    EXPECT_EQ(pointers[0], &a);
    EXPECT_EQ(pointers[1], nullptr);
    EXPECT_EQ(pointers[2], &b);
    EXPECT_EQ(pointers[3], &b);
    // Slot 1 held null before the shrink, so finding &a there shows that a regrown slot is filled
    // even when the storage is reused.
    pointers.SetSize(1);
    pointers.SetSize(3, &a);
    EXPECT_EQ(pointers[1], &a);
}

TEST_F(ArrayTest, ReallocateKeepsTheArrayConsistent)
{
    Array<Counted> array(&allocator);
    array.SetSize(4);
    Fill(array);

    // The result is the number of slots that were live before the call: the size while
    // constructOnSize is on, the capacity once it is off. That is why the last call below returns
    // 5 although the size was 2.
    EXPECT_EQ(array.Reallocate(4), 4);
    EXPECT_EQ(ledger.allocations, 1) << "same capacity: nothing changes";

    EXPECT_EQ(array.Reallocate(10), 4);
    EXPECT_EQ(array.capacity, 10);
    EXPECT_EQ(array.size, 4);
    EXPECT_EQ(Counted::live, 4);
    EXPECT_EQ(array[3].value, 103);

    EXPECT_EQ(array.Reallocate(2), 4);
    EXPECT_EQ(array.capacity, 2);
    EXPECT_EQ(array.size, 2);
    EXPECT_EQ(Counted::live, 2);
    EXPECT_EQ(array[1].value, 101);

    array.SetConstructOnSize(false);
    EXPECT_EQ(array.Reallocate(5), 2);
    EXPECT_EQ(Counted::live, 5) << "without constructOnSize the new slots are live";

    EXPECT_EQ(array.Reallocate(0), 5);
    EXPECT_EQ(array.data, nullptr);
    EXPECT_EQ(Counted::live, 0);
}

TEST_F(ArrayTest, CopyConstructorClonesOnlyTheGivenAllocator)
{
    Array<Counted> source(&allocator);
    source.SetSize(6);
    Fill(source);
    source.SetSize(3);
    EXPECT_EQ(ledger.clones, 1);

    // The copy is sized by the source's 3 elements, not by its capacity of 6.
    Array<Counted> plain(source);
    EXPECT_EQ(plain.size, 3);
    EXPECT_EQ(plain.capacity, 3);
    EXPECT_EQ(plain[2].value, 102);
    EXPECT_EQ(ledger.allocations, 1) << "a copy without an allocator uses array new";

    Array<Counted> withAllocator(source, &allocator);
    EXPECT_EQ(ledger.clones, 2);
    EXPECT_EQ(ledger.requests.back(), 3 * sizeof(Counted));
    EXPECT_EQ(Counted::live, 9);
}

TEST_F(ArrayTest, AssignmentCopiesAndNeverShrinks)
{
    Array<Counted> source;
    source.SetSize(5);
    Fill(source);

    Array<Counted> target(&allocator);
    target.SetSize(2);
    target = source; // grows to exactly the source's size, keeping the two live ones
    EXPECT_EQ(target.capacity, 5);
    EXPECT_EQ(target.size, 5);
    EXPECT_EQ(target[4].value, 104);
    EXPECT_EQ(Counted::live, 10);

    Array<Counted> small;
    small.SetSize(2);
    small[0].value = 9;
    target = small;
    EXPECT_EQ(target.capacity, 5);
    EXPECT_EQ(target.size, 2);
    EXPECT_EQ(target[0].value, 9);
    EXPECT_EQ(Counted::live, 5 + 2 + 2) << "the surplus elements are destroyed";

    // Self-assignment has to leave the elements intact.
    const Array<Counted>& alias = target;
    target = alias;
    EXPECT_EQ(target.size, 2);
    EXPECT_EQ(target[0].value, 9);
}

TEST_F(ArrayTest, AssignmentTakesTheSourceConstructOnSize)
{
    Array<Counted> allLive;
    allLive.SetSize(2);
    allLive.SetConstructOnSize(false);

    Array<Counted> target;
    target.SetSize(4);
    target.SetSize(1);
    // The target has capacity 4 and one live element; taking over the flag makes all four slots
    // live, not just the two assigned.
    target = allLive;
    EXPECT_FALSE(target.GetConstructOnSize());
    EXPECT_EQ(Counted::live, 2 + 4) << "every slot of the target is live now";

    Array<Counted> sized;
    sized.SetSize(1);
    target = sized;
    EXPECT_TRUE(target.GetConstructOnSize());
    EXPECT_EQ(Counted::live, 2 + 1 + 1);
}

TEST_F(ArrayTest, MovesKeepTheElementsAndEmptyTheSource)
{
    std::vector<Array<CCharString>> arrays(1);
    arrays[0].SetSize(2);
    arrays[0][1] = "second";
    // Growing from one element to 21 forces the vector to relocate its arrays, and the strings
    // must survive that.
    for (int i = 0; i < 20; ++i)
        arrays.emplace_back();
    const Array<CCharString>& first = arrays[0];
    EXPECT_EQ(first[1], "second");
    EXPECT_EQ(first.size, 2);

    Array<CCharString> moved(std::move(arrays[0]));
    EXPECT_EQ(moved.size, 2);
    EXPECT_EQ(arrays[0].size, 0);
    EXPECT_EQ(arrays[0].data, nullptr);
}

} // namespace
