#include "Velmo/GUI/MainThreadInvoker.h"
#include "Velmo/System/ProcessingBlockScope.h"
#include "Velmo/GUI/Win32ThreadInvoker.h"

#include "Support/FunctionCommand.h"
#include "Platform/Win32/Win32Testing.h"
#include "Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace MainThreadInvokerTestLocal
{

using namespace Velmo;
using namespace Velmo::Win32;
using Velmo::GUI::CMainThreadInvoker;
using Velmo::GUI::CWin32ThreadInvoker;
using Velmo::Tests::CFunctionCommand;
using Velmo::Tests::PumpMessages;
using Velmo::Tests::PumpUntil;
using Velmo::Tests::WaitUntil;

namespace
{
// Records the threads that commands ran on.
struct RunLog
{
    std::mutex mutex;
    std::vector<DWORD> threads;

    CFunctionCommand* NewCommand(std::atomic<int>* destroyed = nullptr)
    {
        return new CFunctionCommand([this] { Add(); }, destroyed);
    }
    void Add()
    {
        std::lock_guard<std::mutex> lock(mutex);
        threads.push_back(GetCurrentThreadId());
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return threads.size();
    }
    bool AllOn(DWORD threadId)
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (DWORD t : threads)
            if (t != threadId)
                return false;
        return true;
    }
};

// A thread that pumps its messages until told to stop; work can be handed
// to it to run there.
class CPumpingThread
{
public:
    CPumpingThread()
    {
        thread = std::thread([this] {
            threadId = GetCurrentThreadId();
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // makes the queue
            ready = true;
            PumpUntil([this] { return stop.load(); });
        });
        WaitUntil([this] { return ready.load(); });
    }
    ~CPumpingThread()
    {
        stop = true;
        thread.join();
    }

    std::thread thread;
    std::atomic<bool> ready{false};
    std::atomic<bool> stop{false};
    std::atomic<DWORD> threadId{0};
};
} // namespace

TEST(MainThreadInvoker, WithoutWindowInvocationsFailAndOwnedCommandsAreDestroyed)
{
    CMainThreadInvoker invoker;
    EXPECT_FALSE(invoker.HasWindow());
    EXPECT_FALSE(invoker.IsInvokerThread());
    for (bool wait : {true, false})
    {
        std::atomic<int> destroyed{0};
        auto* owned = new CFunctionCommand({}, &destroyed);
        EXPECT_FALSE(wait ? invoker.InvokeAndWait(owned, 1) : invoker.InvokeAsync(owned, 1));
        EXPECT_EQ(destroyed.load(), 1);

        CFunctionCommand lent({}, &destroyed);
        EXPECT_FALSE(wait ? invoker.InvokeAndWait(&lent, 0) : invoker.InvokeAsync(&lent, 0));
        EXPECT_EQ(lent.runs.load(), 0);
        EXPECT_EQ(destroyed.load(), 1);
    }
    EXPECT_TRUE(invoker.InvokeAsync(nullptr, 1) == false);
}

TEST(MainThreadInvoker, AttachedOnThisThreadRunsWaitedCommandsAtOnce)
{
    CMainThreadInvoker invoker;
    invoker.AttachToCurrentThread();
    ASSERT_TRUE(invoker.HasWindow());
    const HWND window = invoker.GetWindow();
    invoker.AttachToCurrentThread(); // same thread: the same window stays
    EXPECT_EQ(invoker.GetWindow(), window);
    EXPECT_TRUE(invoker.IsInvokerThread());

    std::atomic<int> destroyed{0};
    int nestedRuns = 0;
    // A running command may invoke again on the same invoker.
    auto* outer = new CFunctionCommand(
        [&] {
            CFunctionCommand inner([&] { ++nestedRuns; });
            EXPECT_TRUE(invoker.InvokeAndWait(&inner, 0));
        },
        &destroyed);
    EXPECT_TRUE(invoker.InvokeAndWait(outer, 1));
    EXPECT_EQ(nestedRuns, 1);
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(PumpMessages(), 0);
}

TEST(MainThreadInvoker, ProcessingBlockNeverWaitsForTheWindowThread)
{
    CMainThreadInvoker invoker;
    invoker.AttachToCurrentThread();
    std::atomic<int> destroyed{0};
    int runs = 0;
    {
        const Audio::Plugin::CProcessingBlockScope block;
        EXPECT_FALSE(invoker.InvokeAndWait(new CFunctionCommand([&] { ++runs; }, &destroyed), 1));
        CFunctionCommand lent([&] { ++runs; });
        EXPECT_FALSE(invoker.InvokeAndWait(&lent, 0));
        // Posting stays allowed.
        EXPECT_TRUE(invoker.InvokeAsync(new CFunctionCommand([&] { ++runs; }), 1));
    }
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(PumpMessages(), 1);
    EXPECT_EQ(runs, 1);
}

