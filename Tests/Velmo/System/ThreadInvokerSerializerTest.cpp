/*
 * Checks a serializer that queues commands from any thread and delivers them in order, either as
 * one batch posted to a target invoker or, with a timer provider and a refresh time above zero, on
 * timer ticks. The target runs posted batches when RunPending is called and the timer fires on
 * Advance, so the tests can look at the state between queuing and delivery. Queued commands run
 * only while delivery is on; the tests also cover what happens to them on Clear, Flush, a mode
 * change and destruction.
 */
#include "Support/FunctionCommand.h"
#include "Support/ManualThreadInvoker.h"
#include "Support/ManualTimerProvider.h"
#include "Velmo/System/ThreadInvokerSerializer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace Velmo;
using Velmo::Tests::CFunctionCommand;
using Velmo::Tests::CManualThreadInvoker;
using Velmo::Tests::CManualTimerProvider;

namespace
{
// The serializers are locals of the test bodies, so the target and the order list outlive them.
struct ThreadInvokerSerializerTest : ::testing::Test
{
    CManualThreadInvoker target;
    std::vector<int> order;
    // The command is not deleted here; the caller gives it away by passing it to an invoke call.
    CFunctionCommand* Recorder(int value) { return new CFunctionCommand([this, value] { order.push_back(value); }); }
};
} // namespace

TEST_F(ThreadInvokerSerializerTest, CommandsFromAWorkerThreadRunInOrderInOneBatch)
{
    System::CThreadInvokerSerializer serializer(&target, nullptr, 0);
    serializer.StartDelivery();
    std::thread worker([&] {
        for (int i = 1; i <= 3; ++i)
            EXPECT_TRUE(serializer.InvokeAsync(Recorder(i), 1));
    });
    // After the join all three commands are queued but none has run. The order list is filled by
    // RunPending on this thread and needs no lock.
    worker.join();
    // One post for the three commands.
    EXPECT_EQ(target.GetPendingCount(), 1);
    EXPECT_EQ(target.RunPending(), 1);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(ThreadInvokerSerializerTest, CommandQueuedDuringABatchJoinsIt)
{
    System::CThreadInvokerSerializer serializer(&target, nullptr, 0);
    serializer.StartDelivery();
    // The first command queues 3 while 2 is still waiting, so 3 runs last, within the same posted
    // batch.
    serializer.InvokeAsync(new CFunctionCommand([&] {
                               order.push_back(1);
                               serializer.InvokeAsync(Recorder(3), 1);
                           }),
                           1);
    serializer.InvokeAsync(Recorder(2), 1);
    EXPECT_EQ(target.RunPending(), 1);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(ThreadInvokerSerializerTest, NothingRunsWhileDeliveryIsOff)
{
    System::CThreadInvokerSerializer serializer(&target, nullptr, 0);
    serializer.InvokeAsync(Recorder(1), 1);
    serializer.InvokeAsync(Recorder(2), 1);
    target.RunPending();
    EXPECT_TRUE(order.empty());
    serializer.StartDelivery(); // posts for the queued commands
    target.RunPending();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    // Stopping does not discard: command 3 stays queued and the order list keeps its two entries.
    serializer.StopDelivery();
    serializer.InvokeAsync(Recorder(3), 1);
    target.RunPending();
    EXPECT_EQ(order.size(), 2u);
    std::atomic<int> destroyed{0};
    serializer.InvokeAsync(new CFunctionCommand({}, &destroyed), 1);
    // Clear destroys the queued commands without running them. Command 3 goes too but has no
    // counter, so the count is 1.
    serializer.Clear();
    EXPECT_EQ(destroyed.load(), 1);
}

// During Flush new commands are refused (an owned one is destroyed); what
// was queued runs on the flushing thread.
TEST_F(ThreadInvokerSerializerTest, FlushRunsQueuedCommandsAndRefusesNewOnes)
{
    System::CThreadInvokerSerializer serializer(&target, nullptr, 0);
    serializer.StartDelivery();
    std::atomic<int> destroyed{0};
    bool accepted = true;
    // Flush runs this command on the calling thread, so its inner InvokeAsync falls into the time
    // when new commands are refused.
    serializer.InvokeAsync(new CFunctionCommand([&] {
                               order.push_back(1);
                               accepted = serializer.InvokeAsync(new CFunctionCommand({}, &destroyed), 1);
                           }),
                           1);
    serializer.Flush();
    EXPECT_EQ(order, (std::vector<int>{1}));
    EXPECT_FALSE(accepted);
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_TRUE(serializer.InvokeAsync(Recorder(2), 1)); // accepting again
    target.RunPending();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    serializer.StopDelivery();
    serializer.InvokeAsync(new CFunctionCommand({}, &destroyed), 1);
    serializer.Flush(); // delivery off: dropped unrun
    EXPECT_EQ(destroyed.load(), 2);
    EXPECT_EQ(order.size(), 2u);
}

TEST_F(ThreadInvokerSerializerTest, TimerModeDeliversOnTicks)
{
    CManualTimerProvider ticks;
    System::CThreadInvokerSerializer serializer(&target, &ticks, 30);
    // The timer knows its clients by their ICommand pointer, and the serializer itself is the
    // command registered there.
    Core::ICommand* self = &serializer;
    serializer.StartDelivery();
    EXPECT_EQ(ticks.GetPeriod(self), 30);
    serializer.InvokeAsync(Recorder(1), 1);
    serializer.InvokeAsync(Recorder(2), 1);
    // In timer mode queuing posts nothing to the target; the tick alone delivers both commands.
    EXPECT_EQ(target.GetPendingCount(), 0);
    ticks.Advance(30);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));

    serializer.SetRefreshTime(50);
    EXPECT_EQ(ticks.GetPeriod(self), 50);
    // Leaving timer mode leaves the timer too.
    serializer.SetRefreshTime(0);
    EXPECT_FALSE(ticks.HasTimer(self));
    serializer.InvokeAsync(Recorder(3), 1);
    EXPECT_EQ(target.RunPending(), 1);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    // With delivery still on, a time above zero enters timer mode again at once, without a new
    // StartDelivery.
    serializer.SetRefreshTime(20);
    EXPECT_EQ(ticks.GetPeriod(self), 20);
    serializer.StopDelivery();
    EXPECT_FALSE(ticks.HasTimer(self));
}

