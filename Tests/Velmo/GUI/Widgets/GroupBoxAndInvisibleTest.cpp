// The nine-part group box (layout, transparency, pixels at two sizes, clicks passing through)
// and the invisible input widgets behaving like their image counterparts.
#include "Velmo/GUIWidgets/GUIImageGroupBox.h"
#include "Velmo/GUIWidgets/GUIInvisibleActionButton.h"
#include "Velmo/GUIWidgets/GUIInvisibleParamButton.h"
#include "Velmo/GUIWidgets/GUIInvisibleParamKnob.h"
#include "Velmo/GUIWidgets/GUIInvisibleParamToggleSwitch.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"

#include "FilmStrip.h"
#include "WidgetHost.h"
#include "../../Graphics/ReferenceImage.h"

#include <gtest/gtest.h>

using namespace Velmo;
using namespace Velmo::DataModel::GUIWidgets;
using Core::C2DPoint;
using Core::C2DSize;

namespace
{
// Corners 6 x 6, edges 6 wide (or high) and 4 long, a 4 x 4 centre, each its own colour.
void LoadNineParts(CImageGroupBoxGraphics& box, bool withCentre = true)
{
    // Parts are numbered row by row from the top left, so index 4 is the centre. The four corners
    // share one colour and so do opposite edges, which leaves four distinct colours.
    const uint32_t colours[9] = {0xFF202020, 0xFF4060A0, 0xFF202020, 0xFF40A060, 0xFFE0E0C0,
                                 0xFF40A060, 0xFF202020, 0xFF4060A0, 0xFF202020};
    for (int i = 0; i < 9; ++i)
    {
        if (i == CImageGroupBoxGraphics::kCenter && !withCentre)
            continue;
        // The column is i % 3 and the row is i / 3: part 1 comes out 4 x 6, part 3 comes out 6 x 4
        // and part 4 comes out 4 x 4.
        const int w = i % 3 == 1 ? 4 : 6, h = i / 3 == 1 ? 4 : 6;
        box.SetPartBitmap(i, Tests::MakeFilmStrip(w, h, 1, colours[i]));
    }
}
} // namespace

TEST(ImageGroupBox, LaysOutNinePartsAndNeverGivesNegativeSizes)
{
    CGUIImageGroupBox box;
    LoadNineParts(box.GetBoxGraphics());
    // Taking a 6-pixel corner off both ends leaves 30 - 12 = 18 by 20 - 12 = 8 for the centre, and
    // puts the bottom right corner at 30 - 6 = 24, 20 - 6 = 14.
    box.SetSize(C2DSize(30, 20));
    CImageGroupBoxGraphics& g = box.GetBoxGraphics();
    EXPECT_EQ(g.GetPartPosition(CImageGroupBoxGraphics::kBottomRight), C2DPoint(24, 14));
    EXPECT_EQ(g.GetPartSize(CImageGroupBoxGraphics::kTop), C2DSize(18, 6));
    EXPECT_EQ(g.GetPartSize(CImageGroupBoxGraphics::kCenter), C2DSize(18, 8));
    // 8 - 12 would be -4, so the middle sizes have to stop at 0.
    box.SetSize(C2DSize(8, 8)); // narrower than the two corners
    EXPECT_EQ(g.GetPartSize(CImageGroupBoxGraphics::kTop).width, 0);
    EXPECT_EQ(g.GetPartSize(CImageGroupBoxGraphics::kCenter), C2DSize(0, 0));
    EXPECT_FALSE(box.IsMouseSensitive());

    // These boxes are given no size and no host, so transparency has to follow from the bitmaps
    // alone. A centre bitmap is enough to make a box opaque, while corners alone or no bitmaps
    // leave it transparent.
    CImageGroupBoxGraphics centreOnly, cornersOnly, full;
    centreOnly.SetPartBitmap(CImageGroupBoxGraphics::kCenter, Tests::MakeFilmStrip(4, 4, 1));
    EXPECT_FALSE(centreOnly.IsTransparent());
    for (int corner : {0, 2, 6, 8})
        cornersOnly.SetPartBitmap(corner, Tests::MakeFilmStrip(6, 6, 1));
    EXPECT_TRUE(cornersOnly.IsTransparent());
    LoadNineParts(full);
    EXPECT_FALSE(full.IsTransparent());
    EXPECT_TRUE(CImageGroupBoxGraphics().IsTransparent());
    // Part indices run from 0 to 8. Nothing is asserted afterwards: the call only has to return.
    full.SetPartBitmap(42, nullptr); // ignored
}

