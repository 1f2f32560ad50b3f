#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/LockableBool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using Velmo::System::CCriticalSection;
using Velmo::System::CLockableBool;

namespace
{

template <class Lock>
bool TryLockElsewhere(Lock& lock)
{
    bool taken = false;
    std::thread other([&] {
        taken = lock.TryLock();
        if (taken)
            lock.Unlock();
    });
    other.join();
    return taken;
}

} // namespace

// The processing flag's lock has its own implementation with the same meaning.
template <class Lock>
class RecursiveLock : public ::testing::Test
{
};
using LockTypes = ::testing::Types<CCriticalSection, CLockableBool>;
TYPED_TEST_SUITE(RecursiveLock, LockTypes);

TYPED_TEST(RecursiveLock, HolderBlocksOthersUntilFullyUnlocked)
{
    TypeParam lock;
    EXPECT_TRUE(TryLockElsewhere(lock)); // free at first

    lock.Lock();
    EXPECT_TRUE(lock.TryLock()); // the holder may enter again
    lock.Lock();
    EXPECT_FALSE(TryLockElsewhere(lock));
    lock.Unlock();
    EXPECT_FALSE(TryLockElsewhere(lock));
    lock.Unlock();
    EXPECT_FALSE(TryLockElsewhere(lock));
    lock.Unlock();
    EXPECT_TRUE(TryLockElsewhere(lock));
}

TEST(CriticalSection, ExcludesThreadsThroughTheLockInterface)
{
    CLockableBool guarded(false);
    Velmo::Core::ILock& lock = guarded;
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i)
            {
                lock.Lock();
                ++counter;
                guarded.value = !guarded.value;
                lock.Unlock();
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 40000);
    EXPECT_FALSE(guarded.value); // an even number of flips
}

// Threads that sleep on the held lock, nest it and try it meet: every region runs alone, and
// every sleeper is woken (a lost wake-up hangs the test).
TEST(LockableBool, NestedTriedAndWaitedRegionsExcludeEachOther)
{
    CLockableBool guarded(false);
    std::atomic<int> inside{0};
    int counter = 0;
    bool overlapped = false;
    auto region = [&] {
        if (inside.fetch_add(1) != 0)
            overlapped = true;
        ++counter;
        if (counter % 64 == 0)
            std::this_thread::yield(); // held a while: the others go to sleep on it
        inside.fetch_sub(1);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5000; ++i)
            {
                if (t == 0 && guarded.TryLock())
                {
                    region();
                    guarded.Unlock();
                    continue;
                }
                guarded.Lock();
                guarded.Lock(); // nested: still one holder
                region();
                guarded.Unlock();
                region();
                guarded.Unlock();
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_FALSE(overlapped);
    EXPECT_GE(counter, 4 * 5000);
    EXPECT_TRUE(TryLockElsewhere(guarded));
}

TEST(LockableBool, KeepsItsOwnersInitialValue)
{
    EXPECT_TRUE(CLockableBool(true).value);
    EXPECT_FALSE(CLockableBool(false).value);
}
