#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/LockableBool.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using Velmo::System::CCriticalSection;
using Velmo::System::CLockableBool;

namespace
{

bool TryLockElsewhere(CCriticalSection& lock)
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

TEST(CriticalSection, RecursiveHolderBlocksOthersUntilFullyUnlocked)
{
    CCriticalSection lock;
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

TEST(LockableBool, KeepsItsOwnersInitialValue)
{
    EXPECT_TRUE(CLockableBool(true).value);
    EXPECT_FALSE(CLockableBool(false).value);
}
