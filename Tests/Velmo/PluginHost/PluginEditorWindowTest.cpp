// The hosted plug-in editor window around a fake editor, headless: its client area follows
// the editor's size at the window's DPI, it idles the editor on its timer, closes the editor
// with its native window, keeps its shown state across a new editor and forwards keys to the
// skin widget that owns it.
#include <gtest/gtest.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "FakePluginEditor.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Velmo/Audio/DSP/FilterProductInfo.h"
#include "Velmo/Audio/PluginHost/PluginEditorWindow.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/WidgetAdapter.h"
#include "Velmo/GUI/Win32TestHelpers.h"

namespace Velmo::Tests
{
namespace
{
using namespace Velmo::Win32;
using Audio::PluginHost::CPluginEditorWindow;

Core::C2DSize ClientSize(HWND window)
{
    RECT rect{};
    GetClientRect(window, &rect);
    return Core::C2DSize(rect.right - rect.left, rect.bottom - rect.top);
}

class CEventFunction : public Core::TIArgCommand<const GUI::IEvent&>
{
public:
    explicit CEventFunction(std::function<void(const GUI::IEvent&)> function) : function(std::move(function)) {}
    void Execute(const GUI::IEvent& event) override { function(event); }
    std::function<void(const GUI::IEvent&)> function;
};

// Keeps the calling thread on a CPU until it has run `cpuMs` there.
void SpinOnCpu(int cpuMs)
{
    const auto cpuNs = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<long long>(now.tv_sec) * 1000000000 + now.tv_nsec;
    };
    const long long until = cpuNs() + cpuMs * 1000000LL;
    while (cpuNs() < until)
    {
    }
}

// Puts the calling thread on `cpu` alone, at the lowest priority; false when not allowed.
bool StarveThisThread(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    sched_param param{};
    return sched_setaffinity(0, sizeof(set), &set) == 0 && sched_setscheduler(0, SCHED_IDLE, &param) == 0;
}

class PluginEditorWindow : public ::testing::Test
{
protected:
    void SetUp() override { Testing::SetVirtualClock(true); }
    void TearDown() override
    {
        PumpMessages();
        Testing::SetVirtualClock(false);
        Testing::ResetDpiAwareness();
        Testing::SetSystemDpi(96);
    }
    // Runs `ticks` idle periods of the window's timer.
    void RunIdlePeriods(int ticks)
    {
        for (int i = 0; i < ticks; ++i)
        {
            Testing::AdvanceVirtualClock(CPluginEditorWindow::IdlePeriodMs);
            PumpMessages();
        }
    }

