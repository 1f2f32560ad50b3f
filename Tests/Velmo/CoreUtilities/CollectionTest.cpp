/*
 * Checks TCollection, which creates a fixed number of concrete elements and hands them out through
 * an interface type. The tests cover construction from initial values, default and empty
 * collections, the mutable and const views, and destruction.
 */
#include "Velmo/CoreUtilities/Collection.h"

#include "Velmo/Core/Dirty.h"

#include <gtest/gtest.h>

using Velmo::Containers::IConstVector;
using Velmo::Containers::IVector;
using Velmo::Core::CDirty;
using Velmo::Core::IDirty;
using Velmo::CoreUtilities::TCollection;

namespace {

struct ICounted
{
    virtual ~ICounted() = default;
};

// Counts living instances, so the last test can see elements being created and destroyed without
// any access to the collection's storage.
struct CCounted : ICounted
{
    static inline int alive = 0;
    CCounted() { ++alive; }
    ~CCounted() override { --alive; }
};

} // namespace

TEST(TCollection, DirtyFlagsFromInitialValues)
{
    const bool flags[] = {true, false, true};
    TCollection<CDirty, IDirty> collection(3, flags);
    IVector<IDirty>& vector = collection;
    ASSERT_EQ(vector.GetCount(), 3);
    EXPECT_TRUE(vector.GetAt(0)->IsDirty());
    EXPECT_FALSE(vector.GetAt(1)->IsDirty());
    EXPECT_TRUE(vector.GetAt(2)->IsDirty());

    vector.GetAt(1)->SetDirty();
    // The const view must show the change made through the mutable one, so both have to reach the
    // same elements.
    const IConstVector<IDirty>& constView = collection;
    EXPECT_TRUE(constView.GetAt(1)->IsDirty());
    EXPECT_NE(constView.GetAt(0), constView.GetAt(1));
}

TEST(TCollection, DefaultElementsAndEmptyCollection)
{
    TCollection<CDirty, IDirty> defaults(2);
    EXPECT_FALSE(defaults.GetAt(0)->IsDirty());
    EXPECT_FALSE(defaults.GetAt(1)->IsDirty());

    TCollection<CDirty, IDirty> empty(0);
    EXPECT_EQ(empty.GetCount(), 0);
}

TEST(TCollection, DestroysEveryElementThroughTheInterface)
{
    {
        auto* collection = new TCollection<CCounted, ICounted>(4);
        EXPECT_EQ(CCounted::alive, 4);
        Velmo::Containers::IConstCount* asCount = collection;
        EXPECT_EQ(asCount->GetCount(), 4);
        // Deleting through the count interface reaches the four elements only if the destructors
        // along the way are virtual.
        delete asCount;
    }
    EXPECT_EQ(CCounted::alive, 0);
}
