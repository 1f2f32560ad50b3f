// The scratch pad and the invisible pad through injected input: two-axis drags with fine mode,
// the click-to-position press, the wheel and "+"/"-" on z, arrow keys on x and y, resets, and
// every write inside a capture of the param it moves.
#include "Velmo/GUIWidgets/GUIParamMouseCoordinates.h"
#include "Velmo/GUIWidgets/ParamScratchPad.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"

#include "WidgetHost.h"

#include <gtest/gtest.h>

using namespace Velmo;
using namespace Velmo::Win32;
using Core::C2DSize;
using DataModel::GUIWidgets::CGUIInvisibleParamPad;
using DataModel::GUIWidgets::CParamScratchPad;
using GUI::Testing::CCounter;

namespace
{
// A param that counts its captures and the writes made outside one.
struct PadParam
{
    explicit PadParam(double value)
    {
        param.GetInfo().SetMax(1);
        param.GetInfo().SetDefault(0.5);
        param.SetValue(value);
        param.GetCaptureBeginEvent().AddListener(begins);
        param.GetCaptureEndEvent().AddListener(ends);
        param.GetValueChangedEvent().AddListener(changes);
    }
    ~PadParam()
    {
        param.GetCaptureBeginEvent().RemoveListener(begins);
        param.GetCaptureEndEvent().RemoveListener(ends);
        param.GetValueChangedEvent().RemoveListener(changes);
    }
    bool Captured() const { return begins.count != ends.count; }
    void OnChange()
    {
        if (!Captured())
            ++uncaptured;
    }
    DataModel::Objects::CCaptureParam param;
    CCounter begins, ends;
    Core::TCommand<PadParam> changes{this, &PadParam::OnChange};
    int uncaptured = 0;
};

class ParamPads : public ::testing::Test
{
protected:
    void TearDown() override { host.root.RemoveAllChildren(); }
    template <class Pad>
    void Place(Pad& pad, int width, int height)
    {
        pad.GetXControl().SetPositionsCount(-1);
        pad.GetYControl().SetPositionsCount(-1);
        pad.GetZControl().SetPositionsCount(-1);
        pad.SetSize(C2DSize(width, height));
        host.Add(pad, kX, kY);
    }
    void MoveTo(int x, int y) { host.MoveTo(kX + x, kY + y); }

    static constexpr int kX = 20, kY = 20;
    Tests::VirtualClockScope clock;
    Tests::CWidgetHost host{300, 200};
    PadParam x{0.2}, y{0.2}, z{0.2};
};
} // namespace

TEST_F(ParamPads, ScratchPadDragsTwoAxesByTheirRangesWithFineModeAndNoJumps)
{
    CParamScratchPad pad(&x.param, &y.param, &z.param, &host.adapter.GetTimerProvider());
    Place(pad, 100, 100);
    MoveTo(50, 50);
    host.Button(0, true);
    EXPECT_TRUE(x.Captured());
    EXPECT_TRUE(y.Captured());
    EXPECT_FALSE(z.Captured()); // a drag never captures z
    MoveTo(60, 45); // 10 right, 5 up of 40
    EXPECT_NEAR(x.param.GetValue(), 0.45, 1e-9);
    EXPECT_NEAR(y.param.GetValue(), 0.325, 1e-9);
    host.Key(VK_SHIFT, true); // fine from here on, no jump
    MoveTo(70, 35);
    EXPECT_NEAR(x.param.GetValue(), 0.45 + 0.025, 1e-9);
    EXPECT_NEAR(y.param.GetValue(), 0.325 + 0.025, 1e-9);
    host.Key(VK_SHIFT, false);
    host.Button(0, false);
    EXPECT_FALSE(x.Captured());
    EXPECT_FALSE(y.Captured());
    EXPECT_EQ(x.begins.count, 1);
    EXPECT_EQ(z.param.GetValue(), 0.2);
    host.Click();

    // The wheel moves only z, by 1 / 40 a notch; "+" follows z's reverse flag, arrows do not.
    pad.GetMouseControl().wheelEndCaptureDelayMs = 0;
    Win32::Testing::TurnMouseWheel(120);
    Tests::PumpMessages();
    EXPECT_NEAR(z.param.GetValue(), 0.225, 1e-9);
    pad.GetZControl().SetReverse(true);
    pad.GetXControl().SetReverse(true);
    Win32::Testing::TypeCharacter(u'+');
    Tests::PumpMessages();
    EXPECT_NEAR(z.param.GetValue(), 0.25, 1e-9);
    const double x0 = x.param.GetValue();
    host.Key(VK_RIGHT, true);
    host.Key(VK_RIGHT, false);
    EXPECT_NEAR(x.param.GetValue(), x0 - 1.0 / 40.0, 1e-9); // reversed x: the position went right
    host.Key(VK_UP, true);
    EXPECT_TRUE(y.Captured());
    host.Key(VK_UP, false);
    EXPECT_FALSE(y.Captured());

    // "D" resets all three, one capture each.
    Win32::Testing::TypeCharacter(u'd');
    Tests::PumpMessages();
    EXPECT_EQ(x.param.GetValue(), 0.5);
    EXPECT_EQ(y.param.GetValue(), 0.5);
    EXPECT_EQ(z.param.GetValue(), 0.5);
    for (PadParam* p : {&x, &y, &z})
    {
        EXPECT_FALSE(p->Captured());
        EXPECT_EQ(p->uncaptured, 0);
    }
}

