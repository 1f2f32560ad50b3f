/*
 * Checks the message side of the window system: queue order and limits, sends between threads, the
 * tie between a window and its thread, timers, and class registration. Each window reports to a
 * Recorder, whose handler may answer a message, and the tests compare what was recorded with what
 * they expect. Where a second thread is needed, CWindowThread or a plain std::thread owns the
 * window, and atomics carry handles and ids across. Only the owner may destroy a window, so
 * CWindowThread is ended by WM_CLOSE, and its recorder's handler must lead WM_DESTROY to
 * QuitOnDestroy for the loop to stop. A recorder has to outlive its windows.
 */
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using namespace Velmo::Win32;
using Velmo::Tests::PumpMessages;
using Velmo::Tests::PumpUntil;
using Velmo::Tests::WaitUntil;
using Velmo::Tests::kClassName;
using Velmo::Tests::Received;
using Velmo::Tests::Recorder;
using Velmo::Tests::RecordingProc;
using Velmo::Tests::RegisterRecordingClass;
using Velmo::Tests::CreateRecordingWindow;

namespace
{
// Pumps until WM_QUIT, waiting while the queue is empty.
void RunMessageLoop()
{
    MSG msg;
    for (;;)
    {
        // Waits only once the queue has been found empty. WM_QUIT ends the loop without being
        // dispatched, and its exit code is not used.
        if (!PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            WaitMessage();
        else if (msg.message == WM_QUIT)
            return;
        else
            DispatchMessageW(&msg);
    }
}

// A thread that owns one recording window and runs a message loop until the
// window is closed.
class CWindowThread
{
public:
    explicit CWindowThread(Recorder& recorder)
    {
        // Started in the body rather than in an initializer: thread is declared before the atomics
        // that the new thread writes, and those must exist first.
        thread = std::thread([this, &recorder] {
            threadId = GetCurrentThreadId();
            hwnd = CreateRecordingWindow(&recorder);
            // Set last, so that whoever sees ready also finds the thread id and the window handle
            // filled in.
            ready = true;
            RunMessageLoop();
        });
        WaitUntil([this] { return ready.load(); });
    }
    ~CWindowThread()
    {
        // This thread may not destroy the window itself. WM_CLOSE lets the owner do it, and the
        // WM_DESTROY that follows has to post the quit, or the join would never return.
        PostMessageW(hwnd, WM_CLOSE, 0, 0);
        thread.join();
    }

    std::thread thread;
    std::atomic<bool> ready{false};
    std::atomic<HWND> hwnd{nullptr};
    std::atomic<DWORD> threadId{0};
};

// Quits the message loop of the thread whose window is destroyed.
bool QuitOnDestroy(HWND, UINT message, WPARAM, LPARAM, LRESULT&)
{
    // WM_DESTROY runs on the thread that owns the window, so the quit reaches the right loop.
    // Returning false leaves the message to its normal handling.
    if (message == WM_DESTROY)
        PostQuitMessage(0);
    return false;
}
} // namespace

TEST(Win32WindowSystem, WindowLifecycleAndQueuedMessagesOfADestroyedWindow)
{
    Recorder recorder;
    HWND hwnd = CreateRecordingWindow(&recorder);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(IsWindow(hwnd), TRUE);
    EXPECT_EQ(GetWindowThreadProcessId(hwnd, nullptr), GetCurrentThreadId());
    EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&recorder));
    EXPECT_EQ(GetParent(hwnd), nullptr); // message-only windows have no parent

    // These stay in the queue until the window is gone. Pumping afterwards must not deliver them,
    // so the recorded sequence holds no WM_USER.
    EXPECT_TRUE(PostMessageW(hwnd, WM_USER, 1, 0));
    EXPECT_TRUE(PostMessageW(hwnd, WM_USER, 2, 0));
    EXPECT_TRUE(DestroyWindow(hwnd));
    EXPECT_EQ(IsWindow(hwnd), FALSE);
    PumpMessages();

    EXPECT_EQ(recorder.Sequence(), (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
    // Clears the code left by earlier calls, so that the value read below comes from this post.
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(hwnd, WM_USER, 3, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
    EXPECT_EQ(SendMessageW(hwnd, WM_USER, 4, 0), 0);
    EXPECT_FALSE(DestroyWindow(hwnd));
}

TEST(Win32WindowSystem, PostedMessagesComeInOrderWithFiltersThenQuit)
{
    Recorder recorder;
    HWND hwnd = CreateRecordingWindow(&recorder);
    ASSERT_TRUE(PostMessageW(hwnd, WM_USER + 1, 10, 0));
    ASSERT_TRUE(PostMessageW(hwnd, WM_USER + 2, 20, 0));
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), WM_USER + 3, 30, 0));
    // The quit is requested before anything has been read, yet it has to come out last.
    PostQuitMessage(7);

    MSG msg;
    // A range filter takes the later message first and leaves the rest.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 20u);
    // Thread messages only.
    ASSERT_TRUE(PeekMessageW(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_NOREMOVE));
    EXPECT_EQ(msg.message, WM_USER + 3);

    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, hwnd);
    EXPECT_EQ(msg.wParam, 10u);
    DispatchMessageW(&msg);
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.hwnd, nullptr);
    EXPECT_EQ(DispatchMessageW(&msg), 0); // thread messages reach no window
    // WM_QUIT only once the posted messages are gone.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, WM_QUIT);
    EXPECT_EQ(msg.wParam, 7u);
    // WM_QUIT is delivered once and then used up.
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));

    EXPECT_EQ(recorder.Count(WM_USER + 1), 1);
    // This message was taken from the queue but never dispatched, so the window did not see it.
    EXPECT_EQ(recorder.Count(WM_USER + 2), 0);
    DestroyWindow(hwnd);
}

