/*
 * Checks two recorders that sample a source by timer and present the samples over time: a param
 * becomes a curve, and a curve becomes a surface. A manual timer provider and a virtual clock
 * stand in for real time, so advancing the timers both triggers samples and dates them. Time runs
 * along x in seconds, with 0 as now and the past negative. Between samples the recorders
 * interpolate, and before the first one they answer with a default taken from the source, or with
 * 0 once disconnected. The remaining tests cover history sizes, pauses, long uptimes and the
 * destruction of source or recorder in either order.
 */
#include <memory>

#include <gtest/gtest.h>

#include "Support/ManualTimerProvider.h"
#include "TimeTestSupport.h"
#include "VirtualClock.h"
#include "Velmo/DataModel/Objects/CaptureCurve.h"
#include "Velmo/DataModel/Objects/CaptureSurfaceFromCurveOverTime.h"
#include "Velmo/DataModel/Objects/CurveFromParamOverTime.h"
#include "Velmo/Math/ConstantFunction.h"

namespace Velmo::Tests
{
namespace
{

using DataModel::Objects::CCaptureCurve;
using DataModel::Objects::CCaptureSurfaceFromCurveOverTime;
using DataModel::Objects::CCurveFromParamOverTime;

// Target for a TCommand, so that a test can count how often an event fires.
struct CCounter
{
    int count = 0;
    void Count() { ++count; }
};

// A curve recording a param that ranges from 0 to 10. The curve is declared last and so destroyed
// first, while the source, the timers and the listener it refers to still exist.
class CurveOverTimeTest : public ::testing::Test
{
protected:
    CurveOverTimeTest() : clock(timers), source(0, 10, 0, "Level")
    {
        // Set to 5, unlike the param's initial 0, so that an answer from the default can be told
        // from a sample.
        source.GetInfo().SetDefault(5);
        curve = std::make_unique<CCurveFromParamOverTime>(&source, &timers);
        // Sample times have to come from the virtual clock; with a real one they would not match
        // the steps made by the timers.
        curve->SetCounterFunction(&CVirtualClock::Read);
        curve->GetValueChangedEvent().AddListener(onChange);
    }
    ~CurveOverTimeTest() override
    {
        // A test may already have destroyed the curve, and its event with it.
        if (curve)
            curve->GetValueChangedEvent().RemoveListener(onChange);
    }

    double At(double x) const { return curve->GetValue().Evaluate(x); }

