/*
 * Runs the timer provider against a message-only window under a virtual clock, so periods pass on
 * request instead of in real time. Timers may be added before the window exists: WM_CREATE starts
 * them through StartTimers, and WM_TIMER comes back through OnTimer with the command's address as
 * the id. Advancing the clock is not enough, since the timer messages run their commands only when
 * pumped.
 */
#include "Velmo/GUI/GUIWin32TimerProvider.h"

#include "Platform/Win32/Win32Testing.h"
#include "Support/FunctionCommand.h"
#include "Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace Velmo::Win32;
using Velmo::GUI::TGUIWin32TimerProvider;
using Velmo::Tests::CFunctionCommand;
using Velmo::Tests::PumpMessages;

namespace
{
// A native object in miniature: its window procedure starts the timers on
// WM_CREATE and hands WM_TIMER to the provider.
class CFakeNativeObject
{
public:
    HWND GetNativeHandle() const { return handle; }

    void Create()
    {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &Procedure;
        windowClass.lpszClassName = u"VelmoTestTimerOwner";
        // Later calls in the same process fail because the class already exists; the result is
        // ignored as the first registration still serves.
        RegisterClassExW(&windowClass);
        CreateWindowExW(0, u"VelmoTestTimerOwner", u"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, this);
    }
    void Destroy() { DestroyWindow(handle); }

    HWND handle = nullptr;
    TGUIWin32TimerProvider<CFakeNativeObject> timers{this};

private:
    static LRESULT Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        // WM_NCCREATE comes before WM_CREATE, so the object is bound and its handle set by the
        // time the timers start.
        if (message == WM_NCCREATE)
        {
            auto* self = static_cast<CFakeNativeObject*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
            SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
            self->handle = hwnd;
        }
        // Null for messages that arrive before WM_NCCREATE, hence the checks on self.
        auto* self = reinterpret_cast<CFakeNativeObject*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        if (self && message == WM_CREATE)
            self->timers.StartTimers();
        if (self && message == WM_TIMER)
            self->timers.OnTimer(wParam);
        // The last message a window gets; a null handle also tells TearDown that nothing is left
        // to destroy.
        if (self && message == WM_NCDESTROY)
            self->handle = nullptr;
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
};

class GUIWin32TimerProvider : public ::testing::Test
{
protected:
    void SetUp() override { Testing::SetVirtualClock(true); }
    void TearDown() override
    {
        if (object.handle)
            object.Destroy();
        PumpMessages();
        Testing::SetVirtualClock(false);
    }

    // Moves the clock on and runs what became due.
    static void Advance(DWORD milliseconds)
    {
        Testing::AdvanceVirtualClock(milliseconds);
        PumpMessages();
    }

    CFakeNativeObject object;
};
} // namespace

TEST_F(GUIWin32TimerProvider, TimerAddedBeforeTheWindowStartsOnCreation)
{
    CFunctionCommand tick;
    object.timers.AddTimer(100, &tick);
    Advance(100);
    EXPECT_EQ(tick.runs.load(), 0);
    object.Create();
    // The period counts from the window's creation, not from AddTimer: the 100 ms that passed
    // earlier are ignored, so 99 is too soon and 1 more fires.
    Advance(99);
    EXPECT_EQ(tick.runs.load(), 0);
    Advance(1);
    EXPECT_EQ(tick.runs.load(), 1);
    // The command is on the stack, so it must be removed without being destroyed.
    object.timers.RemoveTimer(&tick, false);
    Advance(100);
    EXPECT_EQ(tick.runs.load(), 1);
}

TEST_F(GUIWin32TimerProvider, SecondAddRetimesTheRunningTimerButRecreationUsesTheFirstPeriod)
{
    object.Create();
    CFunctionCommand tick;
    object.timers.AddTimer(100, &tick);
    // The same command is not added twice but retimed: nothing runs at 100, and one run comes at
    // 300.
    object.timers.AddTimer(300, &tick);
    Advance(100);
    EXPECT_EQ(tick.runs.load(), 0);
    Advance(200);
    EXPECT_EQ(tick.runs.load(), 1);

    // Destroying the window keeps the registration, so the new window starts the timer again, with
    // the period of 100.
    object.Destroy();
    object.Create();
    Advance(100);
    EXPECT_EQ(tick.runs.load(), 2);
    object.timers.RemoveTimer(&tick, false);
}

TEST_F(GUIWin32TimerProvider, RemoveWithDestroyDestroysWithoutWindowAndUnknownIdsAreRefused)
{
    std::atomic<int> destroyed{0};
    auto* command = new CFunctionCommand({}, &destroyed);
    object.timers.AddTimer(50, command);
    // No window exists here; OnTimer finds the command by its id and runs it at once.
    EXPECT_TRUE(object.timers.OnTimer(reinterpret_cast<UINT_PTR>(command)));
    EXPECT_EQ(command->runs.load(), 1);
    object.timers.RemoveTimer(command, true);
    EXPECT_EQ(destroyed.load(), 1);

    CFunctionCommand other;
    // An id must match a registered command before it is used as one. Zero and the address of a
    // live but unregistered command are both refused.
    EXPECT_FALSE(object.timers.OnTimer(0));
    EXPECT_FALSE(object.timers.OnTimer(reinterpret_cast<UINT_PTR>(&other)));
    EXPECT_EQ(other.runs.load(), 0);
}