TEST(Win32WindowSystem, SendMessageRunsOnTheWindowThreadAndReturnsItsResult)
{
    Recorder recorder;
    recorder.handler = [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        if (message != WM_USER)
            return QuitOnDestroy(hwnd, message, wParam, lParam, result);
        result = static_cast<LRESULT>(wParam * 2);
        return true;
    };
    // Declared after the recorder and so destroyed before it: the thread is joined while the
    // recorder still exists.
    CWindowThread window(recorder);

    EXPECT_EQ(SendMessageW(window.hwnd, WM_USER, 21, 0), 42);
    ASSERT_EQ(recorder.Count(WM_USER), 1);
    {
        // The window's thread is still running and may add messages, so reading the list needs the
        // lock.
        std::lock_guard<std::mutex> lock(recorder.mutex);
        EXPECT_EQ(recorder.messages.back().threadId, window.threadId.load());
    }
    // On the window's own thread the procedure is entered directly.
    Recorder local;
    local.handler = [](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
        result = static_cast<LRESULT>(wParam + 1);
        return message == WM_USER;
    };
    HWND own = CreateRecordingWindow(&local);
    // Nothing pumps here, so the answer 1 + 1 = 2 can only come from a direct call.
    EXPECT_EQ(SendMessageW(own, WM_USER, 1, 0), 2);
    DestroyWindow(own);
}

TEST(Win32WindowSystem, TwoThreadsSendingToEachOtherDoNotDeadlock)
{
    // Each thread sends to the other's window many times while the other does
    // the same; a thread waiting in SendMessageW serves what it is sent.
    constexpr int kRounds = 300;
    std::atomic<HWND> windows[2] = {nullptr, nullptr};
    std::atomic<int> created{0};
    std::atomic<int> finished{0};
    std::atomic<int> nested{0};
    std::atomic<int> failures{0};
    Recorder recorders[2];

    auto body = [&](int self) {
        const int other = 1 - self;
        recorders[self].handler = [&, other](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
            if (message == WM_USER)
            {
                result = static_cast<LRESULT>(wParam + 1);
                return true;
            }
            if (message == WM_USER + 1)
            {
                // Nested: answer by asking the sender, which is blocked in SendMessageW.
                result = SendMessageW(windows[other], WM_USER, wParam, 0) + 1;
                ++nested;
                return true;
            }
            return false;
        };
        windows[self] = CreateRecordingWindow(&recorders[self]);
        ++created;
        // Both handles must be known before the first send.
        WaitUntil([&] { return created.load() == 2; });
        for (int i = 0; i < kRounds; ++i)
        {
            const UINT message = (i % 3 == 0) ? WM_USER + 1 : WM_USER;
            // Round 4 sends WM_USER and expects 4 + 1 = 5; round 3 sends the nested message and
            // expects 3 + 2 = 5.
            const LRESULT expected = static_cast<LRESULT>(i) + (message == WM_USER ? 1 : 2);
            if (SendMessageW(windows[other], message, static_cast<WPARAM>(i), 0) != expected)
                ++failures;
        }
        ++finished;
        // A thread that is done has to go on serving its window until the other is done too, or
        // the other's remaining sends would find nobody to answer.
        PumpUntil([&] { return finished.load() == 2; });
    };
    std::thread a(body, 0);
    std::thread b(body, 1);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
    // Rounds 0, 3, 6 and so on are nested. Rounding up gives (300 + 2) / 3 = 100 for each thread,
    // 200 together.
    EXPECT_EQ(nested.load(), 2 * ((kRounds + 2) / 3));
    EXPECT_EQ(IsWindow(windows[0]), FALSE); // destroyed when their threads ended
    EXPECT_EQ(IsWindow(windows[1]), FALSE);
}

