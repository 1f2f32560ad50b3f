#include "Support/FunctionCommand.h"
#include "Support/ManualThreadInvoker.h"
#include "Velmo/System/Event.h"
#include "Velmo/System/MessageLoop.h"
#include "Velmo/System/MessageLoopThread.h"
#include "Velmo/System/MutexThreadInvoker.h"
#include "Velmo/System/PreciseCPUWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Velmo;
using Velmo::Tests::CFunctionCommand;
using Velmo::Tests::CManualThreadInvoker;

namespace
{

constexpr int GuardMs = 10000;

// Runs `body` on another thread; a deadlock ends the program instead of
// hanging the test run.
void RunGuarded(std::function<void()> body)
{
    auto done = std::async(std::launch::async, std::move(body));
    if (done.wait_for(std::chrono::milliseconds(GuardMs)) != std::future_status::ready)
    {
        std::fprintf(stderr, "deadlock: the guarded body did not finish\n");
        std::_Exit(1);
    }
    done.get();
}

// Records the order in which commands ran.
struct CTrace
{
    void Add(const std::string& step)
    {
        std::lock_guard<std::mutex> guard(mutex);
        steps.push_back(step);
    }
    std::vector<std::string> Get()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return steps;
    }
    std::mutex mutex;
    std::vector<std::string> steps;
};

} // namespace

TEST(MessageLoopTest, AsyncFromLoopCommandRunsAfterItAndSyncRunsNested)
{
    System::CMessageLoopThread loop;
    CTrace trace;
    auto outer = [&] {
        trace.Add("outer begin");
        loop.InvokeAsync(new CFunctionCommand([&] { trace.Add("async"); }), 1);
        loop.InvokeAndWait(new CFunctionCommand([&] { trace.Add("nested sync"); }), 1);
        trace.Add("outer end");
    };
    EXPECT_TRUE(loop.InvokeAndWait(new CFunctionCommand(outer), 1));
    // A synchronous round trip runs after everything queued before it.
    EXPECT_TRUE(loop.InvokeAndWait(new CFunctionCommand([&] { trace.Add("after"); }), 1));
    EXPECT_EQ(trace.Get(), (std::vector<std::string>{"outer begin", "nested sync", "outer end", "async", "after"}));
}

TEST(MessageLoopTest, QueuedCommandsRunInOrderOnTheLoopThread)
{
    System::CMessageLoopThread loop;
    std::vector<int> order;
    std::atomic<bool> allOnLoop{true};
    for (int i = 0; i < 50; ++i)
    {
        loop.InvokeAsync(new CFunctionCommand([&, i] {
                             order.push_back(i);
                             if (!loop.IsInvokerThread())
                                 allOnLoop = false;
                         }),
                         1);
    }
    loop.InvokeAndWait(new CFunctionCommand(), 1);
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_TRUE(allOnLoop);
    EXPECT_FALSE(loop.IsInvokerThread());
}

// Every invoker destroys an owned command once it ran, on every path, and
// never a lent one.
TEST(MessageLoopTest, OwnedCommandsAreDestroyedAfterTheyRanOnEveryPath)
{
    System::CMessageLoopThread loop;
    System::CMutexThreadInvoker mutexInvoker;
    struct Path
    {
        const char* name;
        std::function<void(Core::ICommand*, int)> invoke;
    };
    const Path paths[] = {
        {"loop async", [&](Core::ICommand* c, int o) { loop.InvokeAsync(c, o); loop.InvokeAndWait(new CFunctionCommand(), 1); }},
        {"loop sync from another thread", [&](Core::ICommand* c, int o) { loop.InvokeAndWait(c, o); }},
        {"loop sync on the loop thread",
         [&](Core::ICommand* c, int o) {
             loop.InvokeAndWait(new CFunctionCommand([&, c, o] { loop.InvokeAndWait(c, o); }), 1);
         }},
        {"mutex sync", [&](Core::ICommand* c, int o) { mutexInvoker.InvokeAndWait(c, o); }},
        {"mutex async", [&](Core::ICommand* c, int o) { mutexInvoker.InvokeAsync(c, o); }},
    };
    for (const Path& path : paths)
    {
        for (int ownership : {0, 1})
        {
            SCOPED_TRACE(std::string(path.name) + " ownership " + std::to_string(ownership));
            std::atomic<int> destroyed{0};
            std::atomic<int> destroyedWhenRun{-1};
            auto* command = new CFunctionCommand([&] { destroyedWhenRun = destroyed.load(); }, &destroyed);
            path.invoke(command, ownership);
            EXPECT_EQ(destroyedWhenRun.load(), 0);
            EXPECT_EQ(destroyed.load(), ownership);
            if (ownership == 0)
            {
                EXPECT_EQ(command->runs.load(), 1);
                delete command;
            }
        }
    }
}