TEST_F(ThreadInvokerSerializerTest, SynchronousInvokesGoStraightToTheTarget)
{
    System::CThreadInvokerSerializer serializer(&target, nullptr, 0);
    serializer.InvokeAsync(Recorder(1), 1); // delivery off: stays queued
    // Runs past the queue: 2 is executed at once while 1, queued earlier, still waits. Synchronous
    // calls keep no order with queued ones.
    EXPECT_TRUE(serializer.InvokeAndWait(Recorder(2), 1));
    EXPECT_EQ(order, (std::vector<int>{2}));
    EXPECT_TRUE(serializer.IsInvokerThread());
    System::CThreadInvokerSerializer withoutTarget(nullptr, nullptr, 0);
    EXPECT_FALSE(withoutTarget.IsInvokerThread());
}

// A batch still posted to the target when the serializer goes runs nothing and touches
// nothing of it (the target may run it much later, or drop it).
TEST_F(ThreadInvokerSerializerTest, BatchPostedBeforeDestructionIsNeutralized)
{
    std::atomic<int> destroyed{0};
    auto serializer = std::make_unique<System::CThreadInvokerSerializer>(&target, nullptr, 0);
    serializer->StartDelivery();
    serializer->InvokeAsync(new CFunctionCommand([&] { order.push_back(1); }, &destroyed), 1);
    ASSERT_EQ(target.GetPendingCount(), 1);
    // The queued command is destroyed along with the serializer, but the batch posted for it is
    // still in the target and must find out that its serializer is gone.
    serializer.reset();
    EXPECT_EQ(destroyed.load(), 1);
    target.RunPending();
    EXPECT_TRUE(order.empty());

    // Dropped unrun by the target: also fine.
    serializer = std::make_unique<System::CThreadInvokerSerializer>(&target, nullptr, 0);
    serializer->StartDelivery();
    serializer->InvokeAsync(Recorder(2), 1);
    serializer.reset();
    // Here the target discards the batch instead of running it, after the serializer has gone.
    target.Clear();
    EXPECT_TRUE(order.empty());
}

// The refresh time changes on one thread while others queue commands and the target runs
// the batches (the race detector checks the mode switch).
TEST_F(ThreadInvokerSerializerTest, RefreshTimeChangesWhileCommandsAreQueued)
{
    CManualTimerProvider ticks;
    System::CThreadInvokerSerializer serializer(&target, &ticks, 0);
    serializer.StartDelivery();
    std::atomic<int> ran{0};
    std::atomic<bool> done{false};
    std::thread queuer([&] {
        for (int i = 0; i < 2000; ++i)
            serializer.InvokeAsync(new CFunctionCommand([&] { ++ran; }), 1);
        done = true;
    });
    std::thread switcher([&] {
        for (int i = 0; !done.load(); ++i)
        {
            // Alternates between timer mode and posting. The timer is never advanced here, so
            // commands queued in timer mode must survive the switch back.
            serializer.SetRefreshTime(i % 2 == 0 ? 20 : 0);
            (void)serializer.GetRefreshTime();
        }
    });
    queuer.join();
    switcher.join();
    // Ends in posting mode, then turns delivery off and on so that a batch is posted for whatever
    // is still queued.
    serializer.SetRefreshTime(0);
    serializer.StopDelivery();
    serializer.StartDelivery();
    target.RunPending();
    // Exactly 2000 shows that no command was lost in a switch and none ran twice.
    EXPECT_EQ(ran.load(), 2000);
}
