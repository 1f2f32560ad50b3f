#include "Support/FunctionCommand.h"
#include "Support/ManualThreadInvoker.h"
#include "Support/ManualTimerProvider.h"
#include "Velmo/System/ThreadedTimer.h"
#include "Velmo/System/TimerWithThreadSynchronization.h"

#include <gtest/gtest.h>

#include <thread>

using namespace Velmo;
using Velmo::Tests::CFunctionCommand;
using Velmo::Tests::CManualThreadInvoker;
using Velmo::Tests::CManualTimerProvider;

namespace
{
// Ticks come from a manual provider, the target is a manual invoker: the
// test plays both threads.
struct TimerWithThreadSynchronizationTest : ::testing::Test
{
    CManualTimerProvider ticks;
    CManualThreadInvoker target;
    System::CTimerWithThreadSynchronization timer{&ticks, &target};
};
} // namespace

TEST_F(TimerWithThreadSynchronizationTest, TicksRunOnTheTargetOnlyWhenItIsPumped)
{
    CFunctionCommand command;
    timer.AddTimer(10, &command);
    ticks.Advance(10);
    EXPECT_EQ(command.runs.load(), 0);
    EXPECT_EQ(target.GetPendingCount(), 1);
    EXPECT_EQ(target.RunPending(), 1);
    EXPECT_EQ(command.runs.load(), 1);
    ticks.Advance(10);
    target.RunPending();
    EXPECT_EQ(command.runs.load(), 2);
    timer.RemoveTimer(&command, false);
}

// While the target is busy, 16 ticks in a row are dropped; the 17th posts a
// second call. Once a call ran, ticks post normally again.
TEST_F(TimerWithThreadSynchronizationTest, BusyTargetDropsSixteenTicksThenPostsAgain)
{
    CFunctionCommand command;
    timer.AddTimer(10, &command);
    ticks.Advance(10);
    EXPECT_EQ(target.GetPendingCount(), 1);
    ticks.Advance(160); // 16 ticks dropped
    EXPECT_EQ(target.GetPendingCount(), 1);
    ticks.Advance(10); // the 17th
    EXPECT_EQ(target.GetPendingCount(), 2);
    EXPECT_EQ(target.RunPending(), 2);
    EXPECT_EQ(command.runs.load(), 2);

    ticks.Advance(10);
    EXPECT_EQ(target.GetPendingCount(), 1);
    target.RunPending();
    ticks.Advance(10);
    EXPECT_EQ(target.GetPendingCount(), 1);
    target.RunPending();
    EXPECT_EQ(command.runs.load(), 4);
    timer.RemoveTimer(&command, false);
}

TEST_F(TimerWithThreadSynchronizationTest, RemovedTimerRunsNothingFromItsPendingCall)
{
    std::atomic<int> destroyed{0};
    auto* command = new CFunctionCommand({}, &destroyed);
    timer.AddTimer(10, command);
    timer.AddTimer(20, command); // the same command: the period changes
    EXPECT_EQ(ticks.GetTimerCount(), 1);
    ticks.Advance(20);
    ASSERT_EQ(target.GetPendingCount(), 1);
    timer.RemoveTimer(command, true);
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(ticks.GetTimerCount(), 0);
    EXPECT_EQ(target.RunPending(), 1); // the posted call finds no timer
}

TEST(TimerWithThreadSynchronizationLifetimeTest, PendingCallsOutlivingTheTimerRunNothing)
{
    CManualTimerProvider ticks;
    CManualThreadInvoker target;
    CFunctionCommand command;
    {
        System::CTimerWithThreadSynchronization timer(&ticks, &target);
        timer.AddTimer(10, &command);
        ticks.Advance(10);
    }
    EXPECT_EQ(ticks.GetTimerCount(), 0); // its adapters left the provider
    EXPECT_EQ(target.RunPending(), 1);
    EXPECT_EQ(command.runs.load(), 0);
}

// ---- CThreadedTimer: a thread of its own for the ticks

TEST(ThreadedTimerTest, TicksOfItsOwnThreadRunOnTheTarget)
{
    CManualThreadInvoker target;
    CFunctionCommand command([&] { EXPECT_TRUE(target.IsInvokerThread()); });
    System::CThreadedTimer timer(&target, false);
    timer.AddTimer(1, &command); // added while off
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(target.GetPendingCount(), 0);

    timer.Enable(true);
    ASSERT_TRUE(target.WaitForPending(1, 10000));
    target.RunPending();
    EXPECT_GE(command.runs.load(), 1);
    timer.RemoveTimer(&command, false);
    target.RunPending();
}

TEST(ThreadedTimerTest, EnableSwitchesTheThreadAndNotifiesOnChange)
{
    CManualThreadInvoker target;
    int notifications = 0;
    CFunctionCommand listener([&] { ++notifications; });
    CFunctionCommand command;
    {
        System::CThreadedTimer timer(&target, true);
        timer.GetEnableChangedEvent().AddListener(listener);
        timer.Enable(true); // unchanged
        EXPECT_EQ(notifications, 0);
        timer.AddTimer(1, &command);
        ASSERT_TRUE(target.WaitForPending(1, 10000));

        timer.Enable(false); // returns once the timer thread has ended
        EXPECT_FALSE(timer.IsEnabled());
        target.RunPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(target.GetPendingCount(), 0);

        timer.Enable(true);
        ASSERT_TRUE(target.WaitForPending(1, 10000));
        EXPECT_EQ(notifications, 2);
        timer.GetEnableChangedEvent().RemoveListener(listener);
    }
    // Calls still queued on the target run nothing once the timer is gone.
    target.RunPending();
    const int runs = command.runs;
    EXPECT_GE(runs, 1);
}
