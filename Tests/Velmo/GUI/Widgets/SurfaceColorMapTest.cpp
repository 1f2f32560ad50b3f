// The surface colour map: cells per axis (sample rate, discrete axes, orientation), their
// premultiplied colours, the picture of a small map, and repaints on settings and zoom.
#include "Velmo/GUIWidgets/SurfaceColorMap.h"
#include "Velmo/DataModel/Objects/CaptureSurface.h"
#include "Velmo/Math/BinaryFunction.h"

#include "PlotFixtures.h"
#include "../../Graphics/ReferenceImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

using namespace Velmo;
using Core::C2DSize;
using DataModel::GUIWidgets::CGUISurfaceColorMap;
using DataModel::Objects::CCaptureSurface;
using Tests::CCanvas;

namespace
{
// A surface function given as a lambda, which also notes each point at which it is evaluated. The
// number of notes tells how many cells the map computed.
class CLambdaSurface : public Math::IBinaryFunction
{
public:
    CLambdaSurface(std::function<double(double, double)> f, std::vector<std::pair<double, double>>* calls)
        : f(std::move(f)), calls(calls)
    {
    }
    double Evaluate(double x, double y) const override
    {
        if (calls)
            calls->emplace_back(x, y);
        return f(x, y);
    }
    // A clone writes to the same list, so evaluations made through a copy are counted as well.
    IBinaryFunction* Clone() const override { return new CLambdaSurface(f, calls); }
    const char* GetTypeId() const override { return "{test-lambda-surface}"; }
    bool Serialize(Serialization::IWriteDataStream&) const override { return true; }
    bool DeSerialize(const Serialization::IReadDataStream&) override { return true; }

    std::function<double(double, double)> f;
    // Not owned, and may be null when nothing is to be recorded. The list must outlive this object
    // and its clones.
    std::vector<std::pair<double, double>>* calls;
};

// A surface over x and y in 0..1 (or 0..steps-1 for a stepped x) and z in 0..1.
struct CMapFixture
{
    explicit CMapFixture(std::function<double(double, double)> f, int xSteps = -1)
        : surface(new CLambdaSurface(std::move(f), &calls), 1), map(&surface)
    {
        auto& info = surface.GetInfo();
        info.GetXInfo().SetMax(1);
        info.GetYInfo().SetMax(1);
        info.GetZInfo().SetMax(1);
        // A stepped x axis needs both its value range and the control's number of positions: 5
        // steps mean values 0 to 4 and 5 positions. The default of -1 leaves x continuous.
        if (xSteps > 0)
        {
            info.GetXInfo().SetType(1);
            info.GetXInfo().SetMax(xSteps - 1);
            map.GetControl().GetXConfig().SetPositionsCount(xSteps);
        }
        // Drops evaluations made while the fixture was set up, so that the tests count their own.
        calls.clear();
    }
    // Reads one cell as a premultiplied ARGB value. Cells are stored row by row from the top
    // without padding. The position must lie inside the cells of the last drawing, since it is not
    // checked.
    uint32_t Cell(int x, int y)
    {
        const auto& cells = map.GetDrawer().GetCells();
        return static_cast<const uint32_t*>(cells.GetBits())[y * cells.GetSize().width + x];
    }
    // Painting is what brings the cells up to date, so this comes before any use of Cell. The
    // canvas itself is thrown away.
    void Draw(int width, int height)
    {
        map.GetDrawer().SetSize(C2DSize(width, height));
        CCanvas canvas(width, height);
        canvas.DrawAt(map.GetDrawer(), 0, 0);
    }

    // Declared before the surface, whose function holds a pointer to it, so it is destroyed after
    // the surface.
    std::vector<std::pair<double, double>> calls;
    CCaptureSurface surface;
    CGUISurfaceColorMap map;
};
} // namespace

TEST(SurfaceColorMap, CellCountsFollowTheSampleRateDiscreteAxesAndOrientation)
{
    struct Case
    {
        const char* what;
        int width, height, xSteps;
        float rate;
        int orientation;
        size_t cells;
    };
    // Half a cell per pixel turns 100 by 40 into 50 by 20. With five x positions the 300 pixels of
    // width need 5 columns. A map one pixel high has no extent along y and evaluates nothing.
    const Case cases[] = {
        {"one cell per pixel", 30, 20, -1, 1.0f, 0, 30 * 20},
        {"half a cell per pixel", 100, 40, -1, 0.5f, 0, 50 * 20},
        {"five x positions", 300, 10, 5, 1.0f, 0, 5 * 10},
        {"vertical swaps the counts", 200, 50, -1, 1.0f, 1, 50 * 200},
        {"one pixel high", 50, 1, -1, 1.0f, 0, 0},
    };
    for (const Case& c : cases)
    {
        CMapFixture f([](double x, double y) { return x * y; }, c.xSteps);
        f.map.GetDrawer().SetSampleRate(c.rate);
        f.map.GetDrawer().SetOrientation(c.orientation);
        // The settings above may have caused evaluations. Clearing here leaves those of a single
        // drawing, exactly one per cell.
        f.calls.clear();
        f.Draw(c.width, c.height);
        EXPECT_EQ(f.calls.size(), c.cells) << c.what;
    }

    // Vertical (6 cells across from the height, 4 down from the width): the surface's x
    // grows upwards, the bottom row is x 0 and the top row x 1.
    CMapFixture up([](double x, double) { return x; });
    up.map.GetDrawer().SetOrientation(1);
    up.Draw(4, 6);
    EXPECT_EQ(up.Cell(0, 3), 0xFF000000u);
    EXPECT_EQ(up.Cell(0, 0), 0xFFFFFFFFu);
    // White at both ends of the top row: the value changes from row to row and not along a row.
    EXPECT_EQ(up.Cell(5, 0), 0xFFFFFFFFu);
}