    Audio::DSP::CFilterProductInfo product{"Tests", "Fake Gain"};
    CFakePluginEditor editor;
};

TEST_F(PluginEditorWindow, FollowsTheEditorIdlesItAndClosesItWithTheWindow)
{
    CPluginEditorWindow window(nullptr);
    window.SetTitlePrefix("IN1 Slot 1: ");
    std::string titleWhileOpening;
    editor.onOpen = [&](HWND) { titleWhileOpening = window.GetTitle(); };
    ASSERT_TRUE(window.AttachEditor(&editor, &product, nullptr, false));
    const HWND first = window.GetNativeHandle();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(editor.Take(), "open");
    EXPECT_EQ(editor.parent, first);
    EXPECT_EQ(titleWhileOpening, "Loading...");
    EXPECT_STREQ(window.GetTitle(), "IN1 Slot 1: Fake Gain");
    EXPECT_EQ(ClientSize(first), Core::C2DSize(640, 480));
    // Not resizable by the user.
    EXPECT_EQ(GetWindowLongPtrW(first, GWL_STYLE) & WS_THICKFRAME, 0);

    editor.Resize(800, 600);
    EXPECT_EQ(ClientSize(first), Core::C2DSize(800, 600));
    RunIdlePeriods(3);
    EXPECT_EQ(editor.idles, 3);

    // The close box: the editor closes with the native window, and the idle calls stop.
    SendMessageW(first, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(window.GetNativeHandle(), nullptr);
    EXPECT_EQ(editor.Take(), "close");
    RunIdlePeriods(2);
    EXPECT_EQ(editor.idles, 3);

    // Showing it again closes the editor once more (no window) and reopens it in a new one;
    // without product information the title names a plug-in.
    ASSERT_TRUE(window.AttachEditor(&editor, nullptr, nullptr, false));
    EXPECT_EQ(editor.Take(), "close,open");
    EXPECT_STREQ(window.GetTitle(), "IN1 Slot 1: Plug-In");
    RunIdlePeriods(1);
    EXPECT_EQ(editor.idles, 4);

    // A null editor detaches the current one and leaves no native window.
    EXPECT_FALSE(window.AttachEditor(nullptr, &product, nullptr, false));
    EXPECT_EQ(editor.Take(), "close");
    EXPECT_EQ(window.GetNativeHandle(), nullptr);
    editor.Resize(300, 300); // no listener is left on the editor
}

TEST_F(PluginEditorWindow, ANewEditorReplacesTheOldWindowAndGetsBackItsShownState)
{
    for (const bool shown : {true, false})
    {
        CFakePluginEditor second;
        CPluginEditorWindow window(nullptr);
        ASSERT_TRUE(window.AttachEditor(&editor, &product, nullptr, false));
        window.Show(shown);
        PumpMessages();
        const HWND old = window.GetNativeHandle();
        EXPECT_EQ(IsWindowVisible(old) != 0, shown);
        editor.Take();

        bool visibleWhileOpening = true;
        std::string firstLogWhileOpening;
        second.onOpen = [&](HWND handle) {
            visibleWhileOpening = IsWindowVisible(handle) != 0;
            firstLogWhileOpening = editor.Take();
        };
        ASSERT_TRUE(window.AttachEditor(&second, &product, nullptr, false));
        EXPECT_FALSE(IsWindow(old));
        EXPECT_EQ(firstLogWhileOpening, "close"); // the old editor is closed before the new one opens
        EXPECT_FALSE(visibleWhileOpening);
        PumpMessages();
        EXPECT_EQ(IsWindowVisible(window.GetNativeHandle()) != 0, shown);
        EXPECT_EQ(window.IsShown(), shown);
        editor.Resize(100, 100); // the old editor is no longer followed
        EXPECT_EQ(ClientSize(window.GetNativeHandle()), Core::C2DSize(640, 480));
    }
}

TEST_F(PluginEditorWindow, AnEditorThatFailsToOpenLeavesAnEmptyWindow)
{
    editor.opens = false;
    CPluginEditorWindow window(nullptr);
    EXPECT_TRUE(window.AttachEditor(&editor, &product, nullptr, false));
    ASSERT_NE(window.GetNativeHandle(), nullptr);
    EXPECT_NE(ClientSize(window.GetNativeHandle()), Core::C2DSize(640, 480));
    EXPECT_EQ(window.GetEditor(), &editor);
}

TEST_F(PluginEditorWindow, AnEditorThatHangsInIdleOrDestroysItsWindowIsClosedAndTheWindowStays)
{
    struct Log : Core::IMessageLog
    {
        void LogMessage(int, const char* text, unsigned) override { lines += std::string(text) + "\n"; }
        std::string lines;
    } log;
    CoreUtilities::SetDiagnosticLog(&log);
    struct Case
    {
        const char* name;
        DWORD idleTakesMs; // on the layer's clock, the first idle call
        bool destroysItsWindow;
        const char* logged; // empty: the editor keeps running
    };
    const Case cases[] = {
        {"slow idle at the limit", CPluginEditorWindow::IdleHangLimitMs, false, ""},
        // Well past the limit: a busy machine that kept the test thread waiting during the call
        // lowers what counts of it.
        {"hung idle", 2 * CPluginEditorWindow::IdleHangLimitMs, false, "Editor of Fake Gain hung in its idle call: closed"},
        {"window destroyed", 0, true, "Editor of Fake Gain destroyed its window: closed"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CFakePluginEditor fake;
        fake.onIdle = [&] {
            if (fake.idles == 1)
                Testing::AdvanceVirtualClock(c.idleTakesMs);
        };
        log.lines.clear();
        CPluginEditorWindow window(nullptr);
        ASSERT_TRUE(window.AttachEditor(&fake, &product, nullptr, false));
        const HWND handle = window.GetNativeHandle();
        EXPECT_EQ(fake.Take(), "open");
        if (c.destroysItsWindow)
        {
            // What the presenter posts when the editor's own native window goes.
            PostMessageW(handle, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, 0), 0x1234);
            PumpMessages();
        }
        RunIdlePeriods(1);
        const int idlesAfterFirst = fake.idles;
        RunIdlePeriods(3);
        // The host's window survives either way.
        EXPECT_TRUE(IsWindow(handle));
        EXPECT_EQ(window.GetNativeHandle(), handle);
        EXPECT_EQ(log.lines, std::string(c.logged) + (*c.logged ? "\n" : ""));
        if (*c.logged)
        {
            // Closed once, let go: no more idle calls, no size followed, no close with the window.
            EXPECT_EQ(fake.Take(), "close");
            EXPECT_EQ(window.GetEditor(), nullptr);
            EXPECT_EQ(fake.idles, idlesAfterFirst);
            fake.Resize(100, 100);
            EXPECT_EQ(ClientSize(handle), Core::C2DSize(640, 480));
            window.Destroy();
            EXPECT_EQ(fake.Take(), "");
        }
        else
        {
            EXPECT_EQ(window.GetEditor(), &fake);
            EXPECT_EQ(fake.idles, idlesAfterFirst + 3);
            EXPECT_EQ(fake.Take(), "");
        }
    }
    CoreUtilities::SetDiagnosticLog(nullptr);
}

TEST(PluginEditorWindowIdleTime, CountsWhatTheMachineGaveTheCallAndSleepOnlyWhenNotOverloaded)
{
    using Times = CPluginEditorWindow::SThreadTimes;
    constexpr uint64_t ms = 1000000;
    struct Case
    {
        const char* name;
        unsigned wallMs;
        uint64_t onCpuMs, waitedMs; // during the call
        unsigned counted;
    };
    const Case cases[] = {
        {"ran and slept on a quiet machine", 2500, 400, 5, 2495},
        {"starved of the CPU", 3000, 50, 2950, 50},
        {"spun on an overloaded machine", 5000, 2500, 2500, 2500},
        {"slept on an overloaded machine", 3000, 100, 600, 100},
        // Waited less than it ran: not evidently overloaded, so the sleep counts.
        {"slept on a busy machine", 2800, 1500, 300, 2500},
        // One wake-up's wait after a long sleep is no sign of overload.
        {"slept long on an overloaded machine", 2500, 2, 40, 2460},
    };
    const Times before{7 * ms, 11 * ms, true};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Times after{before.onCpuNs + c.onCpuMs * ms, before.waitedNs + c.waitedMs * ms, true};
        EXPECT_EQ(CPluginEditorWindow::CountedIdleMs(c.wallMs, before, after), c.counted);
        // Without the statistics, or with figures that went back, the wall time counts.
        EXPECT_EQ(CPluginEditorWindow::CountedIdleMs(c.wallMs, before, Times{}), c.wallMs);
        EXPECT_EQ(CPluginEditorWindow::CountedIdleMs(c.wallMs, after, before), c.wallMs);
    }
}

// On the machine's real clocks, with a short limit. Each case idles on a GUI thread of its
// own: the starved one is pinned with a busy thread to one CPU at the lowest priority, which
// an unprivileged thread cannot undo.
TEST_F(PluginEditorWindow, AnIdleCallIsJudgedByTheTimeTheMachineGaveIt)
{
    Testing::SetVirtualClock(false);
    constexpr int limitMs = 200;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    int cpu = 0;
    while (!CPU_ISSET(cpu, &allowed))
        ++cpu;
    struct Case
    {
        const char* name;
        std::function<void()> idle;
        bool starved;
        bool closed;
    };
    const Case cases[] = {
        {"sleeps past the limit", [] { std::this_thread::sleep_for(std::chrono::milliseconds(3 * limitMs)); }, false, true},
        {"spins past the limit", [] { SpinOnCpu(3 * limitMs / 2); }, false, true},
        {"starved of the CPU", [] { SpinOnCpu(5); }, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::atomic<bool> busyRuns{false}, stopBusy{false};
        std::thread busy;
        if (c.starved)
        {
            busy = std::thread([&] {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                sched_setaffinity(0, sizeof(one), &one);
                busyRuns = true;
                while (!stopBusy)
                {
                }
            });
            while (!busyRuns)
                std::this_thread::yield();
        }
        bool starvable = true, closed = false;
        std::chrono::steady_clock::duration took{};
        std::thread gui([&] {
            CFakePluginEditor fake;
            fake.onIdle = [&] {
                const auto start = std::chrono::steady_clock::now();
                c.idle();
                took = std::chrono::steady_clock::now() - start;
            };
            CPluginEditorWindow window(nullptr, limitMs);
            if (!window.AttachEditor(&fake, &product, nullptr, false))
                return;
            if (c.starved)
                starvable = StarveThisThread(cpu);
            if (starvable)
                window.OnIdleTimer();
            stopBusy = true; // only the idle call is starved
            closed = window.GetEditor() == nullptr;
        });
        gui.join();
        stopBusy = true;
        if (busy.joinable())
            busy.join();
        if (!starvable)
            GTEST_SKIP() << "this thread may not be pinned to a CPU at the lowest priority";
        // A starved call shows something only when the starving stretched it past the limit on
        // the wall clock (a machine may still give the pinned thread its few milliseconds).
        if (c.starved && took <= std::chrono::milliseconds(limitMs))
        {
            std::printf("note: the starved call took only %lld ms, not past the limit: not judged\n",
                        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
            continue;
        }
        // Each call took longer than the limit on the wall clock.
        ASSERT_GT(took, std::chrono::milliseconds(limitMs));
        EXPECT_EQ(closed, c.closed);
    }
}

TEST_F(PluginEditorWindow, SizesInDevicePixelsAtTheWindowsDpiAndHandlesDpiChangesOnce)
{
    SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    Testing::SetSystemDpi(144);
    CPluginEditorWindow window(nullptr);
    ASSERT_TRUE(window.AttachEditor(&editor, &product, nullptr, false));
    const HWND handle = window.GetNativeHandle();
    EXPECT_EQ(GetDpiForWindow(handle), 144u);
    EXPECT_EQ(ClientSize(handle), Core::C2DSize(640, 480));

    // A DPI change that arrives while one is handled neither moves nor resizes the window
    // again: the nested one is sent from inside the first one's move.
    RECT first{100, 120, 900, 700};
    RECT nested{300, 320, 400, 420};
    bool sentNested = false;
    CEventFunction onMove([&](const GUI::IEvent& event) {
        if (event.GetNativeEvent()->GetMessage() == WM_MOVE && !sentNested)
        {
            sentNested = true;
            SendMessageW(handle, WM_DPICHANGED, MAKEWPARAM(192, 192), reinterpret_cast<LPARAM>(&nested));
        }
    });
    window.GetNativeEventEvent().AddListener(onMove);
    SendMessageW(handle, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&first));
    window.GetNativeEventEvent().RemoveListener(onMove);
    EXPECT_TRUE(sentNested);
    RECT placed{};
    GetWindowRect(handle, &placed);
    EXPECT_EQ(placed.left, 100);
    EXPECT_EQ(placed.top, 120);
    EXPECT_EQ(ClientSize(handle), Core::C2DSize(640, 480));

    // Automatic scaling: the window is made DPI-unaware; the thread's context comes back.
    ASSERT_TRUE(window.AttachEditor(&editor, &product, nullptr, true));
    EXPECT_TRUE(AreDpiAwarenessContextsEqual(GetWindowDpiAwarenessContext(window.GetNativeHandle()),
                                             DPI_AWARENESS_CONTEXT_UNAWARE));
    EXPECT_TRUE(
        AreDpiAwarenessContextsEqual(GetThreadDpiAwarenessContext(), DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
    EXPECT_EQ(GetDpiForWindow(window.GetNativeHandle()), 96u);
    EXPECT_EQ(ClientSize(window.GetNativeHandle()), Core::C2DSize(640, 480));
}

TEST_F(PluginEditorWindow, KeysReachTheOwnerWidgetAndABouncedKeyIsForwardedOnceMore)
{
    Recorder owner;
    const HWND ownerWindow = CreateRecordingWindow(&owner, nullptr, WS_POPUP, RECT{0, 0, 200, 100});
    auto* ownerWidget = new GUI::CWidgetAdapter(ownerWindow); // deletes itself with its window
    CPluginEditorWindow window(nullptr);
    window.OpenEditor(&editor, &product, ownerWidget, false);
    const HWND handle = window.GetNativeHandle();
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(GetWindow(handle, GW_OWNER), ownerWindow);

    // The owner sends every key press back to the editor window.
    owner.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
        if (message != WM_KEYDOWN)
            return false;
        SendMessageW(handle, WM_KEYDOWN, wParam, lParam);
        result = 0;
        return true;
    };
    SendMessageW(handle, WM_KEYDOWN, 'A', 1);
    EXPECT_EQ(owner.Count(WM_KEYDOWN), 2);
    SendMessageW(handle, WM_KEYUP, 'A', 1);
    EXPECT_EQ(owner.Count(WM_KEYUP), 1);
    owner.handler = nullptr;
    window.AttachEditor(nullptr, nullptr, nullptr, false);
    DestroyWindow(ownerWindow);
}

} // namespace
} // namespace Velmo::Tests
