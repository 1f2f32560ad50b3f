#include "Support/FunctionCommand.h"
#include "Velmo/System/Event.h"
#include "Velmo/System/ProcessorCount.h"
#include "Velmo/System/WorkerThreadsPool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

using namespace Velmo;
using Velmo::Tests::CFunctionCommand;

namespace
{
constexpr int GuardMs = 10000;

template <class Condition>
bool WaitUntil(Condition condition)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(GuardMs);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
} // namespace

TEST(WorkerThreadsPoolTest, WorkersAreCreatedPerTaskUpToTheThreadCount)
{
    System::CWorkerThreadsPool pool(2, 0.5f);
    EXPECT_EQ(pool.GetThreadCount(), 2);
    EXPECT_EQ(pool.GetWorkerCount(), 0);
    CFunctionCommand command;
    std::vector<std::unique_ptr<System::IPoolWorkerTask>> tasks;
    const int expectedWorkers[] = {1, 2, 2, 2, 2};
    for (int expected : expectedWorkers)
    {
        tasks.emplace_back(pool.CreateTask(&command, 0));
        EXPECT_EQ(pool.GetWorkerCount(), expected);
    }
    EXPECT_EQ(pool.GetTaskCount(), 5);
    tasks.resize(1); // workers stay while a task is left
    EXPECT_EQ(pool.GetWorkerCount(), 2);
    tasks.clear(); // the last task joins them
    EXPECT_EQ(pool.GetWorkerCount(), 0);
    tasks.emplace_back(pool.CreateTask(&command, 0));
    EXPECT_EQ(pool.GetWorkerCount(), 1);
    EXPECT_EQ(pool.CreateTask(nullptr, 1), nullptr);
    EXPECT_EQ(pool.CreateWaitableTask(nullptr, 1), nullptr);
}

TEST(WorkerThreadsPoolTest, ProcessWidePoolsHaveTheirThreadCounts)
{
    const int processors = System::GetProcessorCount();
    EXPECT_EQ(System::CWorkerThreadsPool::GetSharedInstance()->GetThreadCount(), std::max(processors - 1, 0));
    EXPECT_EQ(System::CWorkerThreadsPool::GetBackgroundInstance()->GetThreadCount(), processors);
    EXPECT_EQ(System::CWorkerThreadsPool::GetSharedInstance(), System::CWorkerThreadsPool::GetSharedInstance());
    System::CWorkerThreadsPool byProcessors(-1, 0.5f);
    EXPECT_EQ(byProcessors.GetThreadCount(), processors);
}

