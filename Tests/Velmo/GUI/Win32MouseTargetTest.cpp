// Where the mouse's messages go: to the window that has the capture when the thread takes them,
// else to the window that was under the pointer when they came. Input that arrives while the
// thread still works through older input (a slow build, a busy machine) reaches the same
// windows as input the thread takes at once.
#include "Platform/Win32/Controls.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace Win32MouseTargetTestLocal
{
using namespace Velmo::Win32;
using namespace Velmo::Tests;

// A visible top-level window holding a "knob", which takes the mouse while its button is down
// and tracks the mouse's leaving (as a dragged control does), and an edit field beside it.
class Win32MouseTarget : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Testing::ResetInput();
        ASSERT_TRUE(RegisterSystemControlClasses());
        knobRecorder.handler = [](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT&) {
            if (message == WM_LBUTTONDOWN)
                SetCapture(hwnd);
            else if (message == WM_LBUTTONUP && GetCapture() == hwnd)
                ReleaseCapture();
            else if (message == WM_MOUSEMOVE)
            {
                TRACKMOUSEEVENT tracking{sizeof(TRACKMOUSEEVENT), TME_LEAVE, hwnd, 0};
                TrackMouseEvent(&tracking);
            }
            return false;
        };
        top = CreateRecordingWindow(&topRecorder, nullptr, WS_VISIBLE, RECT{0, 0, 400, 100});
        knob = CreateRecordingWindow(&knobRecorder, top, WS_CHILD | WS_VISIBLE, RECT{10, 10, 110, 90});
        field = CreateWindowExW(0, kEditClassName, u"", WS_CHILD | WS_VISIBLE, 200, 10, 120, 22, top, nullptr,
                                nullptr, nullptr);
        ASSERT_NE(knob, nullptr);
        ASSERT_NE(field, nullptr);
        SetFocus(top);
        PumpMessages();
    }
    void TearDown() override
    {
        if (IsWindow(top))
            DestroyWindow(top);
        PumpMessages();
        Testing::ResetInput();
    }
    static POINT Centre(HWND hwnd)
    {
        RECT rect{};
        GetWindowRect(hwnd, &rect);
        return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }
    static void MoveTo(POINT point) { Testing::MoveMouse(point.x, point.y); }
    std::u16string FieldText()
    {
        WCHAR buffer[32] = {};
        GetWindowTextW(field, buffer, 32);
        return buffer;
    }

    Recorder topRecorder;
    Recorder knobRecorder;
    Recorder padRecorder;
    HWND top = nullptr;
    HWND knob = nullptr;
    HWND field = nullptr;
};

// The knob is being dragged; the drag's end, a click on the field and two keys all come before
// the thread takes the drag's release, which ends the knob's capture. The click still reaches
// the field (which takes the keyboard and the keys), not the knob, which is told the mouse left.
TEST_F(Win32MouseTarget, AClickAfterADragReachesWhatItWasMadeOnThoughTheDragsReleaseWasNotTakenYet)
{
    const POINT knobCentre = Centre(knob);
    MoveTo(knobCentre);
    Testing::PressMouseButton(0, true);
    PumpMessages();
    ASSERT_EQ(GetCapture(), knob);

    MoveTo({knobCentre.x, knobCentre.y + 20});
    Testing::PressMouseButton(0, false);
    MoveTo(Centre(field));
    Testing::PressMouseButton(0, true);
    Testing::PressMouseButton(0, false);
    for (const int key : {'A', 'B'})
    {
        Testing::PressKey(key, true);
        Testing::PressKey(key, false);
    }
    PumpTranslating();

    EXPECT_EQ(GetFocus(), field) << "the click on the field did not reach it";
    EXPECT_EQ(FieldText(), u"ab");
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(knobRecorder.Count(WM_LBUTTONDOWN), 1);
    EXPECT_EQ(knobRecorder.Count(WM_LBUTTONUP), 1);
    EXPECT_EQ(knobRecorder.Count(WM_MOUSELEAVE), 1);
}

// A press on the knob, a drag over the field and the release all come before the thread takes
// the press: the knob takes the mouse at its press and gets the rest of the drag, so its
// capture ends and the field is left alone.
TEST_F(Win32MouseTarget, ADragThatLeavesTheKnobBeforeThePressWasTakenStillEndsOnTheKnob)
{
    MoveTo(Centre(knob));
    Testing::PressMouseButton(0, true);
    MoveTo(Centre(field));
    MoveTo({Centre(field).x + 10, Centre(field).y});
    Testing::PressMouseButton(0, false);
    PumpMessages();

    EXPECT_EQ(GetCapture(), nullptr) << "the knob never got its release";
    EXPECT_EQ(knobRecorder.Count(WM_LBUTTONUP), 1);
    EXPECT_EQ(knobRecorder.Count(WM_MOUSEMOVE), 3);
    EXPECT_NE(GetFocus(), field);
}
// A person drags the knob and clicks a pad beside it, again and again, from another thread
// while this thread runs behind (each of the knob's moves takes a while): every click reaches
// the pad, every drag ends on the knob.
TEST_F(Win32MouseTarget, DragsAndClicksFromAnotherThreadReachTheirWindowsWhileTheThreadRunsBehind)
{
    const HWND pad = CreateRecordingWindow(&padRecorder, top, WS_CHILD | WS_VISIBLE, RECT{200, 50, 300, 90});
    ASSERT_NE(pad, nullptr);
    knobRecorder.handler = [dragged = knobRecorder.handler](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                                                            LRESULT& result) {
        if (message == WM_MOUSEMOVE)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return dragged(hwnd, message, wParam, lParam, result);
    };
    constexpr int Rounds = 60;
    const POINT knobCentre = Centre(knob), padCentre = Centre(pad);
    std::atomic<bool> finished{false};
    std::thread person([&] {
        for (int i = 0; i < Rounds; ++i)
        {
            MoveTo(knobCentre);
            Testing::PressMouseButton(0, true);
            for (int step = 1; step <= 4; ++step)
                MoveTo({knobCentre.x, knobCentre.y + step * 5});
            Testing::PressMouseButton(0, false);
            MoveTo(padCentre);
            Testing::PressMouseButton(0, true);
            Testing::PressMouseButton(0, false);
        }
        finished = true;
    });
    const bool done = PumpUntil([&] { return finished.load(); });
    person.join();
    PumpMessages();

    EXPECT_TRUE(done);
    EXPECT_EQ(padRecorder.Count(WM_LBUTTONDOWN), Rounds);
    EXPECT_EQ(padRecorder.Count(WM_LBUTTONUP), Rounds);
    EXPECT_EQ(knobRecorder.Count(WM_LBUTTONDOWN), Rounds);
    EXPECT_EQ(knobRecorder.Count(WM_LBUTTONUP), Rounds);
    EXPECT_EQ(GetCapture(), nullptr);
}
} // namespace Win32MouseTargetTestLocal
