// The grid: main lines at whole steps from the default, subdivisions measured back from each
// main line, the origin lines on top, and its redraws and extra-pixel notifications.
#include "Velmo/GUIWidgets/GridGraphics.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"

#include "PlotFixtures.h"

#include <gtest/gtest.h>

#include <vector>

using namespace Velmo;
using Core::C2DSize;
using DataModel::GUIWidgets::CGUIGrid;
using DataModel::Objects::CParamInfo;
using Tests::CCanvas;
using Tests::kWhite;

namespace
{
constexpr uint32_t kMain = 0xFF000000, kOrigin = 0xFFFF0000, kSubdiv = 0xFF0000FF;

struct CGridFixture
{
    CGridFixture(int xPositions, double xDefault, int yPositions, double yDefault)
        : xInfo(1, 0, xPositions - 1, xDefault * (xPositions - 1)), yInfo(1, 0, yPositions - 1, yDefault * (yPositions - 1)),
          grid(&xInfo, &yInfo)
    {
        grid.GetXConfig().SetPositionsCount(xPositions);
        grid.GetYConfig().SetPositionsCount(yPositions);
        auto& g = grid.GetGridGraphics();
        g.SetOriginColor(Core::CColor(255, 0, 0));
        g.SetSubdivColor(Core::CColor(0, 0, 255));
    }
    // The colour of every column along row y (or of every row along column x).
    std::vector<int> Columns(CCanvas& canvas, int y, uint32_t colour, int width)
    {
        std::vector<int> found;
        for (int x = 0; x < width; ++x)
            if (canvas.At(x, y) == colour)
                found.push_back(x);
        return found;
    }

    CParamInfo xInfo, yInfo;
    CGUIGrid grid;
};
} // namespace

TEST(Grid, MainLinesStepFromTheDefaultWithSubdivisionsBeforeEachAndTheOriginOnTop)
{
    CGridFixture f(5, 0.0, 2, 0.0);
    f.grid.GetGridGraphics().SetShowYLines(false);
    f.grid.GetGridGraphics().SetXSubdivCount(4);
    f.grid.GetGridGraphics().SetSize(C2DSize(101, 10));
    CCanvas canvas(101, 10);
    canvas.DrawAt(f.grid.GetGridGraphics(), 0, 0);
    EXPECT_EQ(f.Columns(canvas, 4, kMain, 101), (std::vector<int>{25, 50, 75, 100}));
    EXPECT_EQ(f.Columns(canvas, 4, kOrigin, 101), (std::vector<int>{0}));
    const auto subdivs = f.Columns(canvas, 4, kSubdiv, 101);
    ASSERT_EQ(subdivs.size(), 16u);
    EXPECT_EQ((std::vector<int>(subdivs.begin(), subdivs.begin() + 4)), (std::vector<int>{5, 10, 15, 20}));
    // The vertical lines run the whole height (from the top pixel centre).
    EXPECT_EQ(canvas.At(25, 1), kMain);
    EXPECT_EQ(canvas.At(25, 9), kMain);

    // A default in the middle with 3 positions: main lines at both edges, the origin between.
    CGridFixture mid(3, 0.5, 3, 0.5);
    mid.grid.GetGridGraphics().SetSize(C2DSize(21, 11));
    CCanvas small(21, 11);
    small.DrawAt(mid.grid.GetGridGraphics(), 0, 0);
    EXPECT_EQ(mid.Columns(small, 2, kMain, 21), (std::vector<int>{0, 20}));
    EXPECT_EQ(small.At(10, 2), kOrigin);
    // Rows: main at the top and bottom edge, the y origin in the middle (x origin drawn last).
    EXPECT_EQ(small.At(5, 0), kMain);
    EXPECT_EQ(small.At(5, 10), kMain);
    EXPECT_EQ(small.At(5, 5), kOrigin);
    EXPECT_EQ(small.At(3, 3), kWhite);
}

TEST(Grid, ACountOfOneDrawsOnlyTheXOriginAndNoParamAnchorsAtTheEdges)
{
    CGridFixture f(1, 0.0, 1, 0.0);
    f.grid.GetXConfig().SetPositionsCount(1);
    f.grid.GetGridGraphics().SetSize(C2DSize(10, 10));
    CCanvas canvas(10, 10);
    canvas.DrawAt(f.grid.GetGridGraphics(), 0, 0);
    EXPECT_EQ(f.Columns(canvas, 5, kOrigin, 10), (std::vector<int>{0}));
    EXPECT_EQ(f.Columns(canvas, 5, kMain, 10), (std::vector<int>{}));

    CGUIGrid unbound;
    unbound.GetGridGraphics().SetSize(C2DSize(4, 4));
    CCanvas plain(4, 4);
    plain.DrawAt(unbound.GetGridGraphics(), 0, 0); // continuous: a line per pixel, anchored at 0
    EXPECT_EQ(plain.At(0, 3), kMain);
    EXPECT_FALSE(unbound.IsMouseSensitive());
}

TEST(Grid, RedrawsOnRealChangesAndNotifiesExtraPixelsOnZoomAndSize)
{
    CGridFixture f(5, 0.0, 5, 0.0);
    auto& g = f.grid.GetGridGraphics();
    g.SetSize(C2DSize(100, 50));
    Tests::CCounter redraws, extra;
    g.GetRedrawEvent().AddListener(redraws);
    g.GetExtraPixelsChangedEvent().AddListener(extra);
    g.SetLineWidth(2.0);
    g.SetLineWidth(2.0);
    g.SetXSubdivCount(0);
    EXPECT_EQ(redraws.count, 1);
    f.grid.GetYConfig().SetZoom(2.0);
    EXPECT_EQ(extra.count, 1);
    EXPECT_GE(redraws.count, 2);
    EXPECT_DOUBLE_EQ(g.GetYExtraPixels(), 50.0);
    g.SetSize(C2DSize(10, 10));
    EXPECT_EQ(extra.count, 2);
    g.GetRedrawEvent().RemoveListener(redraws);
    g.GetExtraPixelsChangedEvent().RemoveListener(extra);
}
