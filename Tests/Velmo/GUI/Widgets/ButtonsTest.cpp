// Image action buttons, param buttons and momentary switches driven with injected input: one
// capture per gesture, clicks that count only when released over the button, cancel by
// leaving, keys; their pictures in the five states.
#include "Velmo/GUIWidgets/GUIImageActionButton.h"
#include "Velmo/GUIWidgets/GUIImageParamButton.h"
#include "Velmo/GUIWidgets/GUIImageParamToggleSwitch.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"

#include "FilmStrip.h"
#include "WidgetHost.h"
#include "../../Graphics/ReferenceImage.h"

#include <gtest/gtest.h>

using namespace Velmo;
using namespace Velmo::DataModel::GUIWidgets;
using Velmo::Win32::VK_RETURN;
using Velmo::Win32::VK_UP;
using GUI::Testing::CCounter;

namespace
{
struct CRunCounter : Core::ICommand
{
    void Execute() override { ++runs; }
    int runs = 0;
};

// The five state pictures: the same grey square with a different top bar each.
void LoadStates(CPushableImageWidgetGraphics& graphics)
{
    const uint32_t accents[] = {0xFF808080, 0xFF3060C0, 0xFF30A040, 0xFFE0A020, 0xFFD04020};
    for (int s = 0; s < PushableWidget::kStateCount; ++s)
        graphics.SetStateImage(s, Tests::MakeFilmStrip(12, 12, 1, accents[s]), 1);
    graphics.UpdateSize();
}

struct CaptureCount
{
    explicit CaptureCount(Core::IConstCapture& capture) : capture(capture)
    {
        capture.GetCaptureBeginEvent().AddListener(begins);
        capture.GetCaptureEndEvent().AddListener(ends);
    }
    ~CaptureCount()
    {
        capture.GetCaptureBeginEvent().RemoveListener(begins);
        capture.GetCaptureEndEvent().RemoveListener(ends);
    }
    bool Open() const { return begins.count != ends.count; }
    Core::IConstCapture& capture;
    CCounter begins, ends;
};
} // namespace

TEST(ImageActionButton, ClicksRunTheActionOnReleaseOverTheButtonAndLeavingCancels)
{
    Tests::VirtualClockScope clock;
    Tests::CWidgetHost host(80, 40);
    CRunCounter leftRuns, rightRuns;
    DataModel::Objects::CAction left(&leftRuns), right(&rightRuns);
    CGUIImageActionButton button(&left, nullptr);
    LoadStates(button.GetImageGraphics());
    host.Add(button, 10, 10);
    CaptureCount captures(button.GetLeftActionControl());

    host.MoveTo(15, 15);
    host.Button(0, true);
    EXPECT_EQ(button.GetWidgetState().GetValue(), PushableWidget::kPushed);
    EXPECT_EQ(leftRuns.runs, 0);
    host.Button(0, false);
    EXPECT_EQ(leftRuns.runs, 1);
    EXPECT_EQ(button.GetWidgetState().GetValue(), PushableWidget::kMouseOver);
    EXPECT_FALSE(captures.Open());

    // Press, leave, release outside: nothing runs, the capture ends at the leave.
    host.Click(); // leaves the double-click window behind
    leftRuns.runs = 0;
    host.Button(0, true);
    host.MoveTo(60, 30);
    EXPECT_FALSE(captures.Open());
    host.Button(0, false);
    EXPECT_EQ(leftRuns.runs, 0);
    // Press, leave, come back, release: runs once.
    host.MoveTo(15, 15);
    Win32::Testing::AdvanceVirtualClock(1000);
    host.Button(0, true);
    host.MoveTo(60, 30);
    host.MoveTo(15, 15);
    EXPECT_TRUE(captures.Open());
    host.Button(0, false);
    EXPECT_EQ(leftRuns.runs, 1);
    EXPECT_FALSE(captures.Open());

    // A right click without a right action only pushes; Return runs the left action on release.
    Win32::Testing::AdvanceVirtualClock(1000);
    host.Click(1);
    EXPECT_EQ(rightRuns.runs, 0);
    host.Key(VK_RETURN, true);
    host.Key(VK_RETURN, true); // auto-repeat
    EXPECT_EQ(leftRuns.runs, 1);
    host.Key(VK_RETURN, false);
    EXPECT_EQ(leftRuns.runs, 2);

    // With execute on mouse down the press runs it and the release does not.
    button.GetUserControl().SetExecuteOnMouseDown(true);
    host.Button(0, true);
    EXPECT_EQ(leftRuns.runs, 3);
    host.Button(0, false);
    EXPECT_EQ(leftRuns.runs, 3);
    EXPECT_FALSE(captures.Open());
}

