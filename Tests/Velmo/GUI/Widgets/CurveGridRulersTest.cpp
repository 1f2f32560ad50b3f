// A curve graph framed by the curve grid and the two curve rulers on the same curve, in its
// three styles, against a reference picture; the grid and rulers follow the curve's axes and
// not the graph's orientation.
#include "Velmo/GUIWidgets/CurveGraphics.h"
#include "Velmo/GUIWidgets/CurveGridRulers.h"
#include "Velmo/DataModel/Objects/CaptureCurve.h"

#include "PlotFixtures.h"
#include "../../Graphics/RecordingDrawSurface.h"
#include "../../Graphics/ReferenceImage.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Velmo;
using Core::C2DSize;
using DataModel::GUIWidgets::CGUICurveGridViewer;
using DataModel::GUIWidgets::CGUICurveViewer;
using DataModel::GUIWidgets::CGUIXCurveRuler;
using DataModel::GUIWidgets::CGUIYCurveRuler;
using DataModel::Objects::CCaptureCurve;
using Tests::CCanvas;
using Tests::CLambdaFunction;

namespace
{
// A curve over x in 0..4 and y in 0..1 with its default at 0.25.
struct CFramedCurve
{
    // The curve has y default 0.25 rather than 0, so the baseline of bars and fills lies inside
    // the picture instead of on its lower edge.
    explicit CFramedCurve(int style)
        : curve(new CLambdaFunction([](double x) { return 0.5 + 0.4 * std::sin(x * 1.4); }), 1), graph(&curve),
          grid(&curve), xRuler(&curve), yRuler(&curve)
    {
        auto& info = curve.GetInfo();
        info.GetXInfo().SetMax(4);
        info.GetYInfo().SetMax(1);
        info.GetYInfo().SetDefault(0.25);
        graph.GetCurveGraphics().SetGraphStyle(style);
        graph.GetCurveGraphics().SetColor(Core::CColor(20, 60, 200));
        // Bars need discrete positions: 17 of them over 0..4 are 4 / 16 = 0.25 apart. The other
        // two styles keep the graph's own sampling.
        if (style == 1)
            graph.GetControl().GetXConfig().SetPositionsCount(17);
        // Each view holds its own position count, so the grid can draw a line at every whole x (0,
        // 1, 2, 3, 4) while the ruler labels only 0, 2 and 4.
        grid.GetControl().GetXConfig().SetPositionsCount(5);
        xRuler.GetControl().GetXConfig().SetPositionsCount(3);
        grid.GetControl().GetYConfig().SetPositionsCount(5);
        yRuler.GetControl().GetYConfig().SetPositionsCount(3);
        grid.GetGridGraphics().SetColor(Core::CColor(200, 200, 200));
        grid.GetGridGraphics().SetOriginColor(Core::CColor(120, 120, 120));
        xRuler.GetRulerGraphics().SetCentred(true);
        yRuler.GetRulerGraphics().SetCentred(true);
        // Sizes are one pixel more than a multiple of the intervals: 81 columns give 80 / 4 = 20
        // between grid lines and 49 rows give 48 / 4 = 12. Graph and grid must have the same size,
        // or the curve would not fit its lines.
        graph.GetCurveGraphics().SetSize(C2DSize(81, 49));
        grid.GetGridGraphics().SetSize(C2DSize(81, 49));
        xRuler.GetRulerGraphics().SetSize(C2DSize(81, 14));
        yRuler.GetRulerGraphics().SetSize(C2DSize(34, 49));
    }
    // The y ruler is 34 wide, so the plot starts at x + 36 after a gap of 2. The x ruler starts at
    // y + 50, just under the 49 rows. The grid is drawn before the graph so that the curve lies
    // over its lines.
    void DrawAt(CCanvas& canvas, int x, int y)
    {
        canvas.DrawAt(yRuler.GetRulerGraphics(), x, y);
        canvas.DrawAt(grid.GetGridGraphics(), x + 36, y);
        canvas.DrawAt(graph.GetCurveGraphics(), x + 36, y);
        canvas.DrawAt(xRuler.GetRulerGraphics(), x + 36, y + 50);
    }

    // Declared before the four views because their constructors take its address; it is also
    // destroyed after them.
    CCaptureCurve curve;
    CGUICurveViewer graph;
    CGUICurveGridViewer grid;
    CGUIXCurveRuler xRuler;
    CGUIYCurveRuler yRuler;
};
} // namespace

TEST(CurveGridRulers, ACurveInItsThreeStylesWithGridAndRulersMatchesItsPicture)
{
    constexpr int kW = 3 * 132, kH = 72;
    CCanvas canvas(kW, kH);
    for (int style : {0, 1, 2})
    {
        // A new fixture per style keeps settings such as the bars' position count from reaching
        // the next picture. One picture takes 36 + 81 = 117 of its 132 columns.
        CFramedCurve framed(style);
        framed.DrawAt(canvas, style * 132, 6);
    }
    EXPECT_TRUE(Tests::MatchesReference(canvas.Pixels(), kW, kH, "widget-curve-grid-rulers", 8));
}

TEST(CurveGridRulers, FollowTheCurvesAxesButNotTheGraphsOrientation)
{
    CFramedCurve framed(0);
    // The grid's x lines, the x labels and the discrete samples share their columns.
    CCanvas canvas(81, 49);
    canvas.DrawAt(framed.grid.GetGridGraphics(), 0, 0);
    // Row 20 lies between the horizontal lines at rows 12 and 24, so only a vertical line can give
    // these pixels the grid colour, 200 = 0xC8 per channel.
    for (int column : {20, 40, 60, 80})
        EXPECT_EQ(canvas.At(column, 20), 0xFFC8C8C8u) << column;

    framed.grid.GetControl().SetVertical(true);
    CCanvas turned(81, 49);
    turned.DrawAt(framed.grid.GetGridGraphics(), 0, 0);
    EXPECT_EQ(turned.Pixels(), canvas.Pixels());

    // Without a curve the configurations follow no parameter: the rulers draw nothing.
    CGUIXCurveRuler lonely;
    // With a size set, an empty call list can only come from the missing curve, not from an empty
    // area.
    lonely.GetRulerGraphics().SetSize(C2DSize(50, 12));
    Tests::CRecordingDrawSurface surface;
    lonely.GetRulerGraphics().Draw(surface);
    EXPECT_TRUE(surface.calls.empty());
    EXPECT_EQ(lonely.GetRulerGraphics().GetOrientation(), 0);
    EXPECT_EQ(framed.yRuler.GetRulerGraphics().GetOrientation(), 1);
    // Connecting supplies the axis 0..4, and five positions on it give the whole-number labels
    // expected below.
    lonely.GetControl().Connect(&framed.curve);
    lonely.GetControl().GetXConfig().SetPositionsCount(5);
    surface.calls.clear();
    lonely.GetRulerGraphics().Draw(surface);
    EXPECT_EQ(surface.Calls("WriteText"), (std::vector<std::string>{"WriteText(0.00)", "WriteText(1.00)", "WriteText(2.00)",
                                                                     "WriteText(3.00)", "WriteText(4.00)"}));
}