TEST(Win32WindowSystem, OtherThreadsMayNotDestroyOrSubclassAWindow)
{
    Recorder recorder;
    recorder.handler = QuitOnDestroy;
    CWindowThread window(recorder);

    SetLastError(0);
    EXPECT_FALSE(DestroyWindow(window.hwnd));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // 0 reports the failure, and the check after it shows that the old procedure is still in
    // place.
    EXPECT_EQ(SetWindowLongPtrW(window.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW)), 0);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetWindowLongPtrW(window.hwnd, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&RecordingProc));
    // User data is open to every thread.
    EXPECT_EQ(SetWindowLongPtrW(window.hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&recorder)),
              reinterpret_cast<LONG_PTR>(&recorder));
    EXPECT_EQ(IsWindow(window.hwnd), TRUE);
}

TEST(Win32WindowSystem, EndingThreadDestroysItsWindowsAndAnswersWaitingSenders)
{
    Recorder recorder;
    std::atomic<HWND> hwnd{nullptr};
    std::atomic<DWORD> threadId{0};
    std::thread owner([&] {
        threadId = GetCurrentThreadId();
        hwnd = CreateRecordingWindow(&recorder);
        // Ends without pumping once a message was sent to it.
        WaitUntil([&] { return Testing::GetSentMessageCount(threadId) > 0; });
    });
    WaitUntil([&] { return hwnd.load() != nullptr; });
    const LRESULT result = SendMessageW(hwnd, WM_USER, 1, 0);
    owner.join();

    // The sender is released with 0, although the window procedure never saw the message.
    EXPECT_EQ(result, 0);
    EXPECT_EQ(IsWindow(hwnd), FALSE);
    EXPECT_EQ(recorder.Count(WM_USER), 0);
    ASSERT_EQ(recorder.Count(WM_DESTROY), 1);
    // The last recorded message carries the owner's id: the window was taken down on its own
    // thread, not on the sender's.
    EXPECT_EQ(recorder.messages.back().threadId, threadId.load());
    SetLastError(0);
    EXPECT_FALSE(PostThreadMessageW(threadId, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_THREAD_ID);
}

TEST(Win32WindowSystem, FullQueueRefusesPostsAndDestroyingTheWindowEmptiesIt)
{
    Recorder recorder;
    HWND hwnd = CreateRecordingWindow(&recorder);
    // Starts from an empty queue, so that the whole quota is free for the loop.
    PumpMessages();
    for (int i = 0; i < kPostedMessageQuota; ++i)
        ASSERT_TRUE(PostMessageW(hwnd, WM_USER, static_cast<WPARAM>(i), 0));
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(hwnd, WM_USER, 0, 0));
    EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_QUOTA);
    // The refused post has left no trace in the count.
    EXPECT_EQ(Testing::GetPostedMessageCount(GetCurrentThreadId()), kPostedMessageQuota);
    DestroyWindow(hwnd);
    EXPECT_EQ(Testing::GetPostedMessageCount(GetCurrentThreadId()), 0);
}

namespace
{
// A timer procedure receives no pointer of the caller's, so the count has to be global.
std::atomic<int> g_timerProcCalls{0};
void CountingTimerProc(HWND, UINT, UINT_PTR, DWORD)
{
    ++g_timerProcCalls;
}
} // namespace