TEST(ImageActionButton, ADisabledActionDisablesTheButtonAndEndsAHeldGesture)
{
    Tests::VirtualClockScope clock;
    Tests::CWidgetHost host(80, 40);
    CRunCounter runs;
    DataModel::Objects::CAction action(&runs);
    CGUIImageActionButton button(&action, nullptr);
    LoadStates(button.GetImageGraphics());
    host.Add(button, 10, 10);
    CaptureCount captures(button.GetLeftActionControl());
    host.MoveTo(15, 15);
    host.Button(0, true);
    ASSERT_TRUE(captures.Open());
    action.Enable(false);
    EXPECT_FALSE(button.IsEnabled());
    EXPECT_FALSE(captures.Open());
    EXPECT_EQ(button.GetWidgetState().GetValue(), PushableWidget::kDisabled);
    host.Button(0, false);
    EXPECT_EQ(runs.runs, 0);
    host.Click();
    EXPECT_EQ(runs.runs, 0);
    EXPECT_EQ(captures.begins.count, 1);
}

TEST(ImageParamButton, ClicksStepThroughThePositionsAndLoop)
{
    Tests::VirtualClockScope clock;
    Tests::CWidgetHost host(80, 40);
    DataModel::Objects::CCaptureParam param;
    param.GetInfo().SetMax(1);
    CGUIImageParamButton button(&param);
    button.GetKnobGraphics().SetFramesCount(3);
    button.GetKnobGraphics().SetImage(1, Tests::MakeFilmStrip(12, 12, 3), 1);
    button.GetKnobGraphics().SizeToImages();
    host.Add(button, 10, 10);
    CaptureCount captures(param);
    host.MoveTo(15, 15);
    const double expected[] = {0.5, 1.0, 0.0, 0.5};
    for (double value : expected)
    {
        host.Click();
        EXPECT_EQ(param.GetValue(), value);
    }
    EXPECT_EQ(captures.begins.count, 4);
    EXPECT_FALSE(captures.Open());

    // Released outside: no step.
    host.Button(0, true);
    host.MoveTo(60, 30);
    host.Button(0, false);
    EXPECT_EQ(param.GetValue(), 0.5);

    // Without looping the last position stays; a held Up steps once, on release.
    button.SetLoop(false);
    host.MoveTo(15, 15);
    Win32::Testing::AdvanceVirtualClock(1000);
    host.Click();
    host.Click();
    EXPECT_EQ(param.GetValue(), 1.0);
    button.SetLoop(true);
    host.Key(VK_UP, true);
    host.Key(VK_UP, true);
    EXPECT_EQ(param.GetValue(), 1.0);
    host.Key(VK_UP, false);
    EXPECT_EQ(param.GetValue(), 0.0);

    // A position between steps is rounded first: with 5 positions 0.3 becomes 0.5.
    button.GetParamControl().SetPositionsCount(-1);
    param.SetValue(0.3);
    button.GetParamControl().SetPositionsCount(5);
    host.Click();
    EXPECT_EQ(param.GetValue(), 0.5);
    EXPECT_FALSE(captures.Open());
}

