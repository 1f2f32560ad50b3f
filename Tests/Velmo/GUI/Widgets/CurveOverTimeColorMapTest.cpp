// The curve-over-time colour map on a virtual clock: time cells written per tick, blends
// between samplings, pause and restart, stalls (a multiple of the ring included), resizing,
// both orientations and the painted ring.
#include "Velmo/GUIWidgets/CurveOverTimeColorMap.h"
#include "Velmo/DataModel/Objects/CaptureCurve.h"

#include "PlotFixtures.h"
#include "Support/ManualTimerProvider.h"

#include <gtest/gtest.h>

using namespace Velmo;
using Core::C2DSize;
using DataModel::GUIWidgets::CGUICurveOverTimeColorMap;
using DataModel::Objects::CCaptureCurve;
using Tests::CCanvas;
using Tests::CLambdaFunction;

namespace
{
// A constant curve (value = level, y in 0..1) shown on a map that ticks on a virtual clock.
struct CMapOnClock
{
    explicit CMapOnClock(int width, int height, double level = 1.0)
        : curve(new CLambdaFunction([this](double) { return this->level; }), 1), level(level), map(&timers, &curve)
    {
        curve.GetInfo().GetXInfo().SetMax(1);
        curve.GetInfo().GetYInfo().SetMax(1);
        map.GetDrawer().SetClock([this] { return double(timers.Now()); });
        map.GetDrawer().SetSize(C2DSize(width, height));
        // The first tick with a size makes the ring and starts the time at 0.
        map.GetDrawer().Tick();
    }
    int WrittenTimeCells()
    {
        int written = 0;
        for (int t = 0; t < map.GetDrawer().GetTimeCells(); ++t)
            written += map.GetDrawer().GetCell(t, 0) != 0;
        return written;
    }
    int CellsOfColour(uint32_t colour)
    {
        int count = 0;
        for (int t = 0; t < map.GetDrawer().GetTimeCells(); ++t)
            count += map.GetDrawer().GetCell(t, 0) == colour;
        return count;
    }

    Tests::CManualTimerProvider timers;
    CCaptureCurve curve;
    double level;
    CGUICurveOverTimeColorMap map;
};

constexpr uint32_t kWhiteCell = 0xFFFFFFFF, kBlackCell = 0xFF000000;
} // namespace

TEST(CurveOverTimeColorMap, EachFiftyMillisecondTickWritesTheCellsOfItsTime)
{
    CMapOnClock f(500, 100); // 500 cells of 10 ms
    EXPECT_EQ(f.map.GetUpdatePeriod(), 50);
    EXPECT_EQ(f.timers.GetTimerCount(), 1);
    for (int tick = 1; tick <= 20; ++tick)
    {
        f.timers.Advance(50);
        ASSERT_EQ(f.map.GetDrawer().GetWritePosition(), 5 * tick);
    }
    EXPECT_EQ(f.WrittenTimeCells(), 100);
    EXPECT_EQ(f.map.GetDrawer().GetCell(100, 99), kWhiteCell);

    // The newest cells are painted at the right edge, the unwritten ring is transparent.
    CCanvas canvas(500, 100);
    canvas.DrawAt(f.map.GetDrawer(), 0, 0);
    EXPECT_EQ(canvas.At(499, 50), kWhiteCell);
    EXPECT_EQ(canvas.At(410, 50), kWhiteCell);
    CCanvas dark(500, 100);
    dark.surface->GetSource().SetRGB(0.2, 0.2, 0.2);
    dark.surface->Paint();
    dark.DrawAt(f.map.GetDrawer(), 0, 0);
    EXPECT_EQ(dark.At(200, 50), 0xFF333333u);
    EXPECT_EQ(dark.At(499, 50), kWhiteCell);

    // Less than half a cell later nothing is written and no time is accounted.
    const int before = f.map.GetDrawer().GetWritePosition();
    f.timers.Advance(4);
    f.map.GetDrawer().Tick();
    EXPECT_EQ(f.map.GetDrawer().GetWritePosition(), before);
    f.timers.Advance(46); // the timer's own tick: 5 cells since the last write
    EXPECT_EQ(f.map.GetDrawer().GetWritePosition(), before + 5);
}

TEST(CurveOverTimeColorMap, CellsBetweenSamplingsBlendFromThePreviousValue)
{
    CMapOnClock f(100, 10, 0.0); // 100 cells of 50 ms: one cell per tick
    f.map.GetDrawer().SetDuration(1000); // 10 ms cells: 5 per tick
    f.timers.Advance(50);
    f.level = 1.0;
    f.timers.Advance(50);
    // Cells 6..9 blend from black to white, cell 10 is the new sampling.
    EXPECT_EQ(f.map.GetDrawer().GetCell(5, 0), kBlackCell);
    EXPECT_EQ(f.map.GetDrawer().GetCell(8, 0), 0xFF999999u); // 3/5 of the way
    EXPECT_EQ(f.map.GetDrawer().GetCell(10, 0), kWhiteCell);
}

