// The film-strip knob driven through the light-widget adapter with injected input and the
// virtual clock: one capture per gesture, fine drag, reset, wheel bursts, keys and the
// fine-edit dialog answered by the test.
#include "Velmo/GUIWidgets/GUIImageParamKnob.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/GUI/LightWidgetAdapter.h"

#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32Testing.h"

#include "FilmStrip.h"
#include "WidgetHost.h"

#include <gtest/gtest.h>

#include <string>

using namespace Velmo;
using namespace Velmo::Win32;
using Core::C2DPoint;
using Core::C2DSize;
using DataModel::GUIWidgets::CGUIImageParamKnob;
using GUI::Testing::CCounter;

namespace
{
// The knob's top left corner in the host, and the middle of its 40 x 40 frame in knob coordinates.
// The 100 pixels above it leave room for the upward drags.
constexpr int kKnobX = 20, kKnobY = 100, kCentre = 20;

// Each test starts with a param of range 0 to 1 at 0.2 with a default of 0.5, so values and
// positions coincide and a reset is visible. The two counters listen to the param itself, so they
// see captures from the mouse, the wheel, the keys and the dialog alike.
class ImageParamKnob : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Win32::Testing::SetVirtualClock(true);
        param.GetInfo().SetMax(1);
        param.GetInfo().SetDefault(0.5);
        // The starting value is set before the counters are attached, so it cannot affect them.
        param.SetValue(0.2);
        param.GetCaptureBeginEvent().AddListener(begins);
        param.GetCaptureEndEvent().AddListener(ends);
        host = std::make_unique<Tests::CWidgetHost>(300, 300);
        // A failed assertion here skips the test body, but TearDown still runs, with the knob
        // still null.
        ASSERT_TRUE(host->created);
        // The knob takes its timers from the host's adapter, so the host is created first and
        // destroyed last.
        knob = std::make_unique<CGUIImageParamKnob>(&param, &host->adapter.GetTimerProvider());
        knob->GetKnobGraphics().SetImage(1, Tests::MakeFilmStrip(40, 40, 2), 1);
        knob->GetKnobGraphics().SizeToImages();
        ASSERT_EQ(knob->GetSize(), C2DSize(40, 40));
        host->Add(*knob, kKnobX, kKnobY);
        originX = host->originX;
        originY = host->originY;
    }
    void TearDown() override
    {
        // The order matters: the knob leaves the widget tree before it is destroyed, and it is
        // destroyed before the host whose timer provider it was given.
        if (host != nullptr)
            host->root.RemoveAllChildren();
        knob.reset();
        host.reset();
        // The answerer is global and some tests install lambdas that refer to their own locals,
        // which are gone by now.
        Win32::Testing::SetModalAnswerer(nullptr);
        Win32::Testing::SetVirtualClock(false);
        // The counters are destroyed before the param, being declared after it, so they are
        // detached here.
        param.GetCaptureBeginEvent().RemoveListener(begins);
        param.GetCaptureEndEvent().RemoveListener(ends);
    }

    // Knob coordinates.
    void MoveTo(int x, int y) { host->MoveTo(kKnobX + x, kKnobY + y); }
    void Button(int button, bool down) { host->Button(button, down); }
    void Key(int key, bool down) { host->Key(key, down); }
    void Tap(int key)
    {
        Key(key, true);
        Key(key, false);
    }
    void Wheel(int notches)
    {
        // One wheel notch is 120 units in Windows.
        Win32::Testing::TurnMouseWheel(120 * notches);
        Tests::PumpMessages();
    }
    void Advance(int ms)
    {
        // Moving the clock is followed by a pump so that timers that have come due are handled
        // before the caller checks anything.
        Win32::Testing::AdvanceVirtualClock(ms);
        Tests::PumpMessages();
    }
    // Focus the knob without changing anything: a click with a reset-free press at its centre.
    void Focus()
    {
        MoveTo(kCentre, kCentre);
        Button(0, true);
        Button(0, false);
        Advance(1000); // past the double-click time
        // The click made a capture of its own. Clearing both counts lets a test count from zero.
        begins.count = ends.count = 0;
    }
    // The skin's order: frames count, then the images, then the size.
    void Strip(int frames)
    {
        knob->GetKnobGraphics().SetFramesCount(frames);
        // The bitmap needs at least one frame, but the count above is passed on unchanged, so 0
        // and negative counts do reach the knob.
        knob->GetKnobGraphics().SetImage(1, Tests::MakeFilmStrip(40, 40, frames < 1 ? 1 : frames), 1);
        knob->GetKnobGraphics().SizeToImages();
    }
    // A capture is open while more have begun than ended. This holds across several gestures, as
    // nothing needs clearing between them.
    bool Captured() const { return begins.count != ends.count; }

    DataModel::Objects::CCaptureParam param;
    CCounter begins, ends;
    std::unique_ptr<Tests::CWidgetHost> host;
    std::unique_ptr<CGUIImageParamKnob> knob;
    int originX = 0, originY = 0;
};
} // namespace

