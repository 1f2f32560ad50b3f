// The curve graph: where it samples the curve, how its three styles and two layouts land on
// pixels, what it does with values that are not finite, its hit test and its redraws.
#include "Velmo/GUIWidgets/CurveGraphics.h"
#include "Velmo/DataModel/Objects/CaptureCurve.h"

#include "PlotFixtures.h"
#include "../../Graphics/ReferenceImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Velmo;
using Core::C2DPoint;
using Core::C2DSize;
using DataModel::GUIWidgets::CCurveGraphics;
using DataModel::GUIWidgets::CGUICurveViewer;
using DataModel::Objects::CCaptureCurve;
using Tests::CCanvas;
using Tests::CLambdaFunction;
using Tests::kBlack;
using Tests::kWhite;

namespace
{
// A curve over x in 0..1 and y in 0..1 (default 0), so positions equal values.
struct CCurveFixture
{
    // The lambda function is given the address of `calls`, where the x of each evaluation lands in
    // order; the tests read the graph's sampling from there. A positive xSteps makes x discrete,
    // with the positions 0..xSteps - 1.
    explicit CCurveFixture(std::function<double(double)> f, int xSteps = -1)
        : curve(new CLambdaFunction(std::move(f), &calls), 1), viewer(&curve)
    {
        auto& info = curve.GetInfo();
        info.GetXInfo().SetMax(1);
        info.GetYInfo().SetMax(1);
        if (xSteps > 0)
        {
            info.GetXInfo().SetType(1);
            // The last position is xSteps - 1, so that positions are whole numbers: 5 steps give
            // an axis of 0..4 with a spacing of 1.
            info.GetXInfo().SetMax(xSteps - 1);
            viewer.GetControl().GetXConfig().SetPositionsCount(xSteps);
        }
    }
    CCurveGraphics& Graphics() { return viewer.GetCurveGraphics(); }

    // Declared first because the curve's function keeps writing here; it has to exist before the
    // curve and outlive it.
    std::vector<double> calls;
    CCaptureCurve curve;
    CGUICurveViewer viewer;
};

// Any pixel that is not pure white counts as ink, faint edge pixels included, so an empty result
// means an untouched column.
std::vector<int> InkedRows(CCanvas& canvas, int x, int height)
{
    std::vector<int> rows;
    for (int y = 0; y < height; ++y)
        if (canvas.At(x, y) != kWhite)
            rows.push_back(y);
    return rows;
}
} // namespace

TEST(CurveGraphics, SamplesOncePerStepOverTheAxisAndOnlyInsideTheRepaintedStrip)
{
    CCurveFixture f([](double x) { return x; });
    f.Graphics().SetSize(C2DSize(200, 20));
    CCanvas canvas(200, 20);
    canvas.DrawAt(f.Graphics(), 0, 0);
    // 200 columns give 200 samples at k / 199, so the first falls exactly on 0 and the last
    // exactly on 1. Dividing by 200 instead would miss the axis end.
    ASSERT_EQ(f.calls.size(), 200u);
    EXPECT_DOUBLE_EQ(f.calls.front(), 0.0);
    EXPECT_DOUBLE_EQ(f.calls[1], 1.0 / 199);
    EXPECT_DOUBLE_EQ(f.calls.back(), 1.0);

    // A 10-pixel strip at x = 50 evaluates one step either side, no more.
    f.calls.clear();
    // The clip is what limits the repaint, so the graph is drawn straight onto the surface while
    // it is in force, and the saved state takes it off again.
    canvas.surface->SaveState();
    canvas.surface->GetPath().Clear();
    canvas.surface->GetPath().Rectangle(50, 0, 10, 20);
    canvas.surface->ClipWithPath();
    f.Graphics().Draw(*canvas.surface);
    canvas.surface->RestoreState();
    ASSERT_FALSE(f.calls.empty());
    // Multiplying by 199 turns a sampled x back into its column. The strip covers columns 50 to
    // 59; the bounds admit columns 49 to 61, which is 13 samples, within the limit of 14.
    EXPECT_GE(f.calls.front() * 199, 48.5);
    EXPECT_LE(f.calls.back() * 199, 61.5);
    EXPECT_LE(f.calls.size(), 14u);

    // Half a sample per pixel on 100 pixels: 50 samples up to x = 98, then the axis end.
    CCurveFixture half([](double x) { return x; });
    half.Graphics().SetSize(C2DSize(100, 20));
    half.Graphics().SetSampleRate(0.5f);
    CCanvas small(100, 20);
    small.DrawAt(half.Graphics(), 0, 0);
    ASSERT_EQ(half.calls.size(), 51u);
    EXPECT_NEAR(half.calls[49] * 99, 98.0, 1e-9);
    EXPECT_DOUBLE_EQ(half.calls.back(), 1.0);
}

