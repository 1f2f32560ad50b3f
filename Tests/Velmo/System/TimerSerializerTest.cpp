/*
 * Drives a command adapter and a timer serializer by hand: time moves only when the test calls
 * Advance on a manual provider, so run counts are exact and no test sleeps. The adapter turns any
 * number of triggers into at most one run of its target per provider tick. The serializer
 * registers itself as a single command with the provider and, on each tick, runs those of its
 * records whose period has passed. Its registration therefore has to follow its records, its
 * enabled state and its provider, and that is checked through the provider's own timer list.
 */
#include "Support/FunctionCommand.h"
#include "Support/ManualTimerProvider.h"
#include "Velmo/System/TimerCommandAdapter.h"
#include "Velmo/System/TimerSerializer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Velmo;
using Velmo::Tests::CFunctionCommand;
using Velmo::Tests::CManualTimerProvider;

// ---- CTimerCommandAdapter

TEST(TimerCommandAdapterTest, TriggersBetweenTwoTicksGiveOneRun)
{
    CManualTimerProvider provider;
    CFunctionCommand target;
    // The last argument 0 leaves the target to the test, which keeps it on the stack; with 1 the
    // adapter destroys it.
    System::CTimerCommandAdapter adapter(&provider, &target, 0);
    ASSERT_EQ(provider.GetTimerCount(), 1);
    EXPECT_EQ(adapter.GetRefreshTime(), 50);

    provider.Advance(50);
    EXPECT_EQ(target.runs.load(), 0); // no trigger, no run

    for (int i = 0; i < 100; ++i)
        adapter.Execute();
    // Stops 1 ms short of the tick at 100 ms, so the triggers are still only pending; the next
    // millisecond delivers all 100 as one run.
    provider.Advance(49);
    EXPECT_EQ(target.runs.load(), 0);
    provider.Advance(1);
    EXPECT_EQ(target.runs.load(), 1);
    // Four more ticks without a trigger: the run has used up the pending one.
    provider.Advance(200);
    EXPECT_EQ(target.runs.load(), 1);
}

TEST(TimerCommandAdapterTest, TriggerFromTheTargetItselfRunsOnTheNextTick)
{
    CManualTimerProvider provider;
    System::CTimerCommandAdapter* adapter = nullptr;
    CFunctionCommand target([&] {
        // The count already includes the current run here, so only the first run triggers again
        // and the chain ends at two.
        if (target.runs == 1)
            adapter->Execute();
    });
    System::CTimerCommandAdapter instance(&provider, &target, 0);
    adapter = &instance;
    adapter->Execute();
    provider.Advance(50);
    EXPECT_EQ(target.runs.load(), 1);
    // The adapter has to clear its pending trigger before it runs the target. Clearing it
    // afterwards would lose the one set during the run, and the count would stay at 1.
    provider.Advance(50);
    EXPECT_EQ(target.runs.load(), 2);
}

TEST(TimerCommandAdapterTest, SetRefreshTimeAlwaysReregistersAndDestroyOwnedTarget)
{
    CManualTimerProvider provider;
    std::atomic<int> destroyed{0};
    {
        System::CTimerCommandAdapter adapter(&provider, new CFunctionCommand({}, &destroyed), 1);
        // Read after construction, because the constructor already registers once.
        const int adds = provider.GetAddCount();
        // 50 is the period the adapter starts with, yet the timer is still removed and added
        // again.
        adapter.SetRefreshTime(50);
        EXPECT_EQ(provider.GetAddCount(), adds + 1);
        EXPECT_EQ(provider.GetRemoveCount(), 1);
        EXPECT_EQ(provider.GetTimerCount(), 1);
        adapter.SetRefreshTime(20);
        EXPECT_EQ(adapter.GetRefreshTime(), 20);
        EXPECT_EQ(provider.GetTimerCount(), 1);
        adapter.Execute();
        provider.Advance(20);
        EXPECT_EQ(destroyed.load(), 0);
    }
    EXPECT_EQ(provider.GetTimerCount(), 0);
    EXPECT_EQ(destroyed.load(), 1);
}

// ---- CTimerSerializer