    CManualTimerProvider timers;
    CVirtualClockScope clock;
    CTimeTestParam source;
    CCounter changes;
    Core::TCommand<CCounter> onChange{&changes, &CCounter::Count};
    std::unique_ptr<CCurveFromParamOverTime> curve;
};

TEST_F(CurveOverTimeTest, DescriptorFollowsTheSourceAndTheHistoryLength)
{
    const auto& info = curve->GetInfo();
    EXPECT_STREQ(info.GetXInfo().GetName(), "time");
    EXPECT_STREQ(info.GetXInfo().GetUnit(), "s");
    EXPECT_EQ(info.GetXInfo().GetMin(), -10.0);
    EXPECT_EQ(info.GetXInfo().GetMax(), 0.0);
    EXPECT_STREQ(info.GetYInfo().GetName(), "Level");
    EXPECT_EQ(info.GetYInfo().GetMax(), 10.0);
    // info is a reference held across the changes, so the descriptor itself has to follow the
    // source, without being fetched again.
    source.GetInfo().SetMax(20);
    EXPECT_EQ(info.GetYInfo().GetMax(), 20.0);
    curve->SetHistoryLength(2500);
    // The length is given in milliseconds and the axis is in seconds: 2500 becomes -2.5.
    EXPECT_EQ(info.GetXInfo().GetMin(), -2.5);
    EXPECT_EQ(curve->GetHistory().GetDuration(), 2.5);
}

// One slot per sampling period, rounded up to a power of two.
TEST(RecordedOverTimeCapacityTest, HistoryCapacities)
{
    CManualTimerProvider timers;
    struct Case
    {
        int historyMs;
        int refreshMs; // 0: keep the default
        int curveSlots;
        int surfaceSlots;
    };
    // By default the curve samples every 50 ms and the surface every 100 ms. 10000 ms thus need
    // 200 and 100 slots, rounded up to 256 and 128; with a period of 20 ms both need 500 and get
    // 512. Two slots are the minimum, also for a zero or negative length.
    const Case cases[] = {
        {10000, 0, 256, 128}, {5000, 0, 128, 64}, {1000, 0, 32, 16}, {10000, 20, 512, 512},
        {100, 0, 2, 2},       {0, 0, 2, 2},       {-50, 0, 2, 2},
    };
    for (const Case& c : cases)
    {
        CCurveFromParamOverTime curve(nullptr, &timers);
        CCaptureSurfaceFromCurveOverTime surface(nullptr, &timers);
        if (c.refreshMs)
        {
            curve.SetRefreshTime(c.refreshMs);
            surface.SetRefreshTime(c.refreshMs);
        }
        curve.SetHistoryLength(c.historyMs);
        surface.SetHistoryLength(c.historyMs);
        EXPECT_EQ(curve.GetHistory().GetCapacity(), c.curveSlots) << c.historyMs << "/" << c.refreshMs;
        EXPECT_EQ(surface.GetHistory().GetCapacity(), c.surfaceSlots) << c.historyMs << "/" << c.refreshMs;
    }
    // The recorders of each round are destroyed by now and must have taken their timers with them.
    EXPECT_EQ(timers.GetTimerCount(), 0);
}

TEST(RecordedOverTimeCapacityTest, RefreshPeriodBelowTwoCountsAsOne)
{
    CManualTimerProvider timers;
    CCurveFromParamOverTime curve(nullptr, &timers);
    for (int ms : {1, 0, -3})
    {
        curve.SetRefreshTime(ms);
        EXPECT_EQ(curve.GetRefreshTime(), 1) << ms;
        // At 1 ms the default history of 10000 ms needs 10000 slots, and the next power of two is
        // 16384.
        EXPECT_EQ(curve.GetHistory().GetCapacity(), 16384) << ms;
        // A new period replaces the timer; a second one would sample twice.
        EXPECT_EQ(timers.GetTimerCount(), 1);
    }
}

TEST_F(CurveOverTimeTest, FirstSampleAnswersForNowAndTheDefaultForThePast)
{
    // Nothing is recorded yet, so even now is answered by the default.
    EXPECT_EQ(At(0), 5.0);
    source.SetValue(2);
    timers.Advance(50);
    EXPECT_EQ(curve->GetHistory().GetPointsCount(), 1);
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(At(0), 2.0);
    // Times after the newest sample hold its value.
    EXPECT_EQ(At(1), 2.0);
    // The first value is not stretched back: just before its sample the default applies again.
    EXPECT_EQ(At(-0.01), 5.0);
}

TEST_F(CurveOverTimeTest, SamplesInterpolateAndAgeOut)
{
    // One sample per 50 ms step puts these values at x = -0.15, -0.1, -0.05 and 0.
    const double values[] = {0, 4, 8, 6};
    for (double v : values)
    {
        source.SetValue(v);
        timers.Advance(50);
    }
    EXPECT_EQ(changes.count, 4);
    struct Case
    {
        double x;
        double expected;
    };
    // -0.025 lies midway between 8 and 6 and gives 7; -0.125 lies midway between 0 and 4 and gives
    // 2. -0.2 is before the first sample and gives the default of 5.
    const Case cases[] = {{0, 6}, {-0.025, 7}, {-0.05, 8}, {-0.1, 4}, {-0.125, 2}, {-0.15, 0}, {-0.2, 5}};
    for (const Case& c : cases)
        EXPECT_NEAR(At(c.x), c.expected, 1e-9) << c.x;
}

TEST_F(CurveOverTimeTest, PauseStopsSamplesAndTimeGoesOn)
{
    source.SetValue(1);
    timers.Advance(50);
    curve->SetPaused(true);
    EXPECT_TRUE(curve->IsPaused());
    source.SetValue(9);
    // Ten periods pass without a sample or a notification, but the clock moves on, so the first
    // sample ages.
    timers.Advance(500);
    EXPECT_EQ(curve->GetHistory().GetPointsCount(), 1);
    EXPECT_EQ(changes.count, 1);
    curve->SetPaused(false);
    timers.Advance(50);
    EXPECT_EQ(curve->GetHistory().GetPointsCount(), 2);
    // The two samples lie 0.55 s apart and are joined across the pause.
    EXPECT_NEAR(At(-0.275), 5.0, 1e-9);
    // The first sample is 0.55 s old, so this point lies before it and gets the default.
    EXPECT_EQ(At(-0.6), 5.0);
}

TEST_F(CurveOverTimeTest, NewPeriodOrLengthDiscardsTheHistory)
{
    timers.Advance(150);
    ASSERT_EQ(curve->GetHistory().GetPointsCount(), 3);
    curve->SetRefreshTime(25);
    EXPECT_EQ(curve->GetHistory().GetPointsCount(), 0);
    EXPECT_EQ(timers.GetTimerCount(), 1);
    // The new period is in force: 100 ms now hold four samples instead of two.
    timers.Advance(100);
    EXPECT_EQ(curve->GetHistory().GetPointsCount(), 4);
    curve->SetHistoryLength(3000);
    EXPECT_EQ(curve->GetHistory().GetPointsCount(), 0);
}

TEST_F(CurveOverTimeTest, DisconnectKeepsSamplesWithADefaultOfZero)
{
    source.SetValue(3);
    timers.Advance(50);
    curve->Disconnect();
    EXPECT_EQ(curve->GetSource(), nullptr);
    timers.Advance(200);
    EXPECT_EQ(curve->GetHistory().GetPointsCount(), 1);
    EXPECT_EQ(At(0), 3.0);
    // While connected this would have been the source's default of 5.
    EXPECT_EQ(At(-1), 0.0);
    // The Y axis keeps the maximum it had when the source was let go.
    source.GetInfo().SetMax(30);
    EXPECT_EQ(curve->GetInfo().GetYInfo().GetMax(), 10.0);
}

// Sample times stay exact far beyond the range of single precision (six
// days) and of a 64-bit product of nanoseconds by 1000 (about 107 days).
TEST_F(CurveOverTimeTest, HistoryKeepsWorkingAfterLongUptimes)
{
    // The first is about 6.9 days, or 600000 s, where single precision steps by 0.0625 s and could
    // not separate samples 50 ms apart. The second is 200 days, whose nanoseconds times 1000
    // exceed a signed 64-bit integer.
    const int64_t uptimesMs[] = {600000LL * 1000, 200LL * 86400 * 1000};
    for (int64_t uptime : uptimesMs)
    {
        // Discards the samples of the previous round, even though the length stays the same;
        // otherwise the second round would count more than 20.
        curve->SetHistoryLength(10000);
        CVirtualClock::offsetMs = uptime;
        for (int i = 0; i < 20; ++i)
        {
            source.SetValue(i % 2 ? 10 : 0);
            timers.Advance(50);
        }
        EXPECT_EQ(curve->GetHistory().GetPointsCount(), 20) << uptime;
        EXPECT_NEAR(At(-0.025), 5.0, 1e-6) << uptime;
        EXPECT_NEAR(curve->GetHistory().GetPointsPerSecond(), 20.0, 1e-6) << uptime;
    }
}

TEST_F(CurveOverTimeTest, DestroyedSourceIsLetGo)
{
    auto dying = std::make_unique<CTimeTestParam>(0, 1, 1);
    curve->Connect(dying.get());
    timers.Advance(50);
    // The source dies while connected, so the curve has to drop its pointer by itself, or the next
    // timer step would read a dead object.
    dying.reset();
    EXPECT_EQ(curve->GetSource(), nullptr);
    timers.Advance(100);
    EXPECT_EQ(curve->GetHistory().GetPointsCount(), 1);
    EXPECT_EQ(At(0), 1.0);
}

TEST_F(CurveOverTimeTest, DestroyedCurveLeavesTimerAndSource)
{
    CCounter destroyed;
    Core::TCommand<CCounter> onDestroyed(&destroyed, &CCounter::Count);
    curve->GetDestroyEvent().AddListener(onDestroyed);
    // Has to happen before the reset: the fixture's destructor skips a curve that is already gone.
    curve->GetValueChangedEvent().RemoveListener(onChange);
    curve.reset();
    EXPECT_EQ(destroyed.count, 1);
    EXPECT_EQ(timers.GetTimerCount(), 0);
    // A change of the source and a timer step after the curve's end must not reach it any more.
    source.GetInfo().SetMax(3);
    timers.Advance(100);
}

// A surface recording a curve that starts as the constant 1. As in the curve's fixture, the
// recorder is declared last and goes before what it uses.
class SurfaceOverTimeTest : public ::testing::Test
{
protected:
    SurfaceOverTimeTest() : clock(timers), source(new Math::CConstantFunction(1), 1)
    {
        // The axes shift by one: the source's X becomes the surface's Y and its Y becomes Z, since
        // time takes X.
        source.GetInfo().GetXInfo().SetName("frequency");
        source.GetInfo().GetYInfo().SetName("gain");
        source.GetInfo().GetYInfo().SetMin(-3);
        source.GetInfo().GetYInfo().SetDefault(-2);
        surface = std::make_unique<CCaptureSurfaceFromCurveOverTime>(&source, &timers);
        surface->SetCounterFunction(&CVirtualClock::Read);
    }

