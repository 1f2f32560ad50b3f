/*
 * Checks who deletes an object held through an ownership flag. Items count themselves, so each
 * test can tell from the live count whether a holder destroyed its object. The table passes an
 * object through Set and then through the holder's destructor, while the clone tests check that
 * copying always gives the copy an object of its own.
 */
#include "Velmo/Core/Ownership.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Velmo::Core;

namespace
{

class Item
{
public:
    explicit Item(int id) : id(id) { ++alive; }
    virtual ~Item() { --alive; }
    virtual Item* Clone() const { return new Item(id); }
    int id;
    static inline int alive = 0;
};

struct SetCase
{
    const char* name;
    // Only the value 1 means owned; the table uses 2 to show that other values count as borrowed.
    int ownership;    // of the first object
    bool sameObject;  // the second Set passes the held object again, else null
    int newOwnership;
    bool destroyed;   // the first object is destroyed by the second Set
};

class OwnershipSet : public testing::TestWithParam<SetCase>
{
};

TEST_P(OwnershipSet, DestroysTheOldObjectOnlyWhenOwnedAndReplaced)
{
    const SetCase& c = GetParam();
    Item* first = new Item(1);
    {
        TOwnership<Item> holder(first, c.ownership);
        // Passing the held object again must only change the flag. Deleting the old object first
        // would leave the holder with a dangling pointer.
        holder.Set(c.sameObject ? first : nullptr, c.newOwnership);
        EXPECT_EQ(Item::alive, c.destroyed ? 0 : 1);
        EXPECT_EQ(holder.ownership, c.newOwnership);
        EXPECT_EQ(holder.IsValid(), c.sameObject);
    }
    // Whatever the holder did not own at its end is still alive and belongs to the test. The count
    // is checked first because the pointer may dangle by now.
    if (Item::alive == 1)
        delete first;
    EXPECT_EQ(Item::alive, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OwnershipSet,
    testing::Values(SetCase{"OwnedSameObjectStaysAlive", 1, true, 1, false},
                    SetCase{"OwnedSameObjectBorrowedNowStaysAlive", 1, true, 0, false},
                    SetCase{"OwnedReplacedByNullIsDestroyed", 1, false, 0, true},
                    SetCase{"BorrowedReplacedByNullStaysAlive", 0, false, 0, false},
                    SetCase{"FlagOtherThanOneIsBorrowed", 2, false, 1, false},
                    SetCase{"BorrowedSameObjectOwnedNow", 0, true, 1, false}),
    [](const testing::TestParamInfo<SetCase>& info) { return info.param.name; });

TEST(Ownership, DestructorDestroysOnlyOwnedObjects)
{
    Item borrowed(1);
    {
        TOwnership<Item> owning(new Item(2), 1);
        TOwnership<Item> borrowing(&borrowed, 0);
        TOwnership<Item> empty;
        EXPECT_FALSE(empty.IsValid());
        EXPECT_EQ(borrowing.GetVoid(), &borrowed);
        // The borrowed item and the owned one; the empty holder adds nothing.
        EXPECT_EQ(Item::alive, 2);
    }
    EXPECT_EQ(Item::alive, 1);
}

TEST(OwnershipWithClone, CopiesHoldOwnedClones)
{
    {
        TOwnershipWithClone<Item> empty;
        TOwnershipWithClone<Item> copyOfEmpty(empty);
        EXPECT_EQ(copyOfEmpty.object, nullptr);

        Item borrowed(7);
        TOwnershipWithClone<Item> source(&borrowed, 0);
        TOwnershipWithClone<Item> copy(source);
        ASSERT_NE(copy.object, nullptr);
        EXPECT_NE(copy.object, &borrowed);
        EXPECT_EQ(copy.object->id, 7);
        // The source only borrows, but its copy owns the clone.
        EXPECT_EQ(copy.ownership, 1);
        EXPECT_EQ(Item::alive, 2);

        copy = empty;
        EXPECT_EQ(copy.object, nullptr);
        EXPECT_EQ(Item::alive, 1);
        copy = source;
        TOwnershipWithClone<Item>& alias = copy;
        // Self-assignment must neither leak nor lose the clone, so the count stays at 2: the
        // borrowed item and one clone.
        copy = alias;
        EXPECT_EQ(Item::alive, 2);
    }
    EXPECT_EQ(Item::alive, 0);
}

} // namespace