TEST_F(ImageParamKnob, DragMovesFromTheAnchorInsideOneCaptureWithFineDragAfterShift)
{
    Strip(61);
    // Has to follow Strip, which ties the positions to the frames. With -1 the param is continuous
    // and the drag values are not rounded to steps.
    knob->GetParamControl().SetPositionsCount(-1);
    MoveTo(kCentre, kCentre);
    Button(0, true);
    EXPECT_EQ(begins.count, 1);
    EXPECT_EQ(knob->GetWidgetState().GetValue(), DataModel::GUIWidgets::PushableWidget::kPushed);
    // 30 / 60 of the range on top of 0.2 gives 0.7, and 0.7 x 60 is frame 42.
    MoveTo(kCentre, kCentre - 30); // 30 pixels up of 60
    EXPECT_NEAR(param.GetValue(), 0.7, 1e-9);
    EXPECT_EQ(knob->GetKnobGraphics().GetFrame(), 42);

    Key(VK_SHIFT, true); // re-anchors at the last point: the value does not jump
    MoveTo(kCentre, kCentre - 31);
    EXPECT_NEAR(param.GetValue(), 0.7 + 1.0 / 600.0, 1e-9);
    // Still measured from the point where Shift went down: 30 fine pixels of 1/600 each add 0.05,
    // which makes 0.75.
    MoveTo(kCentre, kCentre - 60);
    EXPECT_NEAR(param.GetValue(), 0.7 + 30.0 / 600.0, 1e-9);
    // Releasing Shift sets a new anchor as well, at 0.75 and 60 pixels up. The next 6 pixels count
    // 1/60 each and give 0.85; measured from the first anchor they would have given far more.
    Key(VK_SHIFT, false);
    MoveTo(kCentre, kCentre - 66);
    EXPECT_NEAR(param.GetValue(), 0.75 + 6.0 / 60.0, 1e-9);

    // This point is at host row 320, below the 300-pixel host, and the drag still follows it.
    MoveTo(kCentre, kCentre + 200); // clamped at the bottom
    EXPECT_EQ(param.GetValue(), 0.0);
    Button(0, false);
    // Pressing and releasing Shift changed the scale without splitting the capture.
    EXPECT_EQ(begins.count, 1);
    EXPECT_EQ(ends.count, 1);
    EXPECT_NE(knob->GetWidgetState().GetValue(), DataModel::GUIWidgets::PushableWidget::kPushed);
}

TEST_F(ImageParamKnob, HorizontalKnobsIgnoreVerticalMovement)
{
    knob->GetParamControl().SetPositionsCount(-1);
    knob->SetHorizontal(true);
    MoveTo(kCentre, kCentre);
    Button(0, true);
    MoveTo(kCentre, kCentre - 30);
    EXPECT_NEAR(param.GetValue(), 0.2, 1e-9);
    // Only the 12 pixels to the right count: 0.2 + 12 / 60 = 0.4. The row stays 30 pixels up and
    // still adds nothing.
    MoveTo(kCentre + 12, kCentre - 30);
    EXPECT_NEAR(param.GetValue(), 0.4, 1e-9);
    Button(0, false);
    EXPECT_FALSE(Captured());
}