namespace
{
struct TimerSerializerTest : ::testing::Test
{
    // Declared before the serializer so that it is destroyed after it: a serializer leaves its
    // provider on destruction.
    CManualTimerProvider provider;
    System::CTimerSerializer serializer{&provider, true};
    Core::ICommand* AsCommand() { return &serializer; }
};
} // namespace

// Periods go up to the 10 ms grid; the provider timer ticks at their gcd.
TEST_F(TimerSerializerTest, PeriodsRoundUpToTheGridAndTheTickIsTheirGcd)
{
    struct Case
    {
        std::vector<int> periods;
        int tick;
    };
    // Rounding comes before the gcd: 15 and 5 become 20 and 10, which gives 10, where the raw
    // values would give 5. Zero and negative periods end at the smallest step, 10.
    const Case cases[] = {
        {{5}, 10}, {{1}, 10}, {{0}, 10}, {{-3}, 10}, {{10}, 10}, {{11}, 20}, {{45}, 50},
        {{15, 5}, 10}, {{50, 120}, 10}, {{40, 60}, 20}, {{30, 90}, 30},
    };
    for (const Case& c : cases)
    {
        // Sized once, since the serializer is given the addresses of the elements.
        std::vector<CFunctionCommand> commands(c.periods.size());
        for (size_t i = 0; i < c.periods.size(); ++i)
            serializer.AddTimer(c.periods[i], &commands[i]);
        EXPECT_EQ(serializer.GetTickMs(), c.tick) << "first period " << c.periods[0];
        EXPECT_EQ(provider.GetPeriod(AsCommand()), c.tick);
        // The cases share one serializer, so each must leave it empty; without records the tick is
        // -1 and the provider holds no timer.
        for (auto& command : commands)
            serializer.RemoveTimer(&command, false);
        EXPECT_EQ(serializer.GetTickMs(), -1);
        EXPECT_FALSE(provider.HasTimer(AsCommand()));
    }
}

TEST_F(TimerSerializerTest, EachRecordRunsEveryPeriodOnTheGrid)
{
    CFunctionCommand a, b, c, d;
    serializer.AddTimer(5, &a);   // every 10 ms
    serializer.AddTimer(15, &b);  // every 20 ms
    serializer.AddTimer(50, &c);  // every 5th tick
    serializer.AddTimer(120, &d); // every 12th tick
    // 600 is a multiple of all four rounded periods, so the counts divide evenly: 600/10, 600/20,
    // 600/50 and 600/120.
    provider.Advance(600);
    EXPECT_EQ(a.runs.load(), 60);
    EXPECT_EQ(b.runs.load(), 30);
    EXPECT_EQ(c.runs.load(), 12);
    EXPECT_EQ(d.runs.load(), 5);
}

TEST_F(TimerSerializerTest, CommandsMayRemoveThemselvesOrOthersDuringATick)
{
    std::vector<std::string> trace;
    CFunctionCommand third([&] { trace.push_back("third"); });
    CFunctionCommand second([&] { trace.push_back("second"); });
    CFunctionCommand first([&] {
        trace.push_back("first");
        // Removing the running record must not make the loop skip the one that moves into its
        // place, here second.
        serializer.RemoveTimer(&first, false);
    });
    CFunctionCommand remover([&] {
        trace.push_back("remover");
        serializer.RemoveTimer(&third, false);
    });
    CFunctionCommand appender([&] {
        trace.push_back("appender");
        serializer.RemoveTimer(&appender, false);
        serializer.AddTimer(10, &second); // a second record, reached in this tick
    });
    serializer.AddTimer(10, &first);
    serializer.AddTimer(10, &second);
    serializer.AddTimer(10, &remover);
    serializer.AddTimer(10, &third);
    serializer.AddTimer(10, &appender);
    provider.Advance(10);
    // third was removed before it was reached; appender appended second again.
    EXPECT_EQ(trace, (std::vector<std::string>{"first", "second", "remover", "appender", "second"}));
    trace.clear();
    // The records left are second, remover and the appended second; remover's repeated removal of
    // third finds nothing and is harmless.
    provider.Advance(10);
    EXPECT_EQ(trace, (std::vector<std::string>{"second", "remover", "second"}));
}