TEST(MainThreadInvoker, CommandsFromOtherThreadsRunOnTheBoundThread)
{
    CMainThreadInvoker invoker;
    invoker.AttachToCurrentThread();
    RunLog log;
    std::atomic<int> destroyed{0};
    std::atomic<int> waitedDone{0};
    constexpr int kThreads = 4;
    constexpr int kPerThread = 25;

    std::vector<std::thread> senders;
    for (int t = 0; t < kThreads; ++t)
    {
        senders.emplace_back([&] {
            EXPECT_FALSE(invoker.IsInvokerThread());
            for (int i = 0; i < kPerThread; ++i)
            {
                EXPECT_TRUE(invoker.InvokeAsync(log.NewCommand(&destroyed), 1));
                CFunctionCommand waited([&] { log.Add(); });
                EXPECT_TRUE(invoker.InvokeAndWait(&waited, 0));
                // InvokeAndWait returns only after its command ran.
                EXPECT_EQ(waited.runs.load(), 1);
            }
            ++waitedDone;
        });
    }
    EXPECT_TRUE(PumpUntil([&] { return waitedDone.load() == kThreads && log.Count() == 2u * kThreads * kPerThread; }));
    for (auto& sender : senders)
        sender.join();
    EXPECT_TRUE(log.AllOn(GetCurrentThreadId()));
    EXPECT_EQ(destroyed.load(), kThreads * kPerThread);
}

TEST(MainThreadInvoker, AttachFromSecondThreadRunsPendingCommandsThereAndMovesDelivery)
{
    auto invoker = std::make_unique<CMainThreadInvoker>();
    invoker->AttachToCurrentThread();
    const HWND firstWindow = invoker->GetWindow();
    RunLog log;
    std::atomic<int> destroyed{0};
    // Posted but not pumped here: still pending when the invoker moves.
    ASSERT_TRUE(invoker->InvokeAsync(log.NewCommand(&destroyed), 1));
    ASSERT_TRUE(invoker->InvokeAsync(log.NewCommand(&destroyed), 1));

    std::atomic<DWORD> secondId{0};
    std::atomic<bool> attached{false};
    std::atomic<bool> stop{false};
    std::thread second([&] {
        secondId = GetCurrentThreadId();
        invoker->AttachToCurrentThread();
        attached = true;
        PumpUntil([&] { return stop.load(); });
    });
    ASSERT_TRUE(WaitUntil([&] { return attached.load(); }));

    // The old binding's commands ran during the attach, on the second thread.
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_TRUE(log.AllOn(secondId));
    EXPECT_EQ(destroyed.load(), 2);
    EXPECT_FALSE(invoker->IsInvokerThread());
    ASSERT_TRUE(invoker->HasWindow());
    const HWND secondWindow = invoker->GetWindow();
    EXPECT_NE(secondWindow, firstWindow);
    EXPECT_EQ(GetWindowThreadProcessId(secondWindow, nullptr), secondId.load());

    // Later invocations are delivered to the second thread.
    CFunctionCommand waited([&] { log.Add(); });
    EXPECT_TRUE(invoker->InvokeAndWait(&waited, 0));
    EXPECT_TRUE(invoker->InvokeAsync(log.NewCommand(&destroyed), 1));
    EXPECT_TRUE(WaitUntil([&] { return log.Count() == 4u; }));
    EXPECT_TRUE(log.AllOn(secondId));

    // The first window could only be closed by its own thread: its stale
    // messages reach nothing, and it goes once this thread pumps.
    PumpMessages();
    EXPECT_EQ(IsWindow(firstWindow), FALSE);
    EXPECT_EQ(log.Count(), 4u);

    // Destroyed here, the invoker lets the second thread close its window.
    invoker.reset();
    EXPECT_TRUE(WaitUntil([&] { return IsWindow(secondWindow) == FALSE; }));
    stop = true;
    second.join();
    EXPECT_EQ(destroyed.load(), 3);
}