TEST(WorkerThreadsPoolTest, SignalsBeforeThePickRunTheTaskOnce)
{
    // The single worker is held by a blocker while the task is signalled.
    System::CWorkerThreadsPool pool(1, 0.5f);
    System::CEvent blockerRunning(false), release(false);
    CFunctionCommand blocker([&] {
        blockerRunning.Set();
        release.Wait(GuardMs);
    });
    CFunctionCommand command;
    std::unique_ptr<System::IPoolWorkerTask> blockerTask(pool.CreateTask(&blocker, 0));
    std::unique_ptr<System::IWaitablePoolWorkerTask> task(pool.CreateWaitableTask(&command, 0));
    blockerTask->Signal();
    ASSERT_TRUE(blockerRunning.Wait(GuardMs));
    task->Signal();
    task->Signal();
    task->Signal();
    release.Set();
    task->Wait();
    EXPECT_TRUE(WaitUntil([&] { return command.runs >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(command.runs.load(), 1);
}

TEST(WorkerThreadsPoolTest, SignalWhileRunningRunsOnceMoreAfterwards)
{
    System::CWorkerThreadsPool pool(2, 0.5f);
    System::CEvent running(false), release(false);
    CFunctionCommand command([&] {
        if (command.runs == 1)
        {
            running.Set();
            release.Wait(GuardMs);
        }
    });
    std::unique_ptr<System::IWaitablePoolWorkerTask> task(pool.CreateWaitableTask(&command, 0));
    task->Signal();
    ASSERT_TRUE(running.Wait(GuardMs));
    task->Signal();
    task->Signal();
    // The second worker may look at the task now; it must not run it beside the first.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(command.runs.load(), 1);
    release.Set();
    task->Wait(); // both runs may end before this: the event keeps one set
    EXPECT_TRUE(WaitUntil([&] { return command.runs >= 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(command.runs.load(), 2);
}

TEST(WorkerThreadsPoolTest, RunIfSignalledTakesTheSignalOnce)
{
    System::CWorkerThreadsPool pool(0, 1.0f);
    CFunctionCommand command;
    std::unique_ptr<System::IPoolWorkerTask> task(pool.CreateTask(&command, 0));
    EXPECT_FALSE(task->RunIfSignalled());
    task->Signal();
    task->Signal();
    EXPECT_TRUE(task->RunIfSignalled());
    EXPECT_FALSE(task->RunIfSignalled());
    EXPECT_EQ(command.runs.load(), 1);
}

// Without worker threads a waited-for task runs on the waiting thread.
TEST(WorkerThreadsPoolTest, PoolWithoutThreadsRunsWaitedTasksOnTheCaller)
{
    System::CWorkerThreadsPool pool(0, 1.0f);
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id ranOn;
    CFunctionCommand command([&] { ranOn = std::this_thread::get_id(); });
    std::unique_ptr<System::IWaitablePoolWorkerTask> task(pool.CreateWaitableTask(&command, 0));
    EXPECT_EQ(pool.GetWorkerCount(), 0);
    task->Signal();
    // Fails instead of hanging forever; joined before the test's objects go, so that it never
    // reads them after the test (a detached guard did, and ended later tests of a repeated run).
    std::atomic<bool> waited{false};
    std::thread guard([&] {
        if (!WaitUntil([&] { return waited.load(); }))
            std::_Exit(1);
    });
    task->Wait();
    waited = true;
    guard.join();
    EXPECT_EQ(command.runs.load(), 1);
    EXPECT_EQ(ranOn, caller);
}

// Workers and callers of RunIfSignalled together: a task never runs on two
// threads at once, and every signal taken is one run.
TEST(WorkerThreadsPoolTest, TaskNeverRunsOnTwoThreadsAtOnce)
{
    System::CWorkerThreadsPool pool(4, 0.5f);
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    CFunctionCommand command([&] {
        if (++inside > 1)
            overlapped = true;
        std::this_thread::yield();
        --inside;
    });
    std::unique_ptr<System::IPoolWorkerTask> task(pool.CreateTask(&command, 0));
    // Declared before its tasks, so that it outlives them: a worker may still run one of
    // them while the test unwinds.
    CFunctionCommand other;
    std::unique_ptr<System::IPoolWorkerTask> others[3];
    for (auto& o : others)
        o.reset(pool.CreateTask(&other, 0));
    std::atomic<int> ranByCallers{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
            {
                task->Signal();
                for (auto& o : others)
                    o->Signal();
                if (task->RunIfSignalled())
                    ++ranByCallers;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_TRUE(WaitUntil([&] { return !task->RunIfSignalled() && inside == 0; }));
    EXPECT_FALSE(overlapped.load());
    EXPECT_GE(command.runs.load(), 1);
}

TEST(WorkerThreadsPoolTest, DestroyingARunningTaskWaitsForTheRun)
{
    System::CWorkerThreadsPool pool(1, 0.5f);
    System::CEvent running(false);
    std::atomic<bool> finished{false};
    std::atomic<int> destroyed{0};
    auto* command = new CFunctionCommand(
        [&] {
            running.Set();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            finished = true;
        },
        &destroyed);
    System::IWaitablePoolWorkerTask* task = pool.CreateWaitableTask(command, 1);
    task->Signal();
    ASSERT_TRUE(running.Wait(GuardMs));
    delete task;
    EXPECT_TRUE(finished.load());
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(pool.GetWorkerCount(), 0);
}

// A task being destroyed waits for its run; meanwhile another thread adds a task to the same
// pool, and the run waits for that thread. Adding must not wait for the run: with the waiting
// done under the pool's writer lock the three threads deadlocked (the run gives up after the
// guard and reports it).
TEST(WorkerThreadsPoolTest, AddingATaskWhileARunningOneIsDestroyedDoesNotWaitForTheRun)
{
    System::CWorkerThreadsPool pool(1, 0.5f);
    System::CEvent running(false);
    System::CEvent added(false);
    std::atomic<bool> sawAdded{false};
    std::unique_ptr<System::IPoolWorkerTask> task(pool.CreateTask(new CFunctionCommand(
                                                                      [&] {
                                                                          running.Set();
                                                                          sawAdded = added.Wait(GuardMs);
                                                                      },
                                                                      nullptr),
                                                                  1));
    task->Signal();
    ASSERT_TRUE(running.Wait(GuardMs));
    std::thread remover([&] { task.reset(); });
    // Lets the remover reach its wait for the run (the fault shows only once it is there).
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::unique_ptr<System::IPoolWorkerTask> other(
        pool.CreateTask(new CFunctionCommand([] {}, nullptr), 1));
    added.Set();
    remover.join();
    EXPECT_TRUE(sawAdded.load());
    other.reset();
    EXPECT_EQ(pool.GetWorkerCount(), 0);
}

// A signal given while every worker is about to sleep is never lost: each of many single
// signals, spaced so that the workers go idle between them, ends in a run by a worker.
TEST(WorkerThreadsPoolTest, EverySignalWakesAWorkerEvenWhenAllAreGoingToSleep)
{
    System::CWorkerThreadsPool pool(2, 0.5f);
    CFunctionCommand command;
    std::unique_ptr<System::IPoolWorkerTask> task(pool.CreateTask(&command, 0));
    for (int i = 1; i <= 300; ++i)
    {
        task->Signal();
        ASSERT_TRUE(WaitUntil([&] { return command.runs.load() >= i; })) << "signal " << i << " was lost";
        // Now and then long enough for the workers to stop spinning and sleep.
        if (i % 10 == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_EQ(command.runs.load(), 300);
}

// Signallers, callers of RunIfSignalled and a thread that registers and removes tasks meet
// on one pool: no task runs on two threads at once, no signal is left unserved, and removal
// waits for runs in progress.
TEST(WorkerThreadsPoolTest, StressSignalsRunsAndTaskChurn)
{
    System::CWorkerThreadsPool pool(3, 0.5f);
    constexpr int TaskCount = 6;
    struct Counted
    {
        std::atomic<int> inside{0};
        std::atomic<bool> overlapped{false};
        CFunctionCommand command{[this] {
            if (++inside > 1)
                overlapped = true;
            std::this_thread::yield();
            --inside;
        }};
    };
    Counted counted[TaskCount];
    std::unique_ptr<System::IPoolWorkerTask> tasks[TaskCount];
    for (int t = 0; t < TaskCount; ++t)
        tasks[t].reset(pool.CreateTask(&counted[t].command, 0));

    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int s = 0; s < 3; ++s)
        threads.emplace_back([&, s] {
            for (int i = 0; i < 3000; ++i)
            {
                tasks[(i + s) % TaskCount]->Signal();
                if (s == 0)
                    tasks[i % TaskCount]->RunIfSignalled();
            }
        });
    std::atomic<int> churnRuns{0};
    std::thread churn([&] {
        CFunctionCommand short_([&] { ++churnRuns; });
        while (!stop.load())
        {
            std::unique_ptr<System::IWaitablePoolWorkerTask> extra(pool.CreateWaitableTask(&short_, 0));
            extra->Signal();
            extra->Wait();
        }
    });
    for (auto& thread : threads)
        thread.join();
    stop = true;
    churn.join();

    for (int t = 0; t < TaskCount; ++t)
    {
        EXPECT_TRUE(WaitUntil([&] { return !tasks[t]->RunIfSignalled() && counted[t].inside == 0; }));
        EXPECT_FALSE(counted[t].overlapped.load());
        EXPECT_GE(counted[t].command.runs.load(), 1);
    }
    EXPECT_GE(churnRuns.load(), 1);
    EXPECT_EQ(pool.GetTaskCount(), TaskCount);
}

// Workers of a time-critical pool learn the rhythm of regular signals and wait for the next
// one by their own timer: whether a signal comes in the rhythm, early, late, after a pause
// or in a new rhythm, it is served.
TEST(WorkerThreadsPoolTest, SignalsInAndOutOfARhythmAreAllServed)
{
    System::CWorkerThreadsPool pool(1, 1.0f);
    CFunctionCommand command;
    std::unique_ptr<System::IPoolWorkerTask> task(pool.CreateTask(&command, 0));
    // Gaps between signals, in microseconds: a steady 1 ms, a steady 3 ms, then out of step.
    std::vector<int> gaps(40, 1000);
    gaps.insert(gaps.end(), 20, 3000);
    for (int gap : {300, 2900, 3100, 20000, 3000, 3000, 3000, 3000, 1500, 100, 6000, 3000})
        gaps.push_back(gap);
    auto next = std::chrono::steady_clock::now();
    int signals = 0;
    for (int gap : gaps)
    {
        next += std::chrono::microseconds(gap);
        std::this_thread::sleep_until(next);
        task->Signal();
        ++signals;
        ASSERT_TRUE(WaitUntil([&] { return command.runs.load() >= signals; })) << "signal " << signals << " was lost";
    }
    EXPECT_EQ(command.runs.load(), signals);
}