TEST(CurveOverTimeColorMap, AStallRewritesTheWholeRingEvenAfterAnExactMultipleOfIt)
{
    for (int stall : {5000, 10000, 5020})
    {
        CMapOnClock f(500, 10, 0.0);
        f.timers.Advance(5000); // the whole ring written black
        ASSERT_EQ(f.CellsOfColour(kBlackCell), 500);
        const int before = f.map.GetDrawer().GetWritePosition();
        f.level = 1.0;
        // The clock jumps without ticks in between (a stalled UI thread).
        f.map.SetUpdatePeriod(1000000);
        f.timers.Advance(stall);
        f.map.GetDrawer().Tick();
        SCOPED_TRACE(stall);
        EXPECT_EQ(f.map.GetDrawer().GetWritePosition(), (before + stall / 10) % 500);
        EXPECT_EQ(f.map.GetDrawer().GetCell(f.map.GetDrawer().GetWritePosition(), 0), kWhiteCell);
        EXPECT_LE(f.CellsOfColour(kBlackCell), 1) << "cells kept from before the stall";
        // The time stays accounted in whole cells: the next tick writes exactly its own.
        f.timers.Advance(50);
        f.map.GetDrawer().Tick();
        EXPECT_EQ(f.map.GetDrawer().GetWritePosition(), (before + stall / 10 + 5) % 500);
    }
}

TEST(CurveOverTimeColorMap, PauseFreezesAndResumingRestartsFromZero)
{
    CMapOnClock f(500, 10);
    f.timers.Advance(200);
    EXPECT_EQ(f.map.GetDrawer().GetWritePosition(), 20);
    f.map.GetDrawer().SetPaused(true);
    EXPECT_TRUE(f.map.GetDrawer().IsPaused());
    f.timers.Advance(500);
    EXPECT_EQ(f.map.GetDrawer().GetWritePosition(), 20);
    EXPECT_EQ(f.WrittenTimeCells(), 20);
    f.map.GetDrawer().SetPaused(false);
    EXPECT_EQ(f.map.GetDrawer().GetWritePosition(), -1);
    EXPECT_EQ(f.WrittenTimeCells(), 0);
    f.timers.Advance(50);
    EXPECT_EQ(f.map.GetDrawer().GetWritePosition(), 5);

    // A change of duration clears too; a duration of 0 writes nothing.
    f.map.GetDrawer().SetDuration(0);
    f.timers.Advance(500);
    EXPECT_EQ(f.WrittenTimeCells(), 0);
}

TEST(CurveOverTimeColorMap, GrowingStretchesThePictureAndVerticalPutsTheNewestRowAtTheBottom)
{
    CMapOnClock f(200, 10); // 25 ms cells: 2 per tick
    f.timers.Advance(500);
    EXPECT_EQ(f.map.GetDrawer().GetWritePosition(), 20);
    f.map.GetDrawer().SetSize(C2DSize(400, 10));
    f.map.GetDrawer().Tick(); // prepares the new grid (no time has passed)
    EXPECT_EQ(f.map.GetDrawer().GetTimeCells(), 400);
    EXPECT_EQ(f.map.GetDrawer().GetWritePosition(), 40);
    EXPECT_EQ(f.map.GetDrawer().GetCell(30, 5), kWhiteCell);
    EXPECT_EQ(f.map.GetDrawer().GetCell(200, 5), 0u);

    CMapOnClock v(10, 100);
    v.map.GetDrawer().SetOrientation(1);
    v.timers.Advance(1000);
    EXPECT_EQ(v.map.GetDrawer().GetTimeCells(), 100);
    CCanvas canvas(10, 100);
    canvas.surface->GetSource().SetRGB(0.2, 0.2, 0.2);
    canvas.surface->Paint();
    canvas.DrawAt(v.map.GetDrawer(), 0, 0);
    EXPECT_EQ(canvas.At(5, 99), kWhiteCell);
    EXPECT_EQ(canvas.At(5, 10), 0xFF333333u);
}

TEST(CurveOverTimeColorMap, WithoutACurveTheMapTakesTheDefaultsColour)
{
    Tests::CManualTimerProvider timers;
    {
        CGUICurveOverTimeColorMap map(&timers);
        map.GetDrawer().SetClock([&] { return double(timers.Now()); });
        map.GetDrawer().SetSize(C2DSize(50, 10));
        timers.Advance(1000);
        EXPECT_EQ(map.GetDrawer().GetCell(map.GetDrawer().GetWritePosition(), 3), kBlackCell);
        EXPECT_FALSE(map.IsMouseSensitive());

        // Colour, sample rate and anti-alias changes repaint (once each, and only on a change).
        Tests::CCounter redraws;
        map.GetDrawer().GetRedrawEvent().AddListener(redraws);
        map.GetDrawer().SetLowColor(Core::CColor(0, 0, 0));
        map.GetDrawer().SetLowColor(Core::CColor(9, 0, 0));
        map.GetDrawer().SetSampleRate(0.5f);
        map.GetDrawer().SetAntiAlias(true);
        EXPECT_EQ(redraws.count, 3);
        map.GetDrawer().GetRedrawEvent().RemoveListener(redraws);
    }
    EXPECT_EQ(timers.GetTimerCount(), 0);
}