TEST(Win32WindowSystem, TimersFollowTheVirtualClock)
{
    // From here on time moves only through AdvanceVirtualClock, so the exact limits can be tested
    // without waiting.
    Testing::SetVirtualClock(true);
    Recorder recorder;
    HWND hwnd = CreateRecordingWindow(&recorder);
    ASSERT_NE(SetTimer(hwnd, 7, 100, nullptr), 0u);
    PumpMessages();
    // At 99 of 100 milliseconds nothing is due; the next one makes the timer fire.
    Testing::AdvanceVirtualClock(99);
    PumpMessages();
    EXPECT_EQ(recorder.Count(WM_TIMER), 0);
    Testing::AdvanceVirtualClock(1);
    PumpMessages();
    ASSERT_EQ(recorder.Count(WM_TIMER), 1);
    EXPECT_EQ(recorder.messages.back().wParam, 7u);
    // A late timer ticks once, not once per missed period.
    Testing::AdvanceVirtualClock(350);
    PumpMessages();
    EXPECT_EQ(recorder.Count(WM_TIMER), 2);
    EXPECT_TRUE(KillTimer(hwnd, 7));
    EXPECT_FALSE(KillTimer(hwnd, 7));
    Testing::AdvanceVirtualClock(500);
    PumpMessages();
    EXPECT_EQ(recorder.Count(WM_TIMER), 2);

    // A timer procedure is called instead of the window procedure; a thread
    // timer gets an id of its own.
    g_timerProcCalls = 0;
    SetTimer(hwnd, 8, 50, &CountingTimerProc);
    // Without a window the id passed in does not matter. The returned one is needed to stop the
    // timer.
    const UINT_PTR threadTimer = SetTimer(nullptr, 0, 50, &CountingTimerProc);
    EXPECT_NE(threadTimer, 0u);
    Testing::AdvanceVirtualClock(50);
    PumpMessages();
    // One call from each timer. The WM_TIMER count stays at 2, because the window procedure is
    // passed over.
    EXPECT_EQ(g_timerProcCalls.load(), 2);
    EXPECT_EQ(recorder.Count(WM_TIMER), 2);
    // No window takes this timer along, so it has to be stopped by hand.
    EXPECT_TRUE(KillTimer(nullptr, threadTimer));
    // Timers go with their window.
    DestroyWindow(hwnd);
    Testing::AdvanceVirtualClock(50);
    PumpMessages();
    EXPECT_EQ(g_timerProcCalls.load(), 2);

    // A thread waiting in WaitMessage wakes when the clock moves.
    std::atomic<bool> ticked{false};
    std::atomic<bool> timerSet{false};
    std::thread waiter([&] {
        Recorder own;
        own.handler = [&](HWND window, UINT message, WPARAM, LPARAM, LRESULT&) {
            if (message == WM_TIMER)
            {
                ticked = true;
                DestroyWindow(window);
                PostQuitMessage(0);
            }
            return false;
        };
        HWND timerWindow = CreateRecordingWindow(&own);
        SetTimer(timerWindow, 1, 1000, nullptr);
        // Set only after SetTimer. If the clock moved before the timer existed, the timer would
        // fall due later and the thread would wait for good.
        timerSet = true;
        RunMessageLoop();
    });
    WaitUntil([&] { return timerSet.load(); });
    Testing::AdvanceVirtualClock(1000);
    waiter.join();
    EXPECT_TRUE(ticked);

    // A timer that fell due before WaitMessage is called ends the wait at once.
    HWND late = CreateRecordingWindow(&recorder);
    SetTimer(late, 9, 100, nullptr);
    Testing::AdvanceVirtualClock(100);
    // Nobody moves the clock any more at this point, so a wait that looked only for new events
    // would never end.
    EXPECT_TRUE(WaitMessage());
    MSG msg{};
    EXPECT_TRUE(PeekMessageW(&msg, late, WM_TIMER, WM_TIMER, PM_REMOVE));
    DestroyWindow(late);
    // The clock is shared by all tests, so it goes back to real time.
    Testing::SetVirtualClock(false);
}

TEST(Win32WindowSystem, ClassRegistrationAndCreationFailures)
{
    // Makes sure that the class exists, whichever test runs first.
    RegisterRecordingClass();
    WNDCLASSEXW duplicate{};
    duplicate.cbSize = sizeof(duplicate);
    duplicate.lpfnWndProc = &RecordingProc;
    duplicate.lpszClassName = u"velmotestrecordingwindow"; // names ignore case
    SetLastError(0);
    EXPECT_EQ(RegisterClassExW(&duplicate), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);

    EXPECT_EQ(CreateWindowExW(0, u"NoSuchClass", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);

    Recorder recorder;
    HWND hwnd = CreateRecordingWindow(&recorder);
    // The class cannot go while hwnd still uses it.
    EXPECT_FALSE(UnregisterClassW(kClassName, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);

    // Refusals in WM_NCCREATE and WM_CREATE leave no window behind.
    for (UINT refused : {WM_NCCREATE, WM_CREATE})
    {
        Recorder refusing;
        refusing.handler = [refused](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
            // WM_NCCREATE refuses with FALSE and WM_CREATE with -1. For other messages the handler
            // returns false, and the value set here does not count.
            result = message == WM_NCCREATE ? FALSE : -1;
            return message == refused;
        };
        EXPECT_EQ(CreateRecordingWindow(&refusing), nullptr);
        // Both refusals still end with exactly one WM_NCDESTROY, so cleanup done in that message
        // also runs for a window that never came to be.
        EXPECT_EQ(refusing.Count(WM_NCDESTROY), 1);
    }

    // Owned windows of the same thread go before their owner.
    Recorder ownedRecorder;
    // Without WS_CHILD, hwnd becomes the owner, and GetParent answers the owner for such a window.
    HWND owned = CreateRecordingWindow(&ownedRecorder, hwnd, WS_DISABLED);
    ASSERT_NE(owned, nullptr);
    EXPECT_EQ(GetParent(owned), hwnd);
    DestroyWindow(hwnd);
    EXPECT_EQ(IsWindow(owned), FALSE);
    EXPECT_EQ(ownedRecorder.Count(WM_DESTROY), 1);
}