TEST(ImageGroupBox, PixelsAtTwoSizesRepeatedAndStretched)
{
    Tests::CWidgetHost host(64, 30);
    CGUIImageGroupBox small, large;
    LoadNineParts(small.GetBoxGraphics());
    LoadNineParts(large.GetBoxGraphics());
    // 16 is exactly 6 + 4 + 6, so the small box has room for its parts at their own size. The
    // large one has a 28 x 14 middle to fill: 28 is seven times 4, but 14 is no multiple of 4.
    small.SetSize(C2DSize(16, 16));
    large.SetSize(C2DSize(40, 26));
    large.GetBoxGraphics().SetFillMode(2);
    host.Add(small, 2, 2);
    host.Add(large, 22, 2);
    int width = 0, height = 0;
    const auto pixels = host.Pixels(width, height);
    EXPECT_TRUE(Tests::MatchesReference(pixels, width, height, "widget-group-boxes", 0));
}

TEST(InvisibleWidgets, TakeInputOverTheirWholeAreaLikeTheirImageCounterparts)
{
    // Declared before the host, so the clock is still virtual while the host is destroyed.
    Tests::VirtualClockScope clock;
    Tests::CWidgetHost host(160, 60);
    DataModel::Objects::CCaptureParam knobParam, buttonParam, switchParam;
    for (auto* p : {&knobParam, &buttonParam, &switchParam})
        p->GetInfo().SetMax(1);
    buttonParam.GetInfo().SetType(1);
    // Replaces the maximum of 1 set in the loop, so the button has the four values 0 to 3 to cycle
    // through.
    buttonParam.GetInfo().SetMax(3);
    CGUIInvisibleParamKnob knob(&knobParam, &host.adapter.GetTimerProvider());
    CGUIInvisibleParamButton button(&buttonParam);
    CGUIInvisibleParamToggleSwitch toggle(&switchParam);
    struct CRuns : Core::ICommand
    {
        void Execute() override { ++runs; }
        int runs = 0;
    } runs;
    DataModel::Objects::CAction action(&runs);
    CGUIInvisibleActionButton actionButton(&action, nullptr);
    // Without images to take a size from, the widgets are sized by hand. Being 30 wide and placed
    // 40 apart, they leave 10-pixel gaps.
    for (GUI::CLightWidget* w : std::initializer_list<GUI::CLightWidget*>{&knob, &button, &toggle, &actionButton})
        w->SetSize(C2DSize(30, 30));
    host.Add(knob, 0, 0);
    host.Add(button, 40, 0);
    host.Add(toggle, 80, 0);
    host.Add(actionButton, 120, 0);

    host.MoveTo(15, 20);
    host.Button(0, true);
    host.MoveTo(15, 5); // 15 pixels up of 60
    host.Button(0, false);
    EXPECT_DOUBLE_EQ(knobParam.GetValue(), 0.25);

    host.MoveTo(41, 29); // a corner of the button is inside
    // Each click adds one, and the fourth wraps from the maximum back to 0.
    const double steps[] = {1, 2, 3, 0};
    for (double expected : steps)
    {
        host.Click();
        EXPECT_EQ(buttonParam.GetValue(), expected);
    }
    // Without the loop, a click at the maximum stays there.
    button.SetLoop(false);
    buttonParam.SetValue(3);
    host.Click();
    EXPECT_EQ(buttonParam.GetValue(), 3.0);

    // The switch is on only while the button is held, so press and release are checked separately
    // instead of through Click.
    host.MoveTo(95, 15);
    host.Button(0, true);
    EXPECT_EQ(switchParam.GetValue(), 1.0);
    host.Button(0, false);
    EXPECT_EQ(switchParam.GetValue(), 0.0);

    host.MoveTo(135, 15);
    host.Click();
    EXPECT_EQ(runs.runs, 1);
    host.MoveTo(135, 45); // outside: nothing
    host.Click();
    EXPECT_EQ(runs.runs, 1);
}
