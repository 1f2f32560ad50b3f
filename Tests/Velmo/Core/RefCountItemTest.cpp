/*
 * Follows reference counts from creation to the last release, first on the items themselves and
 * then through the smart pointer. An item starts with one reference that belongs to its creator,
 * who has to release it even after handing the item to a pointer. Payload counts its live
 * instances, which shows whether the held object died exactly with the last reference. The last
 * test does the same with several threads sharing one item.
 */
#include "Velmo/Core/RefCountItem.h"
#include "Velmo/Core/CharString.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace Velmo::Core;

namespace
{

struct Payload
{
    Payload() { ++alive; }
    ~Payload() { --alive; }
    int value = 3;
    static inline std::atomic<int> alive = 0;
};

TEST(RefCountItem, LastReleaseDestroysItemAndObject)
{
    auto* item = new RefCountItem<Payload*, OwnedPtr<Payload>>(new Payload);
    EXPECT_EQ(item->GetRefCount(), 1u);
    item->AddRef();
    item->Release();
    EXPECT_EQ(item->GetRefCount(), 1u);
    EXPECT_EQ(Payload::alive, 1);
    EXPECT_EQ(item->GetValue()->value, 3);
    item->Release();
    EXPECT_EQ(Payload::alive, 0);
}

TEST(RefCountItem, ReferenceValuesAreTheHeldObject)
{
    auto* item = new MTRefCountItem<const Payload&, OwnedPtr<Payload>>(new Payload);
    const Payload& value = item->GetValue();
    EXPECT_EQ(&item->Get(), &value);
    // The inner star yields the item, the outer one applies the item's own operator and yields the
    // held object.
    EXPECT_EQ(&*(*item), &value);
    EXPECT_EQ((*item)->value, 3);
    item->Release();
    EXPECT_EQ(Payload::alive, 0);
}

TEST(RefCountItem, TextHolderKeepsItsOwnCopy)
{
    char text[] = "shared";
    auto* item = new MTRefCountItem<const char*, CCharString>(text);
    text[0] = 'X';
    EXPECT_STREQ(item->GetValue(), "shared");
    EXPECT_NE(item->GetValue(), text);
    item->Release();
}

TEST(RefCountItemPtr, CopiesAndAssignmentsCountReferences)
{
    {
        RefCountItemPtr<Payload*> first;
        {
            auto* item = new RefCountItem<Payload*, OwnedPtr<Payload>>(new Payload);
            first = item;
            EXPECT_EQ(item->GetRefCount(), 2u);
            item->Release(); // the creator's own reference
        }
        IRefCountItem<Payload*>* const shared = first.Get();
        EXPECT_EQ(shared->GetRefCount(), 1u);

        RefCountItemPtr<Payload*>& alias = first;
        first = alias;
        // Both assignments put in the item that is already held, with a count of 1. Releasing
        // before adding would drop it to 0 and destroy the item.
        first = shared;
        EXPECT_EQ(first->GetRefCount(), 1u);
        EXPECT_EQ(Payload::alive, 1);

        RefCountItemPtr<Payload*> second(first);
        RefCountItemPtr<Payload*> third;
        third = second;
        // One reference each for first, second and third.
        EXPECT_EQ(shared->GetRefCount(), 3u);
        third = nullptr;
        EXPECT_FALSE(third.IsValid());
        EXPECT_EQ(shared->GetRefCount(), 2u);
    }
    EXPECT_EQ(Payload::alive, 0);
}

TEST(RefCountItemPtr, ReplacingTheItemReleasesTheOldOne)
{
    auto* a = new RefCountItem<Payload*, OwnedPtr<Payload>>(new Payload);
    auto* b = new RefCountItem<Payload*, OwnedPtr<Payload>>(new Payload);
    RefCountItemPtr<Payload*> pointer(a);
    a->Release();
    // The pointer holds the last reference to a, so this assignment destroys a and its payload,
    // leaving only b's.
    pointer = b;
    b->Release();
    EXPECT_EQ(Payload::alive, 1);
    EXPECT_EQ(pointer.Get(), b);
}

TEST(MTRefCountItem, SharedAcrossThreadsIsDestroyedOnce)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    auto* item = new MTRefCountItem<Payload*, OwnedPtr<Payload>>(new Payload);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        // Taken before the thread starts, so each thread owns a reference from its first step and
        // gives it back itself at the end.
        item->AddRef();
        threads.emplace_back([item] {
            for (int i = 0; i < kRounds; ++i)
            {
                // Each round adds two references and drops them again, which makes the threads
                // compete for the counter.
                RefCountItemPtr<Payload*> local(item);
                RefCountItemPtr<Payload*> copy(local);
                EXPECT_EQ(copy->GetValue()->value, 3);
            }
            item->Release();
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(item->GetRefCount(), 1u);
    item->Release();
    EXPECT_EQ(Payload::alive, 0);
}

} // namespace
