// The zoom selector driven by injected mouse input through a window: selections in both drag
// directions, the zoom and offset it writes in one capture gesture, clicks that centre,
// resets by modifier and right click, and the pointer's place framed by its own capture.
#include "Velmo/GUIWidgets/XYZoomSelector.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/GUI/LightWidgetAdapter.h"

#include "Platform/Win32/Win32Testing.h"

#include "WidgetHost.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace Velmo;
using namespace Velmo::Win32;
using Core::C2DPoint;
using Core::C2DRectangle;
using Core::C2DSize;
using DataModel::GUIWidgets::CGUIXYZoomSelector;
using DataModel::Objects::CCaptureParam;
using GUI::Testing::CCounter;

namespace
{
// Drives the selector through a real window and checks what it writes into six capture params. The
// fixture sets the params' ranges and defaults, counts capture begins and ends, and places the pad
// inside a larger host window so that the pointer can leave the pad without leaving the window.
// The tests speak in pad coordinates, which the helpers shift by the pad's position. The pad is
// 401 by 201, so pixel positions divide by 400 and 200. Time is virtual, so a test has to advance
// the clock itself to keep two presses from pairing as a double click.
constexpr int kPadX = 10, kPadY = 20, kPadW = 401, kPadH = 201;

class XYZoomSelector : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Win32::Testing::SetVirtualClock(true);
        for (CCaptureParam* p : {&x, &y})
            p->GetInfo().SetMax(1);
        // Zoom runs from 1, the whole range, to 100. The defaults set here and for the offsets are
        // the values that the reset test expects back.
        for (CCaptureParam* p : {&xZoom, &yZoom})
        {
            p->GetInfo().SetMin(1);
            p->GetInfo().SetMax(100);
            p->GetInfo().SetDefault(1);
            p->SetValue(1);
        }
        for (CCaptureParam* p : {&xOffset, &yOffset})
        {
            p->GetInfo().SetMax(1);
            p->GetInfo().SetDefault(0.5);
            p->SetValue(0.5);
        }
        for (CCaptureParam* p : {&xZoom, &yZoom, &xOffset, &yOffset})
        {
            p->GetCaptureBeginEvent().AddListener(zoomBegins);
            p->GetCaptureEndEvent().AddListener(zoomEnds);
        }
        // Only x is listened to, so one pointer gesture counts as one begin and one end.
        x.GetCaptureBeginEvent().AddListener(pointerBegins);
        x.GetCaptureEndEvent().AddListener(pointerEnds);
        host = std::make_unique<Tests::CWidgetHost>(500, 300);
        ASSERT_TRUE(host->created);
        pad = std::make_unique<CGUIXYZoomSelector>(&x, &y, &xZoom, &xOffset, &yZoom, &yOffset);
        pad->GetSelectorGraphics().SetSize(C2DSize(kPadW, kPadH));
        host->Add(*pad, kPadX, kPadY);
    }
    void TearDown() override
    {
        // The host's root keeps a plain pointer to the pad, so the pad is taken out of the tree
        // before it is destroyed. The check covers a SetUp that ended before the host existed.
        if (host != nullptr)
            host->root.RemoveAllChildren();
        pad.reset();
        host.reset();
        Win32::Testing::SetVirtualClock(false);
        // The counters are declared after the params and so are destroyed before them. They are
        // removed here so that no param keeps a listener that is gone.
        for (CCaptureParam* p : {&xZoom, &yZoom, &xOffset, &yOffset})
        {
            p->GetCaptureBeginEvent().RemoveListener(zoomBegins);
            p->GetCaptureEndEvent().RemoveListener(zoomEnds);
        }
        x.GetCaptureBeginEvent().RemoveListener(pointerBegins);
        x.GetCaptureEndEvent().RemoveListener(pointerEnds);
    }
    // Pad coordinates.
    void MoveTo(int px, int py) { host->MoveTo(kPadX + px, kPadY + py); }
    void Button(int button, bool down) { host->Button(button, down); }
    void Key(int key, bool down) { host->Key(key, down); }
    // Leaves the left button down, so the caller can look at the live selection before it releases
    // the button.
    void Drag(C2DPoint from, C2DPoint to)
    {
        MoveTo(from.x, from.y);
        Button(0, true);
        MoveTo((from.x + to.x) / 2, (from.y + to.y) / 2);
        MoveTo(to.x, to.y);
    }
    void ResetZoom()
    {
        for (CCaptureParam* p : {&xZoom, &yZoom})
            p->SetValue(1);
        for (CCaptureParam* p : {&xOffset, &yOffset})
            p->SetValue(0.5);
        Win32::Testing::AdvanceVirtualClock(1000); // no double click with the next press
    }

    CCaptureParam x, y, xZoom, yZoom, xOffset, yOffset;
    CCounter zoomBegins, zoomEnds, pointerBegins, pointerEnds;
    std::unique_ptr<Tests::CWidgetHost> host;
    std::unique_ptr<CGUIXYZoomSelector> pad;
};
} // namespace