TEST(CurveGraphics, DiscretePositionsAreSpreadOverTheAxisAndBarsNeverPassTheirCount)
{
    for (int style : {0, 1, 2})
    {
        // Dividing by 4 makes the value equal the relative position, and 101 columns put the five
        // positions 100 / 4 = 25 columns apart.
        CCurveFixture f([](double x) { return x / 4.0; }, 5);
        f.Graphics().SetGraphStyle(style);
        f.Graphics().SetSize(C2DSize(101, 21));
        CCanvas canvas(101, 21);
        canvas.DrawAt(f.Graphics(), 0, 0);
        std::vector<double> expected{0, 1, 2, 3, 4};
        // The exact list also rules out a sixth evaluation past the last position, in each style.
        EXPECT_EQ(f.calls, expected) << "style " << style;
        if (style == 1)
        {
            // Column 0 is left out because the value there is 0, the same as the baseline, so its
            // bar has no height.
            for (int x : {25, 50, 75, 100})
                EXPECT_FALSE(InkedRows(canvas, x, 21).empty()) << "bar at " << x;
        }
    }
}

TEST(CurveGraphics, ThreeStylesInBothLayoutsMatchTheirPicture)
{
    // Three horizontal graphs (curve, bars, filled) and one vertical curve, 8 samples.
    constexpr int kW = 4 * 34, kH = 26;
    CCanvas canvas(kW, kH);
    auto shape = [](double x) { return 0.5 + 0.4 * std::sin(x * 6.0); };
    // 3 is not a graph style here but the fourth cell of the picture: style 0 again, laid out
    // vertically. Each cell is 34 wide for a graph of 32, which leaves a margin of one pixel on
    // both sides.
    for (int style : {0, 1, 2, 3})
    {
        // Only the bars get discrete steps; their x then runs over 0..11, so the shape is called
        // with whole numbers instead of fractions of 1.
        CCurveFixture f(shape, style == 1 ? 12 : -1);
        f.Graphics().SetGraphStyle(style == 3 ? 0 : style);
        f.Graphics().SetColor(Core::CColor(20, 60, 200));
        f.viewer.GetControl().SetVertical(style == 3);
        f.curve.GetInfo().GetYInfo().SetDefault(0.25);
        f.Graphics().SetSize(C2DSize(32, 24));
        canvas.DrawAt(f.Graphics(), 1 + style * 34, 1);
    }
    EXPECT_TRUE(Tests::MatchesReference(canvas.Pixels(), kW, kH, "widget-curve-styles", 0));
}

TEST(CurveGraphics, ValuesThatAreNotFiniteDrawNothingAtTheirSamples)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {nan, inf, -inf})
        for (int style : {0, 1, 2})
        {
            // Bad in the middle third of the axis, 0.5 elsewhere (above a baseline at 0).
            CCurveFixture f([bad](double x) { return x > 0.33 && x < 0.66 ? bad : 0.5; });
            f.Graphics().SetGraphStyle(style);
            f.Graphics().SetSize(C2DSize(60, 20));
            CCanvas canvas(60, 20);
            canvas.DrawAt(f.Graphics(), 0, 0);
            SCOPED_TRACE(testing::Message() << "value " << bad << " style " << style);
            // With x = column / 59 the bad values fall on columns 20 to 38 (0.33 * 59 = 19.5 and
            // 0.66 * 59 = 38.9). Checking only 22 to 37 leaves room for the ink of the good
            // samples beside them.
            for (int x = 22; x < 38; ++x)
                EXPECT_TRUE(InkedRows(canvas, x, 20).empty()) << "column " << x;
            // The columns on both sides must still be inked: a bad value may cut a gap but not
            // stop the rest of the graph.
            EXPECT_FALSE(InkedRows(canvas, 5, 20).empty());
            EXPECT_FALSE(InkedRows(canvas, 55, 20).empty());
        }
}