    // x is the time and y the position along the recorded curve.
    double At(double x, double y) const { return surface->GetValue().Evaluate(x, y); }

    CManualTimerProvider timers;
    CVirtualClockScope clock;
    CCaptureCurve source;
    std::unique_ptr<CCaptureSurfaceFromCurveOverTime> surface;
};

TEST_F(SurfaceOverTimeTest, RecordsCurvesWithTheSourcesAxes)
{
    const auto& info = surface->GetInfo();
    EXPECT_STREQ(info.GetXInfo().GetName(), "time");
    EXPECT_STREQ(info.GetYInfo().GetName(), "frequency");
    EXPECT_STREQ(info.GetZInfo().GetName(), "gain");
    EXPECT_EQ(surface->GetRefreshTime(), 100);
    EXPECT_EQ(At(0, 0.5), -2.0);

    timers.Advance(100);
    source.SetValue(Math::CConstantFunction(3));
    timers.Advance(100);
    EXPECT_EQ(surface->GetHistory().GetPointsCount(), 2);
    EXPECT_EQ(At(0, 0.5), 3.0);
    // Halfway between the constant 1 recorded 100 ms ago and the 3 recorded now, hence 2.
    EXPECT_NEAR(At(-0.05, 0.5), 2.0, 1e-9);
    EXPECT_EQ(At(-0.5, 0.5), -2.0);
}

TEST_F(SurfaceOverTimeTest, DisconnectNotifiesAndDefaultsToZero)
{
    timers.Advance(100);
    CCounter changes;
    Core::TCommand<CCounter> onChange(&changes, &CCounter::Count);
    surface->GetValueChangedEvent().AddListener(onChange);
    surface->Disconnect();
    // Disconnecting changes what the surface answers for the past, from -2 to 0, so it notifies
    // although no sample was added.
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(At(0, 0), 1.0);
    EXPECT_EQ(At(-1, 0), 0.0);
    // onChange is local and dies before the surface, which belongs to the fixture.
    surface->GetValueChangedEvent().RemoveListener(onChange);
}

// A surface recording a recorded curve; destroyed in either order (ASan).
TEST(RecordedChainTest, SurfaceOverARecordedCurveSurvivesEitherDestructionOrder)
{
    for (bool curveFirst : {true, false})
    {
        CManualTimerProvider timers;
        CVirtualClockScope clock(timers);
        CTimeTestParam param(0, 1, 0.5);
        auto curve = std::make_unique<CCurveFromParamOverTime>(&param, &timers);
        auto surface = std::make_unique<CCaptureSurfaceFromCurveOverTime>(curve.get(), &timers);
        // Fills both histories first, with the surface sampling a curve that is itself being
        // recorded.
        timers.Advance(200);
        if (curveFirst)
        {
            // The surface loses its source but its timer runs on, so the steps that follow must
            // not reach the dead curve.
            curve.reset();
            EXPECT_EQ(surface->GetSource(), nullptr);
            timers.Advance(200);
        }
        else
        {
            // Here the curve goes on sampling after its listener is gone, and must no longer
            // notify the surface.
            surface.reset();
            timers.Advance(200);
        }
    }
}

} // namespace
} // namespace Velmo::Tests