TEST_F(XYZoomSelector, ForwardAndReverseDragsSelectTheSameRectangleAndZoomInOneGesture)
{
    struct Case
    {
        C2DPoint from, to;
    };
    for (const Case& c : {Case{{100, 50}, {199, 149}}, Case{{199, 149}, {100, 50}}})
    {
        ResetZoom();
        zoomBegins.count = zoomEnds.count = 0;
        Drag(c.from, c.to);
        // Both end pixels belong to the selection, so 100 to 199 is 100 pixels wide, and 50 to 149
        // is 100 high, whichever end the drag started from.
        const C2DRectangle r = pad->GetSelectorGraphics().GetSelectionRect();
        EXPECT_EQ((std::vector<int>{r.x, r.y, r.width, r.height}), (std::vector<int>{100, 50, 100, 100}));
        EXPECT_EQ(zoomBegins.count, 4) << "the four zoom and offset params are captured from the press";
        EXPECT_EQ(zoomEnds.count, 0);
        Button(0, false);
        EXPECT_EQ(zoomEnds.count, 4);
        // Zoom is the pad's size over the selection's: 401 / 100 = 4.01 and 201 / 100 = 2.01.
        EXPECT_DOUBLE_EQ(xZoom.GetValue(), 4.01);
        EXPECT_DOUBLE_EQ(yZoom.GetValue(), 2.01);
        // The selection's centre (150 of 400, 100 of 200 from the top) is the view's centre.
        const double cx = 150.0 / 400, cy = 1 - 100.0 / 200;
        // At zoom z and offset o the view's centre lies at (o * (z - 1) + 0.5) / z, and this is
        // that formula solved for o. Here x gives (1.50375 - 0.5) / 3.01, about 0.333, and y gives
        // 0.505 / 1.01 = 0.5.
        EXPECT_NEAR(xOffset.GetValue(), (4.01 * cx - 0.5) / 3.01, 1e-12);
        EXPECT_NEAR(yOffset.GetValue(), (2.01 * cy - 0.5) / 1.01, 1e-12);
        EXPECT_EQ(pad->GetSelectorGraphics().GetSelectionRect().width, 0) << "the selection disappears";
    }
}

TEST_F(XYZoomSelector, AClickKeepsTheZoomAndCentresAZoomedView)
{
    xZoom.SetValue(2);
    pad->GetXControl().SetZoom(2); // the x param's view is zoomed in twice, at offset 0.5
    pad->GetXControl().SetOffset(0.5);
    Win32::Testing::AdvanceVirtualClock(1000);
    MoveTo(100, 100);
    Button(0, true);
    Button(0, false);
    EXPECT_EQ(xZoom.GetValue(), 2);
    EXPECT_EQ(yZoom.GetValue(), 1);
    // Pixel 100 of 400 at zoom 2 and offset 0.5 is full-range position (0.25 + 0.5) / 2.
    const double cx = ((100.5 / 400) + 0.5) / 2;
    // The click counts as a selection one pixel wide, so its centre is 100.5. That makes cx =
    // 0.375625 and the offset 0.75125 - 0.5 = 0.25125.
    EXPECT_NEAR(xOffset.GetValue(), (2 * cx - 0.5) / 1.0, 1e-12);
    // The y zoom is 1, where the whole range is already in view and the offset formula would
    // divide by zero, so the offset stays.
    EXPECT_EQ(yOffset.GetValue(), 0.5);
}

TEST_F(XYZoomSelector, TheResetModifierAndARightClickResetTheFourParamsInOneGesture)
{
    xZoom.SetValue(3);
    yOffset.SetValue(0.1);
    zoomBegins.count = zoomEnds.count = 0;
    Key(VK_MENU, true);
    MoveTo(50, 50);
    Button(0, true);
    // The modifier is let go while the button is still down, so the move below shows that the
    // press alone decides that this gesture is a reset and not a selection.
    Key(VK_MENU, false);
    EXPECT_EQ(xZoom.GetValue(), 1);
    EXPECT_EQ(yOffset.GetValue(), 0.5);
    EXPECT_EQ(zoomBegins.count, 4);
    // The captures have already ended although the button is still held: the reset is complete on
    // the press, unlike a drag, which ends them on release.
    EXPECT_EQ(zoomEnds.count, 4);
    MoveTo(90, 90);
    EXPECT_EQ(pad->GetSelectorGraphics().GetSelectionRect().width, 0) << "no selection after a reset";
    Button(0, false);
    EXPECT_EQ(xZoom.GetValue(), 1);

    xZoom.SetValue(3);
    Win32::Testing::AdvanceVirtualClock(1000);
    Button(1, true);
    EXPECT_EQ(xZoom.GetValue(), 3) << "the right press alone changes nothing";
    Button(1, false);
    EXPECT_EQ(xZoom.GetValue(), 1);
    EXPECT_EQ(zoomBegins.count, zoomEnds.count);
}

TEST_F(XYZoomSelector, ThePointersPlaceIsWrittenInsideACaptureThatEndsOnLeaving)
{
    MoveTo(-5, -5); // into the window, beside the pad
    EXPECT_EQ(pointerBegins.count, 0);
    MoveTo(300, 50);
    // x is 300 / 400. y counts from the bottom, so 50 pixels down is 1 - 50 / 200 = 0.75.
    EXPECT_DOUBLE_EQ(x.GetValue(), 0.75);
    EXPECT_DOUBLE_EQ(y.GetValue(), 0.75);
    MoveTo(200, 100);
    EXPECT_DOUBLE_EQ(x.GetValue(), 0.5);
    EXPECT_DOUBLE_EQ(y.GetValue(), 0.5);
    // Both moves inside the pad share one capture, which stays open until the pointer leaves.
    EXPECT_EQ(pointerBegins.count, 1);
    EXPECT_EQ(pointerEnds.count, 0);
    MoveTo(-5, 100); // out of the pad, into the window around it
    EXPECT_EQ(pointerEnds.count, 1);
    // The move that leaves ends the capture without writing a new place.
    EXPECT_DOUBLE_EQ(x.GetValue(), 0.5);
}
