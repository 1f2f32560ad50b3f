#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "Support/FunctionCommand.h"
#include "Velmo/DataModel/TimerProxyLifetime.h"

namespace
{

using Velmo::Core::ICommand;
using Velmo::DataModel::CTimerProxyLifetime;
using Velmo::Tests::CFunctionCommand;

bool WaitFor(const std::atomic<bool>& flag)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!flag.load() && std::chrono::steady_clock::now() < limit)
        std::this_thread::yield();
    return flag.load();
}

TEST(TimerProxyLifetimeTest, WithdrawWaitsForTheRunningTickAndSilencesLaterOnes)
{
    std::atomic<bool> inTick{false};
    std::atomic<bool> release{false};
    std::atomic<bool> tickDone{false};
    auto* tick = new CFunctionCommand([&] {
        inTick.store(true);
        WaitFor(release);
        tickDone.store(true);
    });
    auto lifetime = std::make_unique<CTimerProxyLifetime>(tick);
    std::unique_ptr<ICommand> timerCommand(lifetime->CreateTimerCommand());

    std::thread timerThread([&] { timerCommand->Execute(); });
    ASSERT_TRUE(WaitFor(inTick));
    std::atomic<bool> tickDoneWhenWithdrawn{false};
    std::thread owner([&] {
        lifetime->Withdraw();
        tickDoneWhenWithdrawn.store(tickDone.load());
    });
    // Gives the owner time to reach Withdraw while the tick runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release.store(true);
    owner.join();
    timerThread.join();
    EXPECT_TRUE(tickDoneWhenWithdrawn.load());

    // A late tick after the owner is gone runs nothing.
    lifetime.reset();
    timerCommand->Execute();
    EXPECT_EQ(1, tick->runs.load());
}

// The owner destroyed from inside its own tick (its timer command with it).
TEST(TimerProxyLifetimeTest, TickMayEndItsOwnerAndTimerCommand)
{
    std::unique_ptr<CTimerProxyLifetime> lifetime;
    std::unique_ptr<ICommand> timerCommand;
    std::atomic<int> destroyed{0};
    lifetime = std::make_unique<CTimerProxyLifetime>(new CFunctionCommand(
        [&] {
            lifetime.reset();
            timerCommand.reset();
        },
        &destroyed));
    timerCommand.reset(lifetime->CreateTimerCommand());

    ICommand* running = timerCommand.get();
    running->Execute();
    EXPECT_FALSE(lifetime);
    EXPECT_FALSE(timerCommand);
    EXPECT_EQ(1, destroyed.load());
}

// Ticks on request: a tick runs once after any number of requests and is skipped without
// one; switched off, every tick runs.
TEST(TimerProxyLifetimeTest, TicksOnRequestRunOnlyAfterARequest)
{
    auto* tick = new CFunctionCommand();
    CTimerProxyLifetime lifetime(tick);
    std::unique_ptr<ICommand> timerCommand(lifetime.CreateTimerCommand());
    lifetime.SetTicksOnRequest(true);

    // The first tick runs: nothing may have been missed before it.
    timerCommand->Execute();
    timerCommand->Execute();
    EXPECT_EQ(1, tick->runs.load());
    lifetime.RequestTick();
    lifetime.RequestTick();
    timerCommand->Execute();
    timerCommand->Execute();
    EXPECT_EQ(2, tick->runs.load());

    lifetime.SetTicksOnRequest(false);
    timerCommand->Execute();
    timerCommand->Execute();
    EXPECT_EQ(4, tick->runs.load());

    // Withdrawn, a request runs nothing.
    lifetime.SetTicksOnRequest(true);
    lifetime.Withdraw();
    lifetime.RequestTick();
    timerCommand->Execute();
    EXPECT_EQ(4, tick->runs.load());
}

// Work announced on one thread while ticks run on another: whatever a request follows is
// seen by a tick, at the latest the first one after the announcing thread is done.
TEST(TimerProxyLifetimeTest, WorkAnnouncedDuringTicksIsNeverLost)
{
    std::atomic<int> announced{0};
    int seen = 0;
    auto* tick = new CFunctionCommand([&] { seen = announced.load(std::memory_order_relaxed); });
    CTimerProxyLifetime lifetime(tick);
    std::unique_ptr<ICommand> timerCommand(lifetime.CreateTimerCommand());
    lifetime.SetTicksOnRequest(true);

    constexpr int Announcements = 20000;
    std::atomic<bool> announcing{true};
    std::thread announcer([&] {
        for (int i = 1; i <= Announcements; ++i)
        {
            announced.store(i, std::memory_order_relaxed);
            lifetime.RequestTick();
            if (i % 64 == 0)
                std::this_thread::yield();
        }
        announcing.store(false);
    });
    std::thread timerThread([&] {
        while (announcing.load())
            timerCommand->Execute();
        timerCommand->Execute();
    });
    announcer.join();
    timerThread.join();
    EXPECT_EQ(Announcements, seen);
    EXPECT_LE(tick->runs.load(), Announcements + 1);
}

} // namespace