TEST(MainThreadInvoker, DetachRunsPendingCommandsAndDropLeavesLateMessagesIdle)
{
    CMainThreadInvoker invoker;
    invoker.AttachToCurrentThread();
    const HWND window = invoker.GetWindow();
    RunLog log;
    std::atomic<int> destroyed{0};
    ASSERT_TRUE(invoker.InvokeAsync(log.NewCommand(&destroyed), 1));
    ASSERT_TRUE(invoker.InvokeAsync(log.NewCommand(&destroyed), 1));
    // Unbinding runs both pending commands now, whatever their posting order.
    invoker.DetachWindow();
    EXPECT_EQ(log.Count(), 2u);
    EXPECT_EQ(destroyed.load(), 2);
    EXPECT_FALSE(invoker.InvokeAsync(log.NewCommand(&destroyed), 1));
    EXPECT_EQ(destroyed.load(), 3);

    // A message that arrives after DropPending finds nothing to run.
    invoker.AttachWindow(window);
    ASSERT_TRUE(invoker.InvokeAsync(log.NewCommand(&destroyed), 1));
    invoker.DropPending();
    EXPECT_EQ(destroyed.load(), 4);
    EXPECT_EQ(PumpMessages(), 3); // two messages of the detached round, one of the dropped
    EXPECT_EQ(log.Count(), 2u);
}

TEST(MainThreadInvoker, DestroyingTheInvokerDropsQueuedCommandsUnrun)
{
    RunLog log;
    std::atomic<int> destroyed{0};
    CFunctionCommand lent([&] { log.Add(); });
    {
        CMainThreadInvoker invoker;
        invoker.AttachToCurrentThread();
        ASSERT_TRUE(invoker.InvokeAsync(log.NewCommand(&destroyed), 1));
        ASSERT_TRUE(invoker.InvokeAsync(&lent, 0));
    }
    EXPECT_EQ(destroyed.load(), 1);
    EXPECT_EQ(PumpMessages(), 0); // the window went with its queued messages
    EXPECT_EQ(log.Count(), 0u);
    EXPECT_EQ(lent.runs.load(), 0);
}

TEST(MainThreadInvoker, FullQueueFailsTheInvocationAndDestroysTheCommand)
{
    CMainThreadInvoker invoker;
    invoker.AttachToCurrentThread();
    const HWND window = invoker.GetWindow();
    for (int i = 0; i < kPostedMessageQuota; ++i)
        ASSERT_TRUE(PostMessageW(window, WM_USER, 0, 0));
    std::atomic<int> destroyed{0};
    RunLog log;
    EXPECT_FALSE(invoker.InvokeAsync(log.NewCommand(&destroyed), 1));
    EXPECT_EQ(destroyed.load(), 1);
    PumpMessages();
    // Nothing of the failed invocation was left pending.
    invoker.DetachWindow();
    EXPECT_EQ(log.Count(), 0u);
}

TEST(MainThreadInvoker, WaitedCommandIsNotLeftPendingWhenTheWindowThreadEnds)
{
    // The bound thread ends without ever taking the sent message: the wait
    // fails and the lent command stays with the caller, never run later.
    CMainThreadInvoker invoker;
    std::atomic<bool> attached{false};
    std::thread owner([&] {
        invoker.AttachToCurrentThread();
        attached = true;
        const DWORD self = GetCurrentThreadId();
        WaitUntil([&] { return Velmo::Win32::Testing::GetSentMessageCount(self) > 0; });
    });
    ASSERT_TRUE(WaitUntil([&] { return attached.load(); }));
    std::atomic<int> destroyed{0};
    CFunctionCommand lent({}, &destroyed);
    EXPECT_FALSE(invoker.InvokeAndWait(&lent, 0));
    owner.join();
    invoker.DetachWindow(); // would run anything still pending
    EXPECT_EQ(lent.runs.load(), 0);
    EXPECT_EQ(destroyed.load(), 0);
    // The window went with its thread.
    EXPECT_FALSE(invoker.InvokeAsync(new CFunctionCommand({}, &destroyed), 1));
    EXPECT_EQ(destroyed.load(), 1);
}

TEST(Win32ThreadInvoker, HiddenWindowFollowsItsParent)
{
    WNDCLASSEXW parentClass{};
    parentClass.cbSize = sizeof(parentClass);
    parentClass.lpfnWndProc = &DefWindowProcW;
    parentClass.lpszClassName = u"VelmoTestInvokerParent";
    RegisterClassExW(&parentClass);
    HWND parent = CreateWindowExW(0, u"VelmoTestInvokerParent", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                                  nullptr);
    ASSERT_NE(parent, nullptr);

    CWin32ThreadInvoker invoker(parent);
    ASSERT_TRUE(invoker.HasWindow());
    const HWND hidden = invoker.GetWindow();
    EXPECT_EQ(GetParent(hidden), parent);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrW(hidden, GWL_STYLE)), WS_DISABLED);
    invoker.SetParentWindow(parent); // no re-parenting
    EXPECT_EQ(invoker.GetWindow(), hidden);

    RunLog log;
    CFunctionCommand waited([&] { log.Add(); });
    EXPECT_TRUE(invoker.InvokeAndWait(&waited, 0));
    EXPECT_EQ(log.Count(), 1u);

    // The hidden window goes with its owner; invocations then fail.
    DestroyWindow(parent);
    EXPECT_EQ(IsWindow(hidden), FALSE);
    std::atomic<int> destroyed{0};
    EXPECT_FALSE(invoker.InvokeAsync(new CFunctionCommand({}, &destroyed), 1));
    EXPECT_EQ(destroyed.load(), 1);
    invoker.SetParentWindow(nullptr);
    EXPECT_FALSE(invoker.HasWindow());
}

