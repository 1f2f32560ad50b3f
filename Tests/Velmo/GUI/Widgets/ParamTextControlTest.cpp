// The param text control: the knob's gestures on a text, the state colours, fit to text, and
// an unbound control that changes nothing.
#include "Velmo/GUIWidgets/GUIParamTextControl.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"

#include "WidgetHost.h"

#include <gtest/gtest.h>

using namespace Velmo;
using namespace Velmo::Win32;
using Core::C2DSize;
using Core::CColor;
using DataModel::GUIWidgets::CGUIParamTextControl;
namespace PushableWidget = DataModel::GUIWidgets::PushableWidget;

// Expects entry 1 to be shown at rest, 4 while pushed and 0 once disabled.
TEST(ParamTextControl, StateColoursFollowTheStateAndOnlyTheCurrentOneRepaints)
{
    DataModel::Objects::CCaptureParam param;
    CGUIParamTextControl control(&param, nullptr, true, false);
    control.SetSize(C2DSize(60, 16));
    auto& g = control.GetTextGraphics();
    // Five entries, one for each state index the loop below reads, so kStateCount must not exceed
    // five.
    const CColor colours[] = {{10, 10, 10}, {20, 20, 20}, {30, 30, 30}, {40, 40, 40}, {50, 50, 50}};
    for (int s = 0; s < PushableWidget::kStateCount; ++s)
        g.SetStateTextColor(s, colours[s]);
    EXPECT_EQ(g.GetTextDrawer().GetTextColor(), colours[1]);

    GUI::Testing::CAreaRecorder areas;
    control.GetInvalidatedAreaEvent().AddListener(areas);
    g.SetStateTextColor(1, colours[1]); // the same colour
    g.SetStateTextColor(3, CColor(1, 2, 3)); // not the current state
    EXPECT_TRUE(areas.areas.empty());
    control.GetWidgetState().SetPushed(true);
    EXPECT_EQ(g.GetTextDrawer().GetTextColor(), colours[4]);
    EXPECT_FALSE(areas.areas.empty());
    // Pushed is still set here, yet colour 0 is expected: disabled wins over pushed.
    control.Enable(false);
    EXPECT_EQ(g.GetTextDrawer().GetTextColor(), colours[0]);
    // The recorder is declared after the control and is destroyed before it, so it has to be
    // detached first.
    control.GetInvalidatedAreaEvent().RemoveListener(areas);
}

TEST(ParamTextControl, FitToTextGrowsWithTheTextAndALayoutSizeStays)
{
    DataModel::Objects::CCaptureParam param;
    param.GetInfo().SetMax(100000);
    // The last two flags decide the sizing: false, true fits the control to its text, while true,
    // false keeps the size set from outside.
    CGUIParamTextControl fitted(&param, nullptr, false, true);
    CGUIParamTextControl fixed(&param, nullptr, true, false);
    fixed.SetSize(C2DSize(30, 12));
    param.SetValue(1);
    const int narrow = fitted.GetSize().width;
    param.SetValue(88888.5);
    EXPECT_GT(fitted.GetSize().width, narrow);
    EXPECT_EQ(fixed.GetSize(), C2DSize(30, 12));
}

TEST(ParamTextControl, DragAndWheelEditTheParamInOneCaptureAndAnUnboundControlChangesNothing)
{
    Tests::VirtualClockScope clock;
    Tests::CWidgetHost host(200, 100);
    DataModel::Objects::CCaptureParam param;
    param.GetInfo().SetMax(1);
    param.SetValue(0.2);
    GUI::Testing::CCounter begins, ends;
    param.GetCaptureBeginEvent().AddListener(begins);
    param.GetCaptureEndEvent().AddListener(ends);

    // Covers y 60 to 76, so the press at (30, 68) lands on it and the move to y 40 is a real drag
    // of 28 pixels with no param behind it.
    CGUIParamTextControl unbound(nullptr, nullptr, true, false);
    unbound.SetSize(C2DSize(60, 16));
    host.Add(unbound, 10, 60);
    host.MoveTo(30, 68);
    host.Button(0, true);
    host.MoveTo(30, 40);
    host.Button(0, false);
    EXPECT_EQ(param.GetValue(), 0.2);

    CGUIParamTextControl control(&param, nullptr, true, false);
    // -1 means no steps, so the drag result is not snapped.
    control.GetParamControl().SetPositionsCount(-1);
    control.SetSize(C2DSize(60, 16));
    host.Add(control, 10, 10);
    host.Click();
    host.MoveTo(30, 18);
    host.Button(0, true);
    host.MoveTo(30, 6); // 12 up of 60
    // The whole range takes 60 pixels: 0.2 + 12 / 60 = 0.4.
    EXPECT_NEAR(param.GetValue(), 0.4, 1e-9);
    host.Button(0, false);
    EXPECT_EQ(begins.count, 1);
    EXPECT_EQ(ends.count, 1);
    // Without a timer provider a wheel notch is a capture of its own.
    Win32::Testing::TurnMouseWheel(120);
    Tests::PumpMessages();
    // One notch of 120 moves the value by 1/60 of the range, as much as one pixel of drag.
    EXPECT_NEAR(param.GetValue(), 0.4 + 1.0 / 60.0, 1e-9);
    EXPECT_EQ(begins.count, 2);
    EXPECT_EQ(ends.count, 2);
    // Both controls are destroyed before the host, so the root must let go of them first.
    host.root.RemoveAllChildren();
    param.GetCaptureBeginEvent().RemoveListener(begins);
    param.GetCaptureEndEvent().RemoveListener(ends);
}