TEST(MessageLoopTest, InvokeAndWaitOnALoopThatDoesNotRunFailsAtOnce)
{
    System::CMessageLoop loop; // never started
    std::atomic<int> destroyed{0};
    auto* command = new CFunctionCommand({}, &destroyed);
    RunGuarded([&] { EXPECT_FALSE(loop.InvokeAndWait(command, 1)); });
    EXPECT_EQ(destroyed.load(), 1);

    loop.Start(-1);
    EXPECT_TRUE(loop.InvokeAndWait(new CFunctionCommand(), 1));
    loop.Stop();
    EXPECT_FALSE(loop.IsActive());
    CFunctionCommand lent;
    RunGuarded([&] { EXPECT_FALSE(loop.InvokeAndWait(&lent, 0)); });
    EXPECT_EQ(lent.runs.load(), 0);
}

// A caller blocked in InvokeAndWait when the loop stops is released with
// false; its command never runs.
TEST(MessageLoopTest, StoppingReleasesWaitingSynchronousCallers)
{
    System::CMessageLoop loop;
    loop.Start(-1);
    System::CEvent gate(false);
    loop.InvokeAsync(new CFunctionCommand([&] {
                         gate.Wait(GuardMs);
                         loop.Stop(); // from the loop thread: returns at once
                     }),
                     1);
    std::atomic<int> destroyed{0};
    auto* blocked = new CFunctionCommand({}, &destroyed);
    std::atomic<int> result{-1};
    std::thread caller([&] { result = loop.InvokeAndWait(blocked, 1) ? 1 : 0; });
    // Whether the caller queued before or after the stop, it must be released.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    gate.Set();
    RunGuarded([&] { caller.join(); });
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(MessageLoopTest, StopFromALoopCommandKeepsQueuedAsyncCommandsForTheNextStart)
{
    System::CMessageLoop loop;
    loop.Start(-1);
    CFunctionCommand later;
    System::CEvent stopped(false);
    loop.InvokeAsync(new CFunctionCommand([&] {
                         loop.Stop();
                         EXPECT_TRUE(loop.IsInvokerThread());
                         loop.InvokeAsync(&later, 0);
                         stopped.Set();
                     }),
                     1);
    ASSERT_TRUE(stopped.Wait(GuardMs));
    while (loop.IsActive())
        std::this_thread::yield();
    EXPECT_EQ(later.runs.load(), 0);
    EXPECT_TRUE(loop.Start(-1));
    EXPECT_TRUE(loop.Start(-1)); // already running: nothing more
    EXPECT_TRUE(loop.InvokeAndWait(new CFunctionCommand(), 1));
    EXPECT_EQ(later.runs.load(), 1);
}

TEST(MessageLoopTest, DestructionDropsQueuedCommandsUnrun)
{
    std::atomic<int> destroyed{0};
    CFunctionCommand* dropped = nullptr;
    {
        System::CMessageLoop loop; // not started: nothing runs
        dropped = new CFunctionCommand({}, &destroyed);
        loop.InvokeAsync(dropped, 1);
    }
    EXPECT_EQ(destroyed.load(), 1);
}

// Two loop threads that invoke each other synchronously: each one, while
// waiting, serves the synchronous requests addressed to itself.
TEST(MessageLoopTest, LoopsInvokingEachOtherSynchronouslyDoNotDeadlock)
{
    System::CMessageLoopThread first;
    System::CMessageLoopThread second;
    std::atomic<int> innermost{0};

    // Nested: first -> second -> first -> second.
    RunGuarded([&] {
        EXPECT_TRUE(first.InvokeAndWait(new CFunctionCommand([&] {
            second.InvokeAndWait(new CFunctionCommand([&] {
                first.InvokeAndWait(new CFunctionCommand([&] {
                    EXPECT_TRUE(first.IsInvokerThread());
                    second.InvokeAndWait(new CFunctionCommand([&] { ++innermost; }), 1);
                }), 1);
            }), 1);
        }), 1));
    });
    EXPECT_EQ(innermost.load(), 1);

    // Crossing: both loop threads invoke the other at the same time, many times.
    std::atomic<int> ran{0};
    RunGuarded([&] {
        for (int round = 0; round < 200; ++round)
        {
            first.InvokeAsync(new CFunctionCommand([&] {
                second.InvokeAndWait(new CFunctionCommand([&] { ++ran; }), 1);
            }), 1);
            second.InvokeAsync(new CFunctionCommand([&] {
                first.InvokeAndWait(new CFunctionCommand([&] { ++ran; }), 1);
            }), 1);
        }
        // A synchronous round trip could overtake the queued commands (it is
        // served while a loop waits), so wait for the count itself.
        while (ran.load() < 400)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    EXPECT_EQ(ran.load(), 400);
}

// The test helper follows the same rule: the thread that pumps a manual
// invoker serves its synchronous requests while it waits for a loop.
TEST(MessageLoopTest, WaitingOwnerOfAManualInvokerServesItsRequests)
{
    System::CMessageLoopThread loop;
    std::atomic<bool> ranOnOwner{false};
    RunGuarded([&] {
        // Made on the guarded thread, which thus owns and pumps it.
        CManualThreadInvoker manual;
        EXPECT_TRUE(loop.InvokeAndWait(new CFunctionCommand([&] {
            EXPECT_TRUE(manual.InvokeAndWait(new CFunctionCommand([&] { ranOnOwner = manual.IsInvokerThread(); }), 1));
        }), 1));
    });
    EXPECT_TRUE(ranOnOwner.load());
}

TEST(MessageLoopTest, MutexInvokerNeverOverlapsCommandsAndAllowsReentry)
{
    System::CMutexThreadInvoker invoker;
    EXPECT_TRUE(invoker.IsInvokerThread());
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    CFunctionCommand nested([&] {});
    CFunctionCommand command([&] {
        if (++inside > 1)
            overlapped = true;
        invoker.InvokeAndWait(&nested, 0); // same thread: the lock is recursive
        --inside;
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
                invoker.InvokeAsync(&command, 0);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(overlapped.load());
    EXPECT_EQ(command.runs.load(), 2000);
    EXPECT_EQ(nested.runs.load(), 2000);
}

// ---- timers of the loop

namespace
{
// Waits (bounded) until `condition` holds, polling through the loop so that
// the check itself is ordered with the loop's commands.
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

TEST(MessageLoopTest, TimersFireOnTheLoopThreadUntilRemoved)
{
    System::CMessageLoopThread loop;
    std::atomic<bool> allOnLoop{true};
    CFunctionCommand fast([&] { allOnLoop = allOnLoop && loop.IsInvokerThread(); });
    CFunctionCommand slow([&] { allOnLoop = allOnLoop && loop.IsInvokerThread(); });
    loop.AddTimer(10, &fast);
    loop.AddTimer(25.0, &slow);
    EXPECT_TRUE(WaitUntil([&] { return fast.runs >= 4 && slow.runs >= 2; }));
    loop.RemoveTimer(&fast, false);
    loop.RemoveTimer(&slow, false);
    const int fastRuns = fast.runs;
    const int slowRuns = slow.runs;
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    EXPECT_EQ(fast.runs.load(), fastRuns);
    EXPECT_EQ(slow.runs.load(), slowRuns);
    EXPECT_TRUE(allOnLoop.load());
}

// Periods that would spin the loop are raised to 1 ms: consecutive runs start
// at least a millisecond apart.
TEST(MessageLoopTest, PeriodsOfZeroOrLessAreRaisedToOneMillisecond)
{
    System::CMessageLoopThread loop;
    for (double period : {0.0, -5.0, std::nan("")})
    {
        SCOPED_TRACE(period);
        std::vector<int64_t> starts;
        CFunctionCommand command([&] { starts.push_back(System::CPreciseCPUWatch::ReadCounter()); });
        loop.AddTimer(period, &command);
        EXPECT_TRUE(WaitUntil([&] { return command.runs >= 6; }));
        loop.RemoveTimer(&command, false);
        // On average: a run that started late (a slow, instrumented build) may shorten the gap to
        // the next one, while a loop that spins would run them microseconds apart.
        ASSERT_GE(starts.size(), 6u);
        EXPECT_GE((starts.back() - starts.front()) / int64_t(starts.size() - 1),
                  System::CPreciseCPUWatch::CounterFrequency / 1000 * 9 / 10);
    }
}

TEST(MessageLoopTest, SlowTimerCommandNeverRunsTwiceAtOnceAndDoesNotCatchUp)
{
    System::CMessageLoopThread loop;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    CFunctionCommand slow([&] {
        if (++inside > 1)
            overlapped = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(6));
        --inside;
    });
    loop.AddTimer(1, &slow);
    EXPECT_TRUE(WaitUntil([&] { return slow.runs >= 5; }));
    // Other work still gets its turn between the timer's runs.
    EXPECT_TRUE(loop.InvokeAndWait(new CFunctionCommand(), 1));
    loop.RemoveTimer(&slow, false);
    EXPECT_FALSE(overlapped.load());
}

TEST(MessageLoopTest, RemoveTimerFromAnotherThreadReturnsOnlyAfterTheRunningCommand)
{
    System::CMessageLoopThread loop;
    System::CEvent entered(false);
    System::CEvent gate(false);
    std::atomic<bool> finished{false};
    CFunctionCommand command([&] {
        entered.Set();
        gate.Wait(GuardMs);
        finished = true;
    });
    loop.AddTimer(1, &command);
    ASSERT_TRUE(entered.Wait(GuardMs));
    std::atomic<bool> removed{false};
    std::atomic<bool> finishedWhenRemoved{false};
    std::thread remover([&] {
        loop.RemoveTimer(&command, false);
        finishedWhenRemoved = finished.load();
        removed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(removed.load());
    gate.Set();
    remover.join();
    EXPECT_TRUE(finishedWhenRemoved.load());
    const int runs = command.runs;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(command.runs.load(), runs);
}

TEST(MessageLoopTest, TimerCommandMayRemoveAndDestroyItself)
{
    System::CMessageLoopThread loop;
    std::atomic<int> destroyed{0};
    CFunctionCommand* self = nullptr;
    self = new CFunctionCommand([&] { loop.RemoveTimer(self, true); }, &destroyed);
    CFunctionCommand other;
    loop.AddTimer(1, self);
    loop.AddTimer(1, &other);
    EXPECT_TRUE(WaitUntil([&] { return other.runs >= 5; }));
    loop.RemoveTimer(&other, false);
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(MessageLoopTest, RemoveTimerDestroysTheCommandOnlyWhenAsked)
{
    System::CMessageLoopThread loop;
    std::atomic<int> destroyed{0};
    loop.RemoveTimer(new CFunctionCommand({}, &destroyed), true); // never had a timer
    EXPECT_EQ(destroyed.load(), 1);
    CFunctionCommand kept({}, &destroyed);
    loop.RemoveTimer(&kept, false);
    loop.AddTimer(5, &kept);
    loop.RemoveTimer(&kept, false);
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(MessageLoopTest, TimerSerializerOfTheLoopTicksOnTheLoopThread)
{
    System::CMessageLoopThread loop;
    std::atomic<bool> onLoop{true};
    CFunctionCommand command([&] { onLoop = onLoop && loop.IsInvokerThread(); });
    // The serializer is used on its provider's thread.
    loop.InvokeAndWait(new CFunctionCommand([&] { loop.GetTimerSerializer().AddTimer(10, &command); }), 1);
    EXPECT_TRUE(WaitUntil([&] { return command.runs >= 3; }));
    loop.InvokeAndWait(new CFunctionCommand([&] { loop.GetTimerSerializer().RemoveTimer(&command, false); }), 1);
    EXPECT_TRUE(onLoop.load());
}