TEST_F(ImageParamKnob, ResetWithTheModifierOrARightClickIsOneCaptureAndNoDrag)
{
    knob->GetParamControl().SetPositionsCount(-1);
    Key(VK_MENU, true); // Alt, the default reset modifier
    MoveTo(kCentre, kCentre);
    Button(0, true);
    // Alt is let go while the button is still down, so the move below would be an ordinary drag if
    // the press had started one.
    Key(VK_MENU, false);
    EXPECT_EQ(param.GetValue(), 0.5);
    EXPECT_EQ(begins.count, 1);
    // The capture is already over before the button is released.
    EXPECT_EQ(ends.count, 1);
    MoveTo(kCentre, kCentre - 30); // no drag
    EXPECT_EQ(param.GetValue(), 0.5);
    Button(0, false);
    EXPECT_EQ(ends.count, 1);

    // Control resets once the skin asks for it.
    MoveTo(kCentre, kCentre);
    // Keeps the next press from pairing with the previous one as a double click.
    Advance(1000);
    param.SetValue(0.9);
    knob->GetMouseControl().SetResetModifierKey(3);
    Key(VK_CONTROL, true);
    Button(0, true);
    Button(0, false);
    Key(VK_CONTROL, false);
    EXPECT_EQ(param.GetValue(), 0.5);

    Advance(1000);
    param.SetValue(0.1);
    // Unlike the reset with a modifier, the right button resets on the press but holds its capture
    // until the release.
    Button(1, true);
    EXPECT_EQ(param.GetValue(), 0.5);
    EXPECT_TRUE(Captured());
    Button(1, false);
    EXPECT_FALSE(Captured());
    // One capture for each of the three resets.
    EXPECT_EQ(begins.count, 3);
}

TEST_F(ImageParamKnob, AWheelBurstIsOneCaptureEndedAfterAQuietPeriod)
{
    // 11 positions make 10 steps, so a notch is worth 0.1.
    knob->GetParamControl().SetPositionsCount(11);
    Focus();
    Wheel(1);
    EXPECT_NEAR(param.GetValue(), 0.3, 1e-9);
    // The notches come 50 ms apart, too soon for the capture to end, so all three share one.
    Advance(50);
    Wheel(1);
    Advance(50);
    Wheel(1);
    EXPECT_NEAR(param.GetValue(), 0.5, 1e-9);
    EXPECT_EQ(begins.count, 1);
    // The capture is still open 190 ms after the last notch and has ended by 400 ms.
    Advance(190);
    EXPECT_TRUE(Captured()); // the tick after a notch is disarmed
    Advance(210);
    EXPECT_FALSE(Captured());
    EXPECT_EQ(begins.count, 1);

    // Shift makes the positions ten times finer.
    Key(VK_SHIFT, true);
    // The 10 steps become 100, so the notch adds 0.01. The count read back below is still 11: the
    // finer steps apply to this notch only.
    Wheel(1);
    Key(VK_SHIFT, false);
    EXPECT_NEAR(param.GetValue(), 0.51, 1e-9);
    EXPECT_EQ(knob->GetParamControl().GetPositionsCount(), 11);
    Advance(400);
    EXPECT_FALSE(Captured());

    // Without positions, a notch is 1/60 (1/600 with Shift); a delay of 0 ends at once.
    knob->GetParamControl().SetPositionsCount(-1);
    knob->GetMouseControl().wheelEndCaptureDelayMs = 0;
    // Starting from 0 makes the size of a single notch readable as the value.
    param.SetValue(0.0);
    Wheel(1);
    EXPECT_NEAR(param.GetValue(), 1.0 / 60.0, 1e-9);
    EXPECT_FALSE(Captured());
    Key(VK_SHIFT, true);
    Wheel(-1);
    Key(VK_SHIFT, false);
    EXPECT_NEAR(param.GetValue(), 1.0 / 60.0 - 1.0 / 600.0, 1e-9);
    // The burst, the fine notch and the two notches without delay make four captures.
    EXPECT_EQ(begins.count, 4);
    EXPECT_FALSE(Captured());
}