TEST(MainThreadInvoker, DetachRunsPendingCommandsInPostingOrder)
{
    CMainThreadInvoker invoker;
    invoker.AttachToCurrentThread();
    std::vector<int> order;
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(invoker.InvokeAsync(new CFunctionCommand([&order, i] { order.push_back(i); }), 1));
    invoker.DetachWindow();
    ASSERT_EQ(order.size(), 20u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(order[i], i);
    PumpMessages();
}

TEST(MainThreadInvoker, MessageRunsItsHolderOnlyUnderItsOwnSequenceNumber)
{
    CMainThreadInvoker invoker;
    invoker.AttachToCurrentThread();
    RunLog log;
    ASSERT_TRUE(invoker.InvokeAsync(log.NewCommand(), 1));
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, invoker.GetWindow(), 0, 0, PM_REMOVE));
    auto* holder = reinterpret_cast<GUI::CPendingCommand*>(msg.wParam);
    // A stale message naming the same address under another number runs nothing.
    const LPARAM stale = GUI::CWin32ThreadInvokerBase::MessageParameter(holder->serial + 1);
    EXPECT_TRUE(invoker.ExecutePosted(holder, stale));
    EXPECT_EQ(log.Count(), 0u);
    // A message of another sender (wrong tag) is not the invoker's.
    EXPECT_FALSE(invoker.ExecutePosted(holder, msg.lParam ^ 1));
    DispatchMessageW(&msg);
    EXPECT_EQ(log.Count(), 1u);
    // Once run, the same message runs nothing again.
    DispatchMessageW(&msg);
    EXPECT_EQ(log.Count(), 1u);
}

TEST(MainThreadInvoker, WaitedInvocationFailsAfterTheTimeOutWhenTheWindowThreadHangs)
{
    CMainThreadInvoker invoker;
    std::atomic<bool> attached{false};
    std::atomic<bool> release{false};
    std::thread owner([&] {
        invoker.AttachToCurrentThread();
        attached = true;
        // Hung: takes no message until released.
        WaitUntil([&] { return release.load(); });
        PumpMessages();
        invoker.DropPending();
    });
    ASSERT_TRUE(WaitUntil([&] { return attached.load(); }));
    invoker.SetSendTimeout(50);
    RunLog log;
    std::atomic<int> destroyed{0};
    EXPECT_FALSE(invoker.InvokeAndWait(log.NewCommand(&destroyed), 1));
    EXPECT_EQ(destroyed.load(), 1);
    auto* lent = log.NewCommand();
    EXPECT_FALSE(invoker.InvokeAndWait(lent, 0));
    delete lent;
    release = true;
    owner.join();
    // The withdrawn commands never run, not even when the thread wakes up.
    EXPECT_EQ(log.Count(), 0u);
}

// Threads that wait on each other's invokers while commands cross both ways:
// a command run on the GUI thread waits on the worker that sent it, which
// serves it while it waits itself.
TEST(MainThreadInvoker, CrossThreadWaitsServeEachOtherUnderStress)
{
    CMainThreadInvoker gui;
    gui.AttachToCurrentThread();
    constexpr int kWorkers = 3;
    constexpr int kRounds = 40;
    std::atomic<int> ran{0};
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
    {
        workers.emplace_back([&] {
            CMainThreadInvoker own;
            own.AttachToCurrentThread();
            for (int round = 0; round < kRounds; ++round)
            {
                auto back = [&] { ran.fetch_add(1); };
                auto* there = new CFunctionCommand([&own, &ran, back] {
                    ran.fetch_add(1);
                    // Runs on the GUI thread and waits for the worker, which is waiting too.
                    EXPECT_TRUE(own.InvokeAndWait(new CFunctionCommand(back), 1));
                });
                EXPECT_TRUE(gui.InvokeAndWait(there, 1));
                gui.InvokeAsync(new CFunctionCommand([&ran] { ran.fetch_add(1); }), 1);
            }
            finished.fetch_add(1);
        });
    }
    EXPECT_TRUE(PumpUntil([&] { return finished.load() == kWorkers; }));
    for (auto& worker : workers)
        worker.join();
    PumpMessages();
    EXPECT_EQ(ran.load(), kWorkers * kRounds * 3);
}

} // namespace MainThreadInvokerTestLocal