TEST_F(TimerSerializerTest, EnableSwitchesTheRegistrationAndKeepsCounters)
{
    int notifications = 0;
    CFunctionCommand listener([&] { ++notifications; });
    serializer.GetEnableChangedEvent().AddListener(listener);

    CFunctionCommand command;
    serializer.AddTimer(30, &command);
    EXPECT_TRUE(provider.HasTimer(AsCommand()));
    provider.Advance(20);

    serializer.Enable(false);
    EXPECT_FALSE(provider.HasTimer(AsCommand()));
    serializer.Enable(false); // unchanged: nothing
    provider.Advance(100);
    EXPECT_EQ(command.runs.load(), 0);

    serializer.Enable(true);
    EXPECT_EQ(provider.GetPeriod(AsCommand()), 30);
    provider.Advance(30); // 20 ms were kept; one more tick of 30 reaches the period
    EXPECT_EQ(command.runs.load(), 1);

    serializer.ResetCounters();
    serializer.RemoveTimer(&command, false);
    EXPECT_FALSE(provider.HasTimer(AsCommand()));
    // Taken here so that only the two switches below are counted.
    const int before = notifications;
    serializer.Enable(false);
    serializer.Enable(true); // without records: registers nothing, notifies
    EXPECT_FALSE(provider.HasTimer(AsCommand()));
    EXPECT_EQ(notifications, before + 2);
    // The listener is local while the serializer belongs to the fixture and outlives it, so it has
    // to be detached first.
    serializer.GetEnableChangedEvent().RemoveListener(listener);
}

TEST_F(TimerSerializerTest, ChangingTheTickReregistersWithTwoNotifications)
{
    int notifications = 0;
    CFunctionCommand listener([&] { ++notifications; });
    serializer.GetEnableChangedEvent().AddListener(listener);
    CFunctionCommand a, b;
    serializer.AddTimer(40, &a);
    const int afterFirst = notifications;
    serializer.AddTimer(60, &b); // tick 40 -> 20
    EXPECT_EQ(notifications, afterFirst + 2);
    EXPECT_EQ(provider.GetPeriod(AsCommand()), 20);
    // The gcd of 40, 60 and 40 is still 20, so the registration stays and nobody is notified.
    serializer.AddTimer(40, &a); // second record of a, tick unchanged
    EXPECT_EQ(notifications, afterFirst + 2);
    serializer.RemoveTimer(&b, false); // 40, 40 -> 40
    EXPECT_EQ(provider.GetPeriod(AsCommand()), 40);
    serializer.GetEnableChangedEvent().RemoveListener(listener);
}

TEST_F(TimerSerializerTest, RemoveTimerDestroysWhenAskedAndSetTimerProviderMovesTheRegistration)
{
    std::atomic<int> destroyed{0};
    // This command was never added: the flag destroys it even when there is no record to remove.
    serializer.RemoveTimer(new CFunctionCommand({}, &destroyed), true);
    EXPECT_EQ(destroyed.load(), 1);

    CFunctionCommand command;
    serializer.AddTimer(10, &command);
    CManualTimerProvider other;
    serializer.SetTimerProvider(&other);
    EXPECT_FALSE(provider.HasTimer(AsCommand()));
    EXPECT_EQ(other.GetPeriod(AsCommand()), 10);
    EXPECT_TRUE(serializer.IsEnabled());
    other.Advance(30);
    EXPECT_EQ(command.runs.load(), 3);
    // Taking out the last record also ends the registration with the other provider, which is
    // destroyed before the fixture's serializer.
    serializer.RemoveTimer(&command, false);
    EXPECT_FALSE(other.HasTimer(AsCommand()));
}

TEST_F(TimerSerializerTest, DestroyedSerializerLeavesItsProvider)
{
    CManualTimerProvider other;
    CFunctionCommand command;
    {
        System::CTimerSerializer local(&other, true);
        // The record is deliberately left in place, so the destructor itself has to withdraw the
        // registration.
        local.AddTimer(10, &command);
        EXPECT_EQ(other.GetTimerCount(), 1);
    }
    EXPECT_EQ(other.GetTimerCount(), 0);
}