TEST(SurfaceColorMap, CellColoursArePremultipliedAndNotFiniteValuesStayTransparent)
{
    // Red to blue through green, at full and half opacity.
    CMapFixture f([](double x, double) { return x; });
    // The middle cell is pure green, so the colours are blended by hue: halfway from red at 0
    // degrees to blue at 240 is green at 120. Blending the channels would give a dark purple.
    f.map.GetDrawer().SetLowColor(Core::CColor(255, 0, 0));
    f.map.GetDrawer().SetHighColor(Core::CColor(0, 0, 255));
    f.Draw(3, 3);
    EXPECT_EQ(f.Cell(0, 1), 0xFFFF0000u);
    EXPECT_EQ(f.Cell(1, 1), 0xFF00FF00u);
    EXPECT_EQ(f.Cell(2, 1), 0xFF0000FFu);
    f.map.GetDrawer().SetOpacity(0.5);
    f.Draw(3, 3);
    // Half opacity gives alpha 0x80, and the full green is scaled by it to 0x80 too, since the
    // colours are premultiplied.
    EXPECT_EQ(f.Cell(1, 1), 0x80008000u);

    // Grey ramp by default; NaN cells are left transparent.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Five rows put y at 0, 0.25, 0.5, 0.75 and 1, so the limit of 0.9 affects one row. That is
    // row 0, as y grows upwards, while row 4 holds y 0.
    CMapFixture g([nan](double x, double y) { return y > 0.9 ? nan : x; });
    g.Draw(5, 5);
    EXPECT_EQ(g.Cell(2, 4), 0xFF7F7F7Fu);
    EXPECT_EQ(g.Cell(2, 0), 0u);
}

TEST(SurfaceColorMap, ASmallMapMatchesItsPicture)
{
    // The product of sine and cosine lies in -1..1, so the values stay within the z range of 0..1.
    CMapFixture f([](double x, double y) { return 0.5 + 0.5 * std::sin(x * 5.0) * std::cos(y * 4.0); });
    f.map.GetDrawer().SetLowColor(Core::CColor(10, 20, 120));
    f.map.GetDrawer().SetHighColor(Core::CColor(250, 220, 40));
    f.map.GetDrawer().SetSampleRate(0.25f);
    f.map.GetDrawer().SetSize(C2DSize(64, 40));
    // The canvas is 2 pixels larger than the map, which is drawn at 1, 1. The free border shows
    // anything painted outside the map.
    CCanvas canvas(66, 42);
    canvas.DrawAt(f.map.GetDrawer(), 1, 1);
    EXPECT_TRUE(Tests::MatchesReference(canvas.Pixels(), 66, 42, "widget-surface-colormap", 0));
}

TEST(SurfaceColorMap, SettingsRepaintAndZoomNotifiesTheExtraPixels)
{
    CMapFixture f([](double x, double) { return x; });
    auto& d = f.map.GetDrawer();
    d.SetSize(C2DSize(100, 40));
    Tests::CCounter redraws, settings, extra;
    d.GetRedrawEvent().AddListener(redraws);
    d.GetSettingsChangedEvent().AddListener(settings);
    d.GetExtraPixelsChangedEvent().AddListener(extra);
    // Black is already the low colour, so this call changes nothing. The five calls together must
    // raise three changes, each with one redraw.
    d.SetLowColor(Core::CColor(0, 0, 0));
    d.SetHighColor(Core::CColor(255, 255, 254));
    d.SetSampleRate(0.5f);
    d.SetSampleRate(std::numeric_limits<float>::quiet_NaN());
    d.SetAntiAlias(true);
    EXPECT_EQ(settings.count, 3);
    EXPECT_EQ(redraws.count, 3);
    // Orientation repaints without counting as a changed setting, so the two counters part here.
    d.SetOrientation(1);
    EXPECT_EQ(redraws.count, 4);
    EXPECT_EQ(settings.count, 3);
    f.map.GetControl().GetXConfig().SetZoom(2.5);
    EXPECT_EQ(extra.count, 1);
    // Zoom 2.5 makes the 100 pixels of width 250 long, 150 more than are visible.
    EXPECT_DOUBLE_EQ(d.GetXExtraPixels(), 150.0);
    EXPECT_FALSE(f.map.IsMouseSensitive());
    // The counters are destroyed before the fixture, so they are taken off its events first.
    d.GetRedrawEvent().RemoveListener(redraws);
    d.GetSettingsChangedEvent().RemoveListener(settings);
    d.GetExtraPixelsChangedEvent().RemoveListener(extra);
}