TEST_F(ImageParamKnob, KeysStepInsideOneCaptureUntilTheirRelease)
{
    knob->GetParamControl().SetPositionsCount(11);
    Focus();
    Key(VK_UP, true);
    // A second press without a release between them steps again inside the same capture: 0.2
    // becomes 0.4.
    Key(VK_UP, true); // auto-repeat
    EXPECT_NEAR(param.GetValue(), 0.4, 1e-9);
    EXPECT_TRUE(Captured());
    Key(VK_UP, false);
    EXPECT_FALSE(Captured());
    EXPECT_EQ(begins.count, 1);

    Tap(VK_PRIOR); // five steps
    EXPECT_NEAR(param.GetValue(), 0.9, 1e-9);
    // Page Down takes the five steps back to 0.4, and Left takes one more to 0.3.
    Tap(VK_NEXT);
    Tap(VK_LEFT);
    EXPECT_NEAR(param.GetValue(), 0.3, 1e-9);

    // On a reversed viewer "+" moves the position down (the value up); Up moves it up.
    knob->GetParamControl().SetReverse(true);
    param.SetValue(0.5);
    Win32::Testing::TypeCharacter(u'+');
    Tests::PumpMessages();
    EXPECT_NEAR(param.GetValue(), 0.6, 1e-9);
    EXPECT_FALSE(Captured()); // a typed character is its own capture
    // Two steps up in position are two steps down in value here, from 0.6 to 0.4.
    Tap(VK_UP);
    Tap(VK_UP);
    EXPECT_NEAR(param.GetValue(), 0.4, 1e-9);
    // The letter d puts back the default of 0.5.
    Win32::Testing::TypeCharacter(u'd');
    Tests::PumpMessages();
    EXPECT_EQ(param.GetValue(), 0.5);
    EXPECT_FALSE(Captured());

    // Switched off, the keys do nothing.
    knob->GetKeyboardControl().Enable(false);
    Tap(VK_UP);
    EXPECT_EQ(param.GetValue(), 0.5);
}

TEST_F(ImageParamKnob, TheFineEditDialogSetsTheTypedValue)
{
    // Widens the range so that 7.5 fits. The value is still 0.2.
    param.GetInfo().SetMax(10);
    knob->GetParamControl().SetPositionsCount(-1);
    Focus();
    int asked = 0;
    Win32::Testing::SetModalAnswerer([&](const ModalRequest& request) {
        ModalAnswer answer;
        answer.action = ModalAnswer::Action::Wait;
        // Only window requests raise the count. The first one types the answer, the second to
        // fifth just wait for the dialog to handle it, and the sixth finds asked at 6 and cancels.
        if (request.kind == ModalKind::Window && asked++ == 0)
        {
            // Backspaces clear the text already in the field, so the digits replace it instead of
            // being added to it.
            for (int i = 0; i < 8; ++i)
                Win32::Testing::TypeCharacter(u'\b');
            for (char16_t c : std::u16string(u"7.5"))
                Win32::Testing::TypeCharacter(c);
            Win32::Testing::PressKey(VK_RETURN, true);
        }
        else if (asked > 5)
            answer.action = ModalAnswer::Action::Cancel; // guard: never hang
        return answer;
    });
    Win32::Testing::TypeCharacter(u'e');
    Tests::PumpMessages();
    // The Return press was sent from inside the dialog. Its release follows once the dialog has
    // closed.
    Win32::Testing::PressKey(VK_RETURN, false);
    ASSERT_NE(knob->GetKeyboardControl().GetFineEditDialog(), nullptr);
    EXPECT_TRUE(knob->GetKeyboardControl().GetFineEditDialog()->WasApplied());
    EXPECT_EQ(param.GetValue(), 7.5);
    EXPECT_EQ(begins.count, 1);
    EXPECT_FALSE(Captured());

    // Cancelled by the answerer: nothing changes, and a new dialog replaced the first.
    Win32::Testing::SetModalAnswerer([](const ModalRequest&) { return ModalAnswer{}; });
    // Clears the counts left by the first dialog, so the zero below shows that a cancelled dialog
    // begins no capture.
    Focus();
    Win32::Testing::TypeCharacter(u'E');
    Tests::PumpMessages();
    EXPECT_EQ(param.GetValue(), 7.5);
    EXPECT_FALSE(knob->GetKeyboardControl().GetFineEditDialog()->WasApplied());
    EXPECT_EQ(begins.count, 0);

    // With fine edit switched off the key opens nothing.
    knob->GetKeyboardControl().fineEditEnabled = false;
    // Fails the test if a dialog is asked for, yet still cancels it so that the test can finish.
    Win32::Testing::SetModalAnswerer([](const ModalRequest&) -> ModalAnswer {
        ADD_FAILURE() << "no dialog expected";
        return ModalAnswer{};
    });
    Win32::Testing::TypeCharacter(u'e');
    Tests::PumpMessages();
}

