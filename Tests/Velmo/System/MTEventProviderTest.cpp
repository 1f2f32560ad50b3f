/*
 * Checks that one event provider can be notified and have its listeners changed from several
 * threads. The listeners are counters with an optional action, and most tests use that action to
 * provoke their case: a slow listener, a recursive call or an exception. The last test places the
 * provider inside a value and counts its change notifications.
 */
#include "Velmo/System/MTEventProvider.h"
#include "Velmo/Core/Value.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

using namespace Velmo::Core;
using Velmo::System::CMTEventProvider;

namespace
{

struct Counter : ICommand
{
    void Execute() override
    {
        ++calls; // plain on purpose: listeners of one provider never run concurrently
        if (action)
            action();
    }
    int calls = 0;
    // Runs after the count went up, so an action sees 1 in its first run.
    std::function<void()> action;
};

// Waits at most a generous time for a condition; the bound only guards against a hang.
bool WaitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(MTEventProvider, TwoThreadsNotifyAndChangeListenersSafely)
{
    CMTEventProvider provider;
    Counter steady;
    provider.AddListener(steady);
    constexpr int kRounds = 5000;

    std::thread notifier([&] {
        for (int i = 0; i < kRounds; ++i)
            provider.Notify();
    });
    std::thread changer([&] {
        std::vector<Counter> transient(8);
        for (int i = 0; i < kRounds; ++i)
        {
            // The eight counters are used in turn, and each is removed before its next use, so
            // none is registered twice.
            Counter& command = transient[i % transient.size()];
            provider.AddListener(command);
            provider.Notify();
            provider.RemoveListener(command);
        }
    });
    notifier.join();
    changer.join();
    // Both threads notify 5000 times while this listener stays registered, so exactly 10000 calls
    // are due; overlapping increments could lose some.
    EXPECT_EQ(steady.calls, 2 * kRounds);
}

TEST(MTEventProvider, OtherThreadWaitsUntilTheNotificationEnds)
{
    CMTEventProvider provider;
    std::atomic<bool> entered = false;
    std::atomic<bool> added = false;
    // Starts as true so that the test fails if the action never runs.
    bool addedWhileRunning = true;
    Counter slow;
    slow.action = [&] {
        entered = true;
        // However long the listener runs, the other thread's add must not complete.
        for (int i = 0; i < 1000; ++i)
            std::this_thread::yield();
        addedWhileRunning = added;
    };
    provider.AddListener(slow);

    Counter late;
    std::thread other([&] {
        ASSERT_TRUE(WaitFor([&] { return entered.load(); }));
        provider.AddListener(late);
        added = true;
    });
    provider.Notify();
    other.join();
    EXPECT_FALSE(addedWhileRunning);
    provider.Notify();
    EXPECT_EQ(late.calls, 1);
}

TEST(MTEventProvider, ListenersMayUseTheProviderRecursively)
{
    CMTEventProvider provider;
    Counter extra, first;
    first.action = [&] {
        if (first.calls == 1)
        {
            provider.AddListener(extra);
            provider.Notify();
            provider.RemoveListener(extra);
        }
    };
    provider.AddListener(first);
    provider.Notify();
    // The nested notification reaches the extra listener but does not enter the first one again
    // while it runs. The extra one is removed before the outer notification goes on, so both end
    // at 1.
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(extra.calls, 1);
}

TEST(MTEventProvider, ThrowingListenerReleasesTheLock)
{
    CMTEventProvider provider;
    Counter thrower;
    thrower.action = [&] {
        if (thrower.calls == 1)
            throw 1;
    };
    provider.AddListener(thrower);
    EXPECT_THROW(provider.Notify(), int);

    std::atomic<bool> done = false;
    // Needs a second thread: a lock that its owner may take again would let this thread through
    // even if it were still held.
    std::thread other([&] {
        provider.Notify();
        done = true;
    });
    const bool finished = WaitFor([&] { return done.load(); });
    if (!finished)
    {
        other.detach(); // it would block forever on the lost lock
        FAIL() << "the lock stayed held after the listener threw";
    }
    other.join();
    EXPECT_EQ(thrower.calls, 2);
}

TEST(MTEventProvider, ValueNotifiesChangesMadeOnAnotherThread)
{
    TValue<int, CMTEventProvider> value(0);
    Counter listener;
    value.GetValueChangedEvent().AddListener(listener);
    std::thread writer([&] {
        value.SetValue(1);
        value.SetValue(1);
        value.SetValue(2);
    });
    writer.join();
    // Of the three assignments, the repeated 1 changes nothing, so only 0 to 1 and 1 to 2 notify.
    EXPECT_EQ(listener.calls, 2);
    EXPECT_EQ(value.GetValue(), 2);
}

} // namespace