TEST_F(ParamPads, InvisiblePadJumpsToThePressAndMapsItsSizeOntoTheRanges)
{
    CGUIInvisibleParamPad pad(&x.param, &y.param, &z.param, &host.adapter.GetTimerProvider());
    Place(pad, 200, 100);
    EXPECT_TRUE(pad.GetGraphics()->IsTransparent());
    MoveTo(50, 25);
    host.Button(0, true);
    EXPECT_NEAR(x.param.GetValue(), 0.25, 1e-9);
    EXPECT_NEAR(y.param.GetValue(), 0.75, 1e-9);
    MoveTo(250, 25); // 200 pixels on: the end of x
    EXPECT_EQ(x.param.GetValue(), 1.0);
    host.Button(0, false);
    EXPECT_EQ(x.begins.count, 1);
    EXPECT_FALSE(x.Captured());
    host.Click();

    // A right click resets, keeping the captures open until the release.
    x.begins.count = x.ends.count = 0;
    MoveTo(10, 10);
    host.Button(1, true);
    EXPECT_EQ(x.param.GetValue(), 0.5);
    EXPECT_TRUE(x.Captured());
    EXPECT_TRUE(z.Captured());
    host.Button(1, false);
    EXPECT_FALSE(x.Captured());
    EXPECT_FALSE(z.Captured());

    // The reset modifier resets instead of jumping.
    x.param.SetValue(0.9);
    x.uncaptured = 0; // the test's own write
    host.Key(VK_MENU, true);
    host.Click();
    host.Key(VK_MENU, false);
    EXPECT_EQ(x.param.GetValue(), 0.5);

    // Resizing changes the ranges: 100 pixels now cover the whole x range.
    pad.SetSize(C2DSize(100, 50));
    MoveTo(50, 25);
    host.Button(0, true);
    EXPECT_NEAR(x.param.GetValue(), 0.5, 1e-9);
    EXPECT_NEAR(y.param.GetValue(), 0.5, 1e-9);
    MoveTo(75, 25);
    EXPECT_NEAR(x.param.GetValue(), 0.75, 1e-9);
    host.Button(0, false);
    for (PadParam* p : {&x, &y, &z})
    {
        EXPECT_FALSE(p->Captured());
        EXPECT_EQ(p->uncaptured, 0);
    }
}

TEST_F(ParamPads, MouseCoordinatesFollowTheHoverInsideOneCapturePerHover)
{
    DataModel::GUIWidgets::CGUIParamMouseCoordinates area(&x.param, &y.param);
    area.GetXControl().SetPositionsCount(-1);
    area.GetYControl().SetPositionsCount(-1);
    area.SetSize(C2DSize(101, 51));
    host.Add(area, kX, kY);
    // The adapter gives the left and top edge lines to the parent: (1, 1) is the first pixel.
    struct Case
    {
        int px, py;
        double x, y;
    } cases[] = {{100, 50, 1.0, 0.0}, {50, 25, 0.5, 0.5}, {1, 1, 0.01, 0.98}};
    for (const Case& c : cases)
    {
        MoveTo(c.px, c.py);
        EXPECT_NEAR(x.param.GetValue(), c.x, 1e-9) << c.px;
        EXPECT_NEAR(y.param.GetValue(), c.y, 1e-9) << c.py;
    }
    EXPECT_EQ(x.begins.count, 1);
    EXPECT_TRUE(x.Captured());
    EXPECT_TRUE(y.Captured());

    // Buttons change nothing by themselves.
    host.Click();
    EXPECT_NEAR(x.param.GetValue(), 0.01, 1e-9);

    // Leaving ends the hover; the last values stay.
    MoveTo(150, 25);
    EXPECT_FALSE(x.Captured());
    EXPECT_FALSE(y.Captured());
    EXPECT_NEAR(x.param.GetValue(), 0.01, 1e-9);
    EXPECT_EQ(x.uncaptured, 0);
    EXPECT_EQ(y.uncaptured, 0);

    // Back over it: a new hover, a new capture.
    MoveTo(50, 25);
    EXPECT_NEAR(x.param.GetValue(), 0.5, 1e-9);
    EXPECT_EQ(x.begins.count, 2);
    host.root.RemoveAllChildren();
}

// As the knob's: switching a pad's keys off while a key is held ends the capture that key
// began, since its key-up no longer reaches the pad.
TEST_F(ParamPads, SwitchingThePadKeysOffEndsAHeldKeyCapture)
{
    CParamScratchPad pad(&x.param, &y.param, &z.param, &host.adapter.GetTimerProvider());
    Place(pad, 100, 100);
    MoveTo(50, 50);
    host.Click(); // the focus; the click's own drag capture is over
    y.begins.count = y.ends.count = 0;
    host.Key(VK_UP, true);
    EXPECT_TRUE(y.Captured());
    pad.GetKeyboardControl().Enable(false);
    EXPECT_FALSE(y.Captured());
    host.Key(VK_UP, false);
    EXPECT_FALSE(y.Captured());
    EXPECT_EQ(y.begins.count, 1);
}