TEST_F(ImageParamKnob, DisablingTheKnobInTheMiddleOfADragEndsItsCapture)
{
    MoveTo(kCentre, kCentre);
    Button(0, true);
    ASSERT_TRUE(Captured());
    // The capture has to end here, while the button is still down, because the disabled knob
    // ignores the release that follows.
    knob->Enable(false);
    EXPECT_FALSE(Captured());
    EXPECT_EQ(knob->GetWidgetState().GetValue(), DataModel::GUIWidgets::PushableWidget::kDisabled);
    MoveTo(kCentre, kCentre - 30);
    Button(0, false);
    EXPECT_EQ(param.GetValue(), 0.2);
    EXPECT_EQ(begins.count, ends.count);
    // A press on the disabled knob begins nothing.
    Button(0, true);
    Button(0, false);
    EXPECT_EQ(begins.count, 1);
}

TEST_F(ImageParamKnob, FramesFollowThePosition)
{
    // The same rounding as for the meter: 61 frames at 0.5 give 0.5 x 60 = 30. Counts of 0 and -3
    // stay at frame 0 even at the maximum.
    struct
    {
        int frames;
        double value;
        int frame;
    } cases[] = {{2, 0.49, 0}, {2, 0.5, 1}, {1, 0.9, 0}, {61, 0.5, 30}, {0, 1.0, 0}, {-3, 1.0, 0}};
    for (auto& c : cases)
    {
        Strip(c.frames);
        EXPECT_EQ(knob->GetSize(), C2DSize(40, 40));
        // Undoes the positions that Strip derived from the frames, so that 0.49 is not rounded to
        // a step before the frame is chosen.
        knob->GetParamControl().SetPositionsCount(-1);
        param.SetValue(c.value);
        knob->GetParamControl().Update();
        EXPECT_EQ(knob->GetKnobGraphics().GetFrame(), c.frame) << c.frames << " frames at " << c.value;
    }
    // Two frames on a continuous param make two positions: one arrow key crosses the range.
    Strip(2);
    param.SetValue(0.0);
    Focus();
    Tap(VK_UP);
    EXPECT_EQ(param.GetValue(), 1.0);
}

TEST_F(ImageParamKnob, ADoubleClickOpensTheFineEditDialogAtThePointUnlessSwitchedOff)
{
    knob->GetParamControl().SetPositionsCount(-1);
    int asked = 0;
    RECT placed{};
    // The dialog runs beside the knob's window, which goes on taking input.
    bool ownerEnabled = false;
    Win32::Testing::SetModalAnswerer([&](const ModalRequest& request) {
        if (request.kind == ModalKind::Window)
        {
            ++asked;
            // The rectangle is read while the dialog exists, since its window is gone by the time
            // the test checks it.
            GetWindowRect(request.window, &placed);
            const HWND owner = GetWindow(request.window, GW_OWNER);
            ownerEnabled = owner != nullptr && IsWindowEnabled(owner);
        }
        return ModalAnswer{}; // cancelled
    });
    // This flag belongs to the mouse control and is separate from the keyboard control's flag of
    // the same name.
    knob->GetMouseControl().fineEditEnabled = false;
    MoveTo(kCentre, kCentre);
    Button(0, true);
    Button(0, false);
    // The virtual clock has not moved since the first press, so the two always count as a double
    // click.
    Button(0, true); // within the double-click time
    Button(0, false);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(knob->GetMouseControl().GetFineEditDialog(), nullptr);
    EXPECT_FALSE(Captured());

    // Without this pause the next press could pair with the clicks above.
    Advance(1000);
    knob->GetMouseControl().fineEditEnabled = true;
    Button(0, true);
    Button(0, false);
    Button(0, true);
    Button(0, false);
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(ownerEnabled);
    ASSERT_NE(knob->GetMouseControl().GetFineEditDialog(), nullptr);
    EXPECT_FALSE(knob->GetMouseControl().GetFineEditDialog()->WasApplied());
    // Closed, its window is gone.
    EXPECT_EQ(knob->GetMouseControl().GetFineEditDialog()->GetNativeHandle(), nullptr);
    // The rectangle is in screen coordinates, so the clicked point is the host's origin plus the
    // knob's place plus the centre: 40 across and 120 down from the origin.
    EXPECT_EQ(placed.left, originX + kKnobX + kCentre);
    EXPECT_EQ(placed.top, originY + kKnobY + kCentre);
    EXPECT_NEAR(param.GetValue(), 0.2, 1e-9);
    EXPECT_FALSE(Captured());
}
