/*
 * Contrasts two events: CEvent stays set and releases every waiter until Reset(), while a
 * successful wait on CWaitableEvent uses up the signal. Waits take a limit, with -1 for no limit;
 * CWaitableEvent is also tested with fractional limits.
 */
#include "Velmo/System/Event.h"
#include "Velmo/System/WaitableEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

using Velmo::System::CEvent;
using Velmo::System::CWaitableEvent;

namespace
{

// Polls until `condition` holds; the limit only guards against a hang.
template <class Condition>
bool Eventually(Condition condition)
{
    // At least 10000 sleeps of 1 ms, so about ten seconds before giving up.
    for (int i = 0; i < 10000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}

} // namespace

TEST(Event, SetReleasesEveryWaiterAndStaysSetUntilReset)
{
    CEvent event(false);
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (event.Wait(-1))
                released++;
        });
    // Waiters may arrive before or after this call; both pass because the event stays set.
    EXPECT_TRUE(event.Set());
    for (auto& t : waiters)
        t.join();
    EXPECT_EQ(released, 3);

    EXPECT_TRUE(event.Wait(0));
    EXPECT_TRUE(event.Wait(5));
    EXPECT_TRUE(event.Wait(-1));
    event.Reset();
    EXPECT_FALSE(event.Wait(0));
    EXPECT_FALSE(event.Wait(5));
}

TEST(Event, InitiallySignalledReleasesAtOnce)
{
    CEvent event(true);
    EXPECT_TRUE(event.Wait(0));
    CWaitableEvent waitable(true);
    EXPECT_TRUE(waitable.Wait(0));
    // The wait above consumed the initial signal.
    EXPECT_FALSE(waitable.Wait(0));
}

TEST(WaitableEvent, ClearEventTimesOutForEveryLimit)
{
    CWaitableEvent event(false);
    for (int limit : {0, 1, 10})
        EXPECT_FALSE(event.Wait(limit)) << limit;
    // NaN must time out too, not block.
    for (double limit : {0.0, 0.4, 0.6, 5.25, static_cast<double>(NAN)})
        EXPECT_FALSE(event.Wait(limit)) << limit;
}

TEST(WaitableEvent, EachSetReleasesOneWaitAndSetsDoNotAccumulate)
{
    CWaitableEvent event(false);
    event.Set();
    event.Set();
    // Two sets before any wait leave a single signal, so only this wait succeeds.
    EXPECT_TRUE(event.Wait(0.0));
    EXPECT_FALSE(event.Wait(0.0));
    EXPECT_FALSE(event.Wait(0));

    event.Set();
    EXPECT_TRUE(event.Wait(10));
    EXPECT_FALSE(event.Wait(0));
}

TEST(WaitableEvent, OneSetReleasesExactlyOneOfTwoWaiters)
{
    CWaitableEvent event(false);
    std::atomic<int> released{0};
    // One waiter uses the integer limit, the other the fractional one; either may win.
    std::thread first([&] { released += event.Wait(-1) ? 1 : 0; });
    std::thread second([&] { released += event.Wait(-1.0) ? 1 : 0; });

    event.Set();
    ASSERT_TRUE(Eventually([&] { return released == 1; }));
    // Gives a wrongly released second waiter time to show up in the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(released, 1);

    event.Set();
    first.join();
    second.join();
    EXPECT_EQ(released, 2);
    EXPECT_FALSE(event.Wait(0));
}

// Limits beyond the clock's nanosecond range must still wait for the event
// rather than expire at once.
TEST(WaitableEvent, HugeFractionalLimitsStillWaitForTheEvent)
{
    // In milliseconds, 9.3e12 is 9.3e18 ns, just past the signed 64-bit maximum of about 9.22e18.
    for (double limit : {1e13, 9.3e12, 1e300, static_cast<double>(INFINITY)})
    {
        CWaitableEvent event(false);
        bool result = false;
        std::thread waiter([&] { result = event.Wait(limit); });
        // Lets a limit that expires at once return false before the event is set.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        event.Set();
        waiter.join();
        EXPECT_TRUE(result) << limit;
        EXPECT_FALSE(event.Wait(0)) << limit;
    }
}