TEST(CurveGraphics, VerticalLayoutRunsXDownAndValuesRight)
{
    CCurveFixture f([](double x) { return x; });
    f.viewer.GetControl().SetVertical(true);
    f.Graphics().SetSize(C2DSize(11, 11));
    CCanvas canvas(11, 11);
    canvas.DrawAt(f.Graphics(), 0, 0);
    // The identity runs from the top-left corner to the bottom-right one.
    EXPECT_EQ(canvas.At(1, 1), kBlack);
    EXPECT_EQ(canvas.At(9, 9), kBlack);
    // A horizontal identity would climb from bottom-left to top-right through exactly these two
    // pixels, so white here shows that the layout really turned.
    EXPECT_EQ(canvas.At(9, 1), kWhite);
    EXPECT_EQ(canvas.At(1, 9), kWhite);
}

TEST(CurveGraphics, HitTestFollowsTheCurveRowOrTheAreaToTheBaseline)
{
    CCurveFixture f([](double) { return 0.5; });
    f.Graphics().SetSize(C2DSize(11, 11)); // the curve lies on row 5
    struct Case
    {
        int style, y;
        bool hit;
    };
    // The curve row is 0.5 * 10 = 5. Style 0 is hit from two rows above it to one below, rows 3 to
    // 6. Style 1 is hit from the curve row down to row 9; the baseline's own row 10 no longer
    // counts.
    const Case cases[] = {{0, 2, false}, {0, 3, true}, {0, 6, true}, {0, 7, false},
                          {1, 4, false}, {1, 5, true}, {1, 9, true}, {1, 10, false}, {2, 8, true}};
    for (const Case& c : cases)
    {
        f.Graphics().SetGraphStyle(c.style);
        EXPECT_EQ(f.Graphics().HitTest(C2DPoint(4, c.y)), c.hit) << "style " << c.style << " y " << c.y;
    }
    EXPECT_FALSE(f.viewer.IsMouseSensitive());
}

TEST(CurveGraphics, RedrawsOnRealChangesOfItsLookAndItsCurve)
{
    CCurveFixture f([](double x) { return x; });
    f.Graphics().SetSize(C2DSize(10, 10));
    Tests::CCounter redrawCounter, extraCounter;
    // References, not copies, so that each expectation reads the counter as it stands at that
    // moment.
    const int& redraws = redrawCounter.count;
    const int& extra = extraCounter.count;
    f.Graphics().GetRedrawEvent().AddListener(redrawCounter);
    f.Graphics().GetExtraPixelsChangedEvent().AddListener(extraCounter);

    f.Graphics().SetColor(Core::CColor(0, 0, 0));
    // The graph starts out black, so setting black again is no change and must not redraw.
    EXPECT_EQ(redraws, 0);
    f.Graphics().SetColor(Core::CColor(0, 0, 1));
    EXPECT_EQ(redraws, 1);
    f.Graphics().SetSampleRate(2.0f);
    f.Graphics().SetAntiAlias(true);
    f.Graphics().SetAntiAliasMode(4);
    f.Graphics().SetLineWidth(2.0);
    f.Graphics().SetLineWidth(2.0);
    // One redraw from the colour plus four from sample rate, anti-alias, its mode and line width;
    // the repeated width of 2.0 adds none.
    EXPECT_EQ(redraws, 5);
    // Here the graph itself is not touched: the redraw has to arrive through its connection to the
    // curve.
    f.curve.SetValue(CLambdaFunction([](double) { return 0.0; }));
    EXPECT_EQ(redraws, 6);

    f.viewer.GetControl().GetXConfig().SetZoom(3.0);
    EXPECT_EQ(extra, 1);
    // At zoom 3 the content is three times the width of 10, so 10 * (3 - 1) = 20 pixels lie
    // outside the view. The amount depends on the width too, which is why the resize below raises
    // the event again.
    EXPECT_DOUBLE_EQ(f.Graphics().GetXExtraPixels(), 20.0);
    f.Graphics().SetSize(C2DSize(20, 10));
    EXPECT_EQ(extra, 2);
    // The counters are destroyed before the fixture, so they have to leave its events first.
    f.Graphics().GetRedrawEvent().RemoveListener(redrawCounter);
    f.Graphics().GetExtraPixelsChangedEvent().RemoveListener(extraCounter);
}
