#include "Support/FunctionCommand.h"
#include "Velmo/System/WorkerTasksScheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace Velmo;
using Velmo::Tests::CFunctionCommand;

namespace
{
// Pools of 0 threads (the caller does everything), 1 and 3 threads.
struct WorkerTasksSchedulerTest : ::testing::TestWithParam<int>
{
    System::CWorkerThreadsPool pool{GetParam(), 0.5f};
};

// A task that notes when it started and finished on a shared clock of steps.
struct Step
{
    std::atomic<int>* clock;
    std::atomic<int> started{-1};
    std::atomic<int> finished{-1};
    CFunctionCommand* Command()
    {
        return new CFunctionCommand([this] {
            started = (*clock)++;
            std::this_thread::yield();
            finished = (*clock)++;
        });
    }
};
} // namespace

// A -> B -> C and D independent: each starts only after its prerequisite has
// finished; Run returns after all four, and does the same again.
TEST_P(WorkerTasksSchedulerTest, DependentsStartAfterTheirPrerequisitesFinished)
{
    System::CWorkerTasksScheduler scheduler(&pool);
    EXPECT_EQ(scheduler.GetPool(), &pool);
    std::atomic<int> clock{0};
    Step a{&clock}, b{&clock}, c{&clock}, d{&clock};
    auto* ta = scheduler.AddTask(a.Command(), 1);
    auto* tb = scheduler.AddTask(b.Command(), 1);
    auto* tc = scheduler.AddTask(c.Command(), 1);
    scheduler.AddTask(d.Command(), 1);
    scheduler.AddDependency(ta, tb);
    scheduler.AddDependency(tb, tc);
    scheduler.AddDependency(nullptr, tc);

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE(round);
        const int start = clock;
        const int ranHere = scheduler.Run();
        EXPECT_EQ(clock.load(), start + 8); // all four ran once
        EXPECT_GT(b.started.load(), a.finished.load());
        EXPECT_GT(c.started.load(), b.finished.load());
        EXPECT_GE(d.finished.load(), start);
        if (GetParam() == 0)
            EXPECT_EQ(ranHere, 4);
        else
            EXPECT_LE(ranHere, 4);
    }
}

// Needs a worker beside the caller, so that two tasks can run at once.
TEST(WorkerTasksSchedulerClearTest, ClearDependenciesLetsEveryTaskStartAtOnce)
{
    System::CWorkerThreadsPool pool(2, 0.5f);
    System::CWorkerTasksScheduler scheduler(&pool);
    // A waits (bounded) for B: only possible once B no longer depends on A. The bound is
    // generous, as a worker at normal priority may wait long for a core on a busy machine;
    // A stops waiting as soon as B ran.
    std::atomic<bool> bRan{false};
    std::atomic<bool> aSawB{false};
    auto* ta = scheduler.AddTask(new CFunctionCommand([&] {
                                     const auto limit =
                                         std::chrono::steady_clock::now() + std::chrono::milliseconds(2000);
                                     while (!bRan && std::chrono::steady_clock::now() < limit)
                                         std::this_thread::yield();
                                     aSawB = bRan.load();
                                 }),
                                 1);
    auto* tb = scheduler.AddTask(new CFunctionCommand([&] { bRan = true; }), 1);
    scheduler.AddDependency(ta, tb);
    scheduler.Run();
    EXPECT_FALSE(aSawB.load());

    scheduler.ClearDependencies();
    bRan = false;
    scheduler.Run();
    EXPECT_TRUE(aSawB.load());
}

TEST_P(WorkerTasksSchedulerTest, WideGraphRunsEveryTaskOncePerRun)
{
    System::CWorkerTasksScheduler scheduler(&pool);
    std::atomic<int> runs{0};
    // Two layers of 8 tasks, each task of the second layer after all of the first.
    System::ScheduledWorkerTask* first[8];
    std::atomic<int> firstDone{0};
    std::atomic<bool> orderBroken{false};
    for (auto*& task : first)
        task = scheduler.AddTask(new CFunctionCommand([&] { ++runs; ++firstDone; }), 1);
    for (int i = 0; i < 8; ++i)
    {
        auto* task = scheduler.AddTask(new CFunctionCommand([&] {
                                           ++runs;
                                           if (firstDone.load() % 8 != 0)
                                               orderBroken = true;
                                       }),
                                       1);
        for (auto* before : first)
            scheduler.AddDependency(before, task);
    }
    for (int round = 0; round < 50; ++round)
        scheduler.Run();
    EXPECT_EQ(runs.load(), 50 * 16);
    EXPECT_FALSE(orderBroken.load());
}

