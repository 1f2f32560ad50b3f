// The XY curves plot: one sample per positions-count step drawn as separate segments or as
// squares, points without a finite value left out, and its redraws and extra pixels.
#include "Velmo/GUIWidgets/XYCurvesViewer.h"
#include "Velmo/DataModel/Objects/CaptureCurve.h"

#include "PlotFixtures.h"
#include "../../Graphics/RecordingDrawSurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace Velmo;
using Core::C2DSize;
using DataModel::GUIWidgets::CXYCurvesGraphics;
using DataModel::GUIWidgets::CXYCurvesViewer;
using DataModel::Objects::CCaptureCurve;
using Tests::CLambdaFunction;

namespace
{
// Samples two lambda curves through the viewer and compares the exact calls that reach a recording
// surface. The fixture gives both curves a value range up to 1 and a 101 by 51 plot, so values
// from 0 to 1 land on pixels 0 to 100 across and 50 up to 0. The tests set style, count or width
// on the graphics object, then draw, because the calls are counted per drawing. The viewer holds
// pointers to the curves, so they are declared before it and outlive it.
struct CXYFixture
{
    CXYFixture(std::function<double(double)> fx, std::function<double(double)> fy)
        : xCurve(new CLambdaFunction(std::move(fx)), 1), yCurve(new CLambdaFunction(std::move(fy)), 1),
          viewer(&xCurve, &yCurve)
    {
        for (CCaptureCurve* c : {&xCurve, &yCurve})
        {
            c->GetInfo().GetXInfo().SetMax(1);
            c->GetInfo().GetYInfo().SetMax(1);
        }
        Graphics().SetSize(C2DSize(101, 51));
    }
    CXYCurvesGraphics& Graphics() { return viewer.GetCurvesGraphics(); }
    // Each call draws on a fresh surface, so the counts belong to that one drawing.
    Tests::CRecordingDrawSurface Draw()
    {
        Tests::CRecordingDrawSurface surface;
        Graphics().Draw(surface);
        return surface;
    }

    CCaptureCurve xCurve, yCurve;
    CXYCurvesViewer viewer;
};
} // namespace

TEST(XYCurves, CurveStyleStrokesOneSegmentPerStepAlongTheDiagonal)
{
    CXYFixture f([](double t) { return t; }, [](double t) { return t; });
    f.Graphics().SetGraphStyle(CXYCurvesGraphics::kCurve);
    auto surface = f.Draw();
    EXPECT_EQ(surface.Calls("StrokePath").size(), 1023u);
    const auto moves = surface.Calls("MoveTo");
    ASSERT_FALSE(moves.empty());
    EXPECT_EQ(moves.front(), "MoveTo(0, 50)") << "bottom-left";
    // Top-right, within the rounding of the accumulated parameter.
    const std::string last = surface.Calls("LineTo").back();
    // A prefix check: rfind from position 0 can only match at the start. The prefix is 12
    // characters long, so substr(12) below begins at the y value.
    ASSERT_EQ(last.rfind("LineTo(100, ", 0), 0u) << last;
    EXPECT_NEAR(std::stod(last.substr(12)), 0.0, 1e-9);
    EXPECT_FALSE(f.viewer.IsMouseSensitive());
}

TEST(XYCurves, DotsAreSquaresOfTheLineWidthInOneFilledPath)
{
    CXYFixture f([](double t) { return t; }, [](double) { return 0.0; });
    f.Graphics().SetPositionsCount(3);
    f.Graphics().SetLineWidth(3.0);
    auto surface = f.Draw();
    // Three positions sample t at 0, 0.5 and 1, giving centres x = 0, 50 and 100 at y = 50. Half
    // the width of 3 is taken off each, hence -1.5, 48.5 and 98.5.
    EXPECT_EQ(surface.Calls("Rectangle"), (std::vector<std::string>{"Rectangle(-1.5, 48.5, 3, 3)",
                                                                     "Rectangle(48.5, 48.5, 3, 3)",
                                                                     "Rectangle(98.5, 48.5, 3, 3)"}));
    EXPECT_EQ(surface.Calls("FillPath").size(), 1u);

    f.Graphics().SetPositionsCount(1);
    EXPECT_TRUE(f.Draw().Calls("Rectangle").empty());
}

TEST(XYCurves, PointsWithoutAFiniteValueAreLeftOut)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {nan, inf})
    {
        CXYFixture f([bad](double t) { return t > 0.4 && t < 0.6 ? bad : t; }, [](double t) { return t; });
        f.Graphics().SetPositionsCount(11); // t = 0.5 is bad
        EXPECT_EQ(f.Draw().Calls("Rectangle").size(), 10u);
        f.Graphics().SetGraphStyle(CXYCurvesGraphics::kCurve);
        const auto surface = f.Draw();
        // Eleven points make ten segments, and the bad point belongs to two of them, 0.4 to 0.5
        // and 0.5 to 0.6, which leaves eight.
        EXPECT_EQ(surface.Calls("StrokePath").size(), 8u);
        for (const std::string& call : surface.calls)
            EXPECT_EQ(call.find("nan"), std::string::npos) << call;
    }
}

TEST(XYCurves, RedrawsOnChangesAndNotifiesExtraPixelsOnValueAxisZoom)
{
    CXYFixture f([](double t) { return t; }, [](double t) { return t; });
    Tests::CCounter redraws, extra;
    f.Graphics().GetRedrawEvent().AddListener(redraws);
    f.Graphics().GetExtraPixelsChangedEvent().AddListener(extra);
    f.Graphics().SetColor(Core::CColor(0, 0, 0));
    f.Graphics().SetLineWidth(std::nan(""));
    f.Graphics().SetPositionsCount(1024);
    // None of the three calls above may redraw, the NaN width included.
    EXPECT_EQ(redraws.count, 0);
    f.Graphics().SetGraphStyle(1);
    f.xCurve.SetValue(CLambdaFunction([](double) { return 0.5; }));
    EXPECT_EQ(redraws.count, 2);
    f.viewer.GetXControl().GetYConfig().SetZoom(3.0);
    EXPECT_EQ(extra.count, 1);
    // Zoom 3 makes the plot 3 * 101 = 303 pixels wide, 202 more than its size. The x curve's value
    // axis runs across the plot, so its Y config changes the X extra pixels.
    EXPECT_DOUBLE_EQ(f.Graphics().GetXExtraPixels(), 202.0);
    // The counters were declared after the fixture and are destroyed first, so they have to leave
    // its events before that.
    f.Graphics().GetRedrawEvent().RemoveListener(redraws);
    f.Graphics().GetExtraPixelsChangedEvent().RemoveListener(extra);
}
