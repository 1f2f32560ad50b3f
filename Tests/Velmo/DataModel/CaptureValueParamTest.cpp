/*
 * Tests params whose value is computed from other objects: a curve evaluated at x, or a surface
 * evaluated at x and y. A change in a source republishes the result, and the descriptor mirrors
 * the curve's Y axis or the surface's Z axis. When a source is missing, the value falls back to
 * the descriptor's default. Capture gestures of the sources merge into one, which lasts until the
 * last source holding it ends, is disconnected or is destroyed. The sources are not owned, so the
 * tests destroy sources and value params in different orders.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "CaptureObjectTestSupport.h"
#include "LinkTestSupport.h"
#include "Velmo/DataModel/Objects/CaptureCurve.h"
#include "Velmo/DataModel/Objects/CaptureCurveValueParam.h"
#include "Velmo/DataModel/Objects/CaptureSurface.h"
#include "Velmo/DataModel/Objects/CaptureSurfaceValueParam.h"

using namespace Velmo;
using namespace Velmo::DataModel::Objects;
using Tests::CCountedBinaryFunction;
using Tests::CCountedFunction;
using Tests::CEventLog;
using Tests::CRangeParam;

namespace
{

std::unique_ptr<CCaptureCurve> MakeCurve(double slope, int& alive, double yMin, double yMax, double yDefault)
{
    auto curve = std::make_unique<CCaptureCurve>(new CCountedFunction(slope, alive), 1);
    CParamInfo& y = curve->GetInfo().GetYInfo();
    y.SetMax(yMax);
    y.SetMin(yMin);
    y.SetDefault(yDefault);
    y.SetUnit("dB");
    return curve;
}

class CurveValueParamTest : public ::testing::Test
{
protected:
    // Declared ahead of the curve because the curve's initialiser passes it on by reference, and
    // members are initialised in this order.
    int alive = 0;
    std::unique_ptr<CCaptureCurve> curve = MakeCurve(2, alive, -20, 20, 5);
    CRangeParam x{0, 10, 3};
};

// With slope 2, x = 3 gives 6 and x = 4 gives 8; replacing the function by one of slope -1 gives
// -4. The text takes its unit from the curve's Y axis.
TEST_F(CurveValueParamTest, ValueIsTheCurveAtX)
{
    CCaptureCurveValueParam value(curve.get(), &x);
    EXPECT_EQ(value.GetValue(), 6);
    std::unique_ptr<char[]> text(value.GetValueAsText());
    EXPECT_STREQ(text.get(), "6.00 dB");

    CEventLog log;
    double seen = 0;
    log.Listen(value.GetValueChangedEvent(), "changed", [&] { seen = value.GetValue(); });
    x.SetValue(4);
    EXPECT_EQ(seen, 8);
    curve->SetValue(CCountedFunction(-1, alive));
    EXPECT_EQ(seen, -4);
    EXPECT_EQ(log.entries.size(), 2u);
}

// A param that never had a curve uses its own default, 0. Once connected it takes the Y axis
// default, 5, and keeps it after the curve is taken away.
TEST_F(CurveValueParamTest, MissingSourceGivesTheDescriptorDefault)
{
    CCaptureCurveValueParam fresh;
    EXPECT_EQ(fresh.GetValue(), 0);

    CCaptureCurveValueParam noX(curve.get(), nullptr);
    EXPECT_EQ(noX.GetValue(), 5);

    CCaptureCurveValueParam value(curve.get(), &x);
    value.ConnectCurve(nullptr);
    EXPECT_EQ(value.GetValue(), 5);
    value.Disconnect();
    EXPECT_EQ(value.GetValue(), 5);
}

// ConnectCurve moves the descriptor's listening as well: the first curve's later maximum of 80
// must not replace the new curve's 1.
TEST_F(CurveValueParamTest, DescriptorFollowsTheCurveYAxis)
{
    CCaptureCurveValueParam value(curve.get(), &x);
    EXPECT_EQ(value.GetInfo().GetMin(), -20);
    EXPECT_EQ(value.GetInfo().GetMax(), 20);
    EXPECT_STREQ(value.GetInfo().GetUnit(), "dB");

    curve->GetInfo().GetYInfo().SetMax(40);
    EXPECT_EQ(value.GetInfo().GetMax(), 40);

    auto other = MakeCurve(1, alive, 0, 1, 0.5);
    value.ConnectCurve(other.get());
    EXPECT_EQ(value.GetInfo().GetMax(), 1);
    curve->GetInfo().GetYInfo().SetMax(80);
    EXPECT_EQ(value.GetInfo().GetMax(), 1);
}

TEST_F(CurveValueParamTest, OverlappingCapturesGiveOneBeginAndOneEnd)
{
    // Each step: 'X'/'x' begin/end on the x param, 'C'/'c' on the curve.
    for (const char* steps : {"XCxc", "XCcx", "CXxc", "CXcx", "XxCc"})
    {
        SCOPED_TRACE(steps);
        CCaptureCurveValueParam value(curve.get(), &x);
        CEventLog log;
        log.Listen(value.GetCaptureBeginEvent(), "begin");
        log.Listen(value.GetCaptureEndEvent(), "end");
        for (const char* s = steps; *s; ++s)
        {
            switch (*s)
            {
            case 'X': x.BeginCapture(); break;
            case 'x': x.EndCapture(); break;
            case 'C': curve->BeginCapture(); break;
            case 'c': curve->EndCapture(); break;
            }
        }
        // In XxCc no source holds between x and C, so two gestures are reported; in the other
        // sequences the two overlap and join.
        const std::string expected = std::string(steps) == "XxCc" ? "begin,end,begin,end" : "begin,end";
        std::string got;
        for (const auto& e : log.entries)
            got += (got.empty() ? "" : ",") + e;
        EXPECT_EQ(got, expected);
        EXPECT_FALSE(value.IsCapturing());
    }
}

// Replacing x drops its hold, but the curve still has one, so no end is sent yet; taking the curve
// away releases the last hold and sends it.
TEST_F(CurveValueParamTest, RemovedCapturedSourceNoLongerHoldsTheCapture)
{
    CRangeParam other(0, 10, 1);
    CCaptureCurveValueParam value(curve.get(), &x);
    CEventLog log;
    log.Listen(value.GetCaptureEndEvent(), "end");

    x.BeginCapture();
    curve->BeginCapture();
    value.ConnectX(&other);
    EXPECT_TRUE(value.IsCapturing());
    EXPECT_TRUE(log.entries.empty());
    value.ConnectCurve(nullptr);
    EXPECT_FALSE(value.IsCapturing());
    EXPECT_EQ(log.entries.size(), 1u);

    // The old sources' gestures no longer reach the object.
    x.EndCapture();
    curve->EndCapture();
    x.BeginCapture();
    EXPECT_FALSE(value.IsCapturing());
    EXPECT_EQ(value.GetValue(), 5);
}

// Each order of destruction; run under the sanitizers to see stale pointers.
TEST_F(CurveValueParamTest, DestroyedSourcesAreLetGo)
{
    auto xParam = std::make_unique<CRangeParam>(0, 10, 3);
    CCaptureCurveValueParam value(curve.get(), xParam.get());
    CEventLog log;
    log.Listen(value.GetCaptureEndEvent(), "end");
    xParam->BeginCapture();
    xParam.reset();
    EXPECT_FALSE(value.IsCapturing());
    EXPECT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(value.GetValue(), 5);

    // The param has an x again, so the 5 that follows is due to the missing curve alone.
    value.ConnectX(&x);
    curve.reset();
    EXPECT_EQ(value.GetValue(), 5);
    x.SetValue(1);
    x.BeginCapture();
    EXPECT_TRUE(value.IsCapturing());
}

TEST_F(CurveValueParamTest, ValueParamDestroyedFirstLeavesItsSources)
{
    auto value = std::make_unique<CCaptureCurveValueParam>(curve.get(), &x);
    CEventLog log;
    log.Listen(value->GetCaptureEndEvent(), "end");
    x.BeginCapture();
    // The log outlives the param, so it must leave the event before the param and its event are
    // destroyed. The gesture on x is still open at that point.
    log.StopListening();
    value.reset();
    x.SetValue(2);
    x.EndCapture();
    curve->GetInfo().GetYInfo().SetMax(1);
    curve->SetValue(CCountedFunction(3, alive));
    curve.reset();
    EXPECT_EQ(alive, 0);
}

class SurfaceValueParamTest : public ::testing::Test
{
protected:
    SurfaceValueParamTest()
    {
        // No x and y in 0..10 make this surface give -1, so that result can only be the default.
        CParamInfo& z = surface->GetInfo().GetZInfo();
        z.SetMax(100);
        z.SetMin(-1);
        z.SetDefault(-1);
    }

    int alive = 0;
    std::unique_ptr<CCaptureSurface> surface =
        std::make_unique<CCaptureSurface>(new CCountedBinaryFunction(1, alive), 1);
    CRangeParam x{0, 10, 2};
    CRangeParam y{0, 10, 3};
};

// The results follow x * y plus the function's first argument: 2 * 3 + 1 = 7, 2 * 5 + 1 = 11, 1 *
// 5 + 1 = 6 and, with 10, 1 * 5 + 10 = 15.
TEST_F(SurfaceValueParamTest, ValueIsTheSurfaceAtXY)
{
    CCaptureSurfaceValueParam value(surface.get(), &x, &y);
    EXPECT_EQ(value.GetValue(), 7);
    EXPECT_EQ(value.GetInfo().GetMax(), 100);

    CEventLog log;
    double seen = 0;
    log.Listen(value.GetValueChangedEvent(), "changed", [&] { seen = value.GetValue(); });
    y.SetValue(5);
    EXPECT_EQ(seen, 11);
    x.SetValue(1);
    EXPECT_EQ(seen, 6);
    surface->SetValue(CCountedBinaryFunction(10, alive));
    EXPECT_EQ(seen, 15);

    surface->GetInfo().GetZInfo().SetMax(50);
    EXPECT_EQ(value.GetInfo().GetMax(), 50);
}

// Without x or y the default taken from the Z axis, -1, is used; without a surface there was no
// axis to follow, which leaves 0.
TEST_F(SurfaceValueParamTest, AnyMissingSourceGivesTheDefault)
{
    CCaptureSurfaceValueParam noY(surface.get(), &x, nullptr);
    EXPECT_EQ(noY.GetValue(), -1);
    CCaptureSurfaceValueParam noX(surface.get(), nullptr, &y);
    EXPECT_EQ(noX.GetValue(), -1);
    CCaptureSurfaceValueParam noSurface(nullptr, &x, &y);
    EXPECT_EQ(noSurface.GetValue(), 0);
}

// Ends from x and y change nothing while the surface holds the gesture. Its removal sends the one
// end, and the surface's own end later adds no second.
TEST_F(SurfaceValueParamTest, CapturesOfThreeSourcesAndTheirRemoval)
{
    CCaptureSurfaceValueParam value(surface.get(), &x, &y);
    CEventLog log;
    log.Listen(value.GetCaptureBeginEvent(), "begin");
    log.Listen(value.GetCaptureEndEvent(), "end");
    y.BeginCapture();
    x.BeginCapture();
    surface->BeginCapture();
    x.EndCapture();
    y.EndCapture();
    EXPECT_TRUE(value.IsCapturing());
    EXPECT_EQ(log.entries, (std::vector<std::string>{"begin"}));
    value.ConnectSurface(nullptr);
    EXPECT_FALSE(value.IsCapturing());
    EXPECT_EQ(log.entries, (std::vector<std::string>{"begin", "end"}));
    surface->EndCapture();
    EXPECT_EQ(log.entries.size(), 2u);
}

TEST_F(SurfaceValueParamTest, DestroyedSourcesAreLetGo)
{
    auto yParam = std::make_unique<CRangeParam>(0, 10, 3);
    auto value = std::make_unique<CCaptureSurfaceValueParam>(surface.get(), &x, yParam.get());
    yParam->BeginCapture();
    yParam.reset();
    EXPECT_FALSE(value->IsCapturing());
    EXPECT_EQ(value->GetValue(), -1);
    surface.reset();
    EXPECT_EQ(value->GetValue(), -1);
    value.reset();
    x.SetValue(5);
    x.BeginCapture();
}

// A link or other follower of a value param learns of its destruction.
TEST(ValueParamDestroyEventTest, NotifiedOnceAsDestructionBegins)
{
    for (int kind = 0; kind < 2; ++kind)
    {
        std::unique_ptr<DataModel::IDestroyNotifier> object;
        if (kind == 0)
            object = std::make_unique<CCaptureCurveValueParam>();
        else
            object = std::make_unique<CCaptureSurfaceValueParam>();
        CEventLog log;
        // The listener removes itself while the event is running, because the event is destroyed
        // with the object right after and the log lives on.
        log.Listen(object->GetDestroyEvent(), "destroyed", [&log] { log.StopListening(); });
        object.reset();
        EXPECT_EQ(log.entries, (std::vector<std::string>{"destroyed"}));
    }
}

} // namespace