// What tasks write in plain memory is visible to the caller once Run returns, run after run,
// and what the caller writes before Run is visible to the tasks (the parallelizer's branch
// buffers rely on both); under TSan this checks the hand-over, not only the counts.
TEST_P(WorkerTasksSchedulerTest, PlainDataIsHandedOverInBothDirectionsEveryRun)
{
    System::CWorkerTasksScheduler scheduler(&pool);
    constexpr int Tasks = 8;
    int input = 0;
    int outputs[Tasks] = {};
    System::ScheduledWorkerTask* layer[Tasks];
    for (int t = 0; t < Tasks; ++t)
        layer[t] = scheduler.AddTask(new CFunctionCommand([&, t] { outputs[t] = input * 10 + t; }), 1);
    int chained = 0;
    auto* last = scheduler.AddTask(new CFunctionCommand([&] {
                                       chained = 0;
                                       for (int value : outputs)
                                           chained += value;
                                   }),
                                   1);
    for (auto* before : layer)
        scheduler.AddDependency(before, last);
    for (int round = 1; round <= 2000; ++round)
    {
        input = round;
        scheduler.Run();
        int expected = 0;
        for (int t = 0; t < Tasks; ++t)
        {
            ASSERT_EQ(outputs[t], round * 10 + t);
            expected += outputs[t];
        }
        ASSERT_EQ(chained, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Pools, WorkerTasksSchedulerTest, ::testing::Values(0, 1, 3),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::to_string(info.param) + "Threads";
                         });

// Three schedulers share one time-critical pool, each run by a thread of its own, while
// their graphs grow between runs: A before B, C and D (woken together when A finishes), all
// three before E, and independent tasks beside them. Every task runs once per run, after its
// prerequisites, and sees what they wrote.
TEST(WorkerTasksSchedulerStressTest, SchedulersSharingAPoolRunGrowingGraphs)
{
    System::CWorkerThreadsPool pool(3, 1.0f);
    constexpr int Runs = 400;
    auto drive = [&pool](bool* failed)
    {
        System::CWorkerTasksScheduler scheduler(&pool);
        int a = 0, b = 0, c = 0, d = 0, e = 0;
        int round = 0;
        // How often each of A to E ran: once per run, never twice.
        int runs[5] = {};
        auto* ta = scheduler.AddTask(new CFunctionCommand([&] { a = round, ++runs[0]; }), 1);
        auto* tb = scheduler.AddTask(new CFunctionCommand([&] { b = a + 1, ++runs[1]; }), 1);
        auto* tc = scheduler.AddTask(new CFunctionCommand([&] { c = a + 2, ++runs[2]; }), 1);
        auto* td = scheduler.AddTask(new CFunctionCommand([&] { d = a + 3, ++runs[3]; }), 1);
        auto* te = scheduler.AddTask(new CFunctionCommand([&] { e = b + c + d, ++runs[4]; }), 1);
        for (auto* middle : {tb, tc, td})
        {
            scheduler.AddDependency(ta, middle);
            scheduler.AddDependency(middle, te);
        }
        std::vector<std::unique_ptr<int>> extras;
        std::vector<int> expectedExtras;
        for (round = 1; round <= Runs; ++round)
        {
            if (round % 100 == 0)
            {
                extras.push_back(std::make_unique<int>(0));
                int* counter = extras.back().get();
                scheduler.AddTask(new CFunctionCommand([counter] { ++*counter; }), 1);
                expectedExtras.push_back(0);
            }
            scheduler.Run();
            for (int& expected : expectedExtras)
                ++expected;
            if (e != 3 * round + 6)
                *failed = true;
            for (int count : runs)
                if (count != round)
                    *failed = true;
        }
        for (size_t i = 0; i < extras.size(); ++i)
            if (*extras[i] != expectedExtras[i])
                *failed = true;
    };
    bool failed[3] = {false, false, false};
    std::vector<std::thread> threads;
    for (bool& flag : failed)
        threads.emplace_back(drive, &flag);
    for (auto& thread : threads)
        thread.join();
    for (bool flag : failed)
        EXPECT_FALSE(flag);
}