TEST(ImageParamToggleSwitch, HoldsTheLastPositionExactlyWhileHeld)
{
    Tests::VirtualClockScope clock;
    Tests::CWidgetHost host(80, 40);
    DataModel::Objects::CCaptureParam param;
    param.GetInfo().SetMax(1);
    CGUIImageParamToggleSwitch toggle(&param);
    LoadStates(toggle.GetImageGraphics());
    host.Add(toggle, 10, 10);
    CaptureCount captures(param);
    host.MoveTo(15, 15);
    host.Button(0, true);
    EXPECT_EQ(param.GetValue(), 1.0);
    EXPECT_EQ(toggle.GetImageGraphics().GetImageIndex(), PushableWidget::kPushed);
    host.MoveTo(60, 30); // leaving lets go
    EXPECT_EQ(param.GetValue(), 0.0);
    host.MoveTo(15, 15); // coming back holds again
    EXPECT_EQ(param.GetValue(), 1.0);
    host.Button(0, false);
    EXPECT_EQ(param.GetValue(), 0.0);
    EXPECT_EQ(captures.begins.count, 2);
    EXPECT_FALSE(captures.Open());
    Win32::Testing::AdvanceVirtualClock(1000);
    host.Click(1); // the right button does nothing
    EXPECT_EQ(captures.begins.count, 2);
    host.Key(VK_RETURN, true);
    EXPECT_EQ(param.GetValue(), 1.0);
    host.Key(VK_RETURN, false);
    EXPECT_EQ(param.GetValue(), 0.0);
}

// The user controls' own rules, called directly as the skin and the mouse-enter handler do:
// the switch's SetOn changes nothing when the switch is so already, and the action button's
// SetPushed runs the pushed button's action on the letting go it executes.
TEST(ButtonUserControls, SetOnAndSetPushedAreTheOneRuleOfTheirControl)
{
    Tests::VirtualClockScope clock;
    Tests::CWidgetHost host(80, 40);
    DataModel::Objects::CCaptureParam param;
    param.GetInfo().SetMax(1);
    CGUIImageParamToggleSwitch toggle(&param);
    host.Add(toggle, 10, 10);
    CaptureCount captures(param);
    CToggleSwitchUserControl& switchControl = toggle.GetUserControl();
    const struct
    {
        bool on;
        double value;
        int begins;
        bool pushed;
    } steps[] = {{true, 1.0, 1, true}, {true, 1.0, 1, true}, {false, 0.0, 1, false}, {false, 0.0, 1, false},
                 {true, 1.0, 2, true}, {false, 0.0, 2, false}};
    for (const auto& step : steps)
    {
        switchControl.SetOn(step.on);
        EXPECT_EQ(switchControl.IsOn(), step.on);
        EXPECT_EQ(param.GetValue(), step.value);
        EXPECT_EQ(captures.begins.count, step.begins);
        EXPECT_EQ(toggle.GetWidgetState().IsPushed(), step.pushed);
    }
    EXPECT_FALSE(captures.Open());

    CRunCounter leftRuns, rightRuns;
    DataModel::Objects::CAction left(&leftRuns), right(&rightRuns);
    CGUIImageActionButton button(&left, &right);
    host.Add(button, 40, 10);
    CActionButtonUserControl& actionControl = button.GetUserControl();
    actionControl.SetPushed(true, true, 1);
    EXPECT_TRUE(button.GetWidgetState().IsPushed());
    actionControl.SetPushed(false, true, 1);
    EXPECT_EQ(rightRuns.runs, 1);
    actionControl.SetPushed(true, true, 0);
    actionControl.SetPushed(false, false, 0); // let go without running
    EXPECT_EQ(leftRuns.runs, 0);
    EXPECT_FALSE(button.GetWidgetState().IsPushed());
}

TEST(ImageButtons, PicturesOfTheFiveStates)
{
    Tests::VirtualClockScope clock;
    Tests::CWidgetHost host(84, 16);
    CGUIImageActionButton buttons[5] = {{nullptr, nullptr}, {nullptr, nullptr}, {nullptr, nullptr},
                                        {nullptr, nullptr}, {nullptr, nullptr}};
    for (int i = 0; i < 5; ++i)
    {
        LoadStates(buttons[i].GetImageGraphics());
        host.Add(buttons[i], 2 + i * 16, 2);
    }
    buttons[0].Enable(false);
    buttons[4].GetWidgetState().SetPushed(true);
    host.MoveTo(2 + 3 * 16 + 5, 7); // hovering focuses too (auto-focus): focus the other one after
    buttons[2].SetFocus(true);
    EXPECT_EQ(buttons[3].GetWidgetState().GetValue(), PushableWidget::kMouseOver);
    EXPECT_EQ(buttons[2].GetWidgetState().GetValue(), PushableWidget::kFocused);
    int width = 0, height = 0;
    const auto pixels = host.Pixels(width, height);
    EXPECT_TRUE(Tests::MatchesReference(pixels, width, height, "widget-button-states", 0));
}
