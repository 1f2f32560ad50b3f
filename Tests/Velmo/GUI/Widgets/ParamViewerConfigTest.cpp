// Positions of a param on a widget: natural counts, steps, log scale, reversal, zoom and
// offset, positions zoom, and the controls built on the configuration.
#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/DataModel/Controls/ParamViewerConfig.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Velmo;
using namespace Velmo::DataModel;
using Controls::CParamControl;
using Controls::CParamViewerConfig;
using Objects::CParamInfo;

namespace
{
// One row of the table: how to set up the descriptor and the configuration, and what the
// conversion must give in both directions.
struct SPositionCase
{
    const char* what;
    // Kind of param, as the rows use it: 0 two-state, 1 integer, 2 continuous, 3 two-trigger.
    int type;
    double min, max;
    int positionsCount; // 0: leave the natural count
    bool log, reverse;
    double zoom, offset;
    double value;
    // False lets a position fall outside 0..1, as the row expecting -1.0 shows.
    bool clamp;
    double position;   // ValueToPosition(value, clamp)
    double backValue;  // PositionToValue(position) when not NaN
};

// Five positions over 0..10 lie 0.25 apart, so 3 (0.3) snaps to 0.25, and 0.25 * 10 = 2.5 comes
// back as the whole value 3. The log row expects the geometric middle, sqrt(20 * 20000) =
// 632.455532. With zoom 2 and offset 1 a position is value * 2 - 1, so 0.5 gives 0 and 0 gives -1;
// clamping turns that -1 into 0, which reads back as 0.5 and not as the original 0.
const SPositionCase kCases[] = {
    {"integer 0..10, natural 11 positions", 1, 0, 10, 0, false, false, 1, 0, 3, true, 0.3, 3},
    {"integer 0..10, 5 positions snap", 1, 0, 10, 5, false, false, 1, 0, 3, true, 0.25, 3},
    {"two-state 1..2", 0, 1, 2, 0, false, false, 1, 0, 2, true, 1.0, 2},
    {"two-trigger 0..1", 3, 0, 1, 0, false, false, 1, 0, 0, true, 0.0, 0},
    {"continuous", 2, -10, 10, 0, false, false, 1, 0, 5, true, 0.75, 5},
    {"continuous, 3 positions", 2, 0, 1, 3, false, false, 1, 0, 0.7, true, 0.5, 0.5},
    {"continuous reversed", 2, 0, 1, 0, false, true, 1, 0, 0.0, true, 1.0, 0.0},
    {"log 20..20000", 2, 20, 20000, 0, true, false, 1, 0, 632.455532, true, 0.5, 632.455532},
    {"log with minimum 0", 2, 0, 100, 0, true, false, 1, 0, 50, true, 0.0, NAN},
    {"zoom 2, offset 1, maximum", 2, 0, 1, 0, false, false, 2, 1, 1.0, true, 1.0, 1.0},
    {"zoom 2, offset 1, middle", 2, 0, 1, 0, false, false, 2, 1, 0.5, true, 0.0, 0.5},
    {"zoom 2, offset 1, minimum unclamped", 2, 0, 1, 0, false, false, 2, 1, 0.0, false, -1.0, 0.0},
    {"zoom 2, offset 1, minimum clamped", 2, 0, 1, 0, false, false, 2, 1, 0.0, true, 0.0, 0.5},
    {"integer reversed, 11 positions", 1, 0, 10, 0, false, true, 1, 0, 2, true, 0.8, 2},
};

// Empty on purpose: it just gives the suite its parameter type.
class ParamPositions : public ::testing::TestWithParam<SPositionCase>
{
};
} // namespace

TEST_P(ParamPositions, ValueToPositionAndBack)
{
    const SPositionCase& c = GetParam();
    CParamInfo info(c.type, c.min, c.max, c.min);
    CParamViewerConfig config(&info);
    // Zero must not be passed on, because SetPositionsCount(0) means a single position and not the
    // natural count.
    if (c.positionsCount != 0)
        config.SetPositionsCount(c.positionsCount);
    config.SetLogScale(c.log);
    config.SetReverse(c.reverse);
    config.SetZoom(c.zoom);
    config.SetOffset(c.offset);
    EXPECT_NEAR(config.ValueToPosition(c.value, c.clamp), c.position, 1e-9) << c.what;
    if (!std::isnan(c.backValue))
    {
        // Starts from the expected position, not the computed one, so an error in one direction
        // cannot hide one in the other. The tolerance is wider because the log value in the table
        // is rounded to six decimals.
        EXPECT_NEAR(config.PositionToValue(c.position), c.backValue, 1e-6) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ParamPositions, ::testing::ValuesIn(kCases));

TEST(ParamViewerConfig, PositionsCountsFollowTheParamKind)
{
    CParamInfo integer(1, 0, 10, 0);
    CParamViewerConfig config(&integer);
    EXPECT_EQ(config.GetPositionsCount(), 11);
    // An integer param has no more positions than whole values, so 20 is cut to 11.
    config.SetPositionsCount(20);
    EXPECT_EQ(config.GetPositionsCount(), 11);
    config.SetPositionsCount(5);
    EXPECT_EQ(config.GetPositionsCount(), 5);
    config.SetPositionsCount(0);
    EXPECT_EQ(config.GetPositionsCount(), 1);
    EXPECT_EQ(config.PositionToValue(0.9), 0.0); // one position: always the start

    CParamInfo real(2, 0, 1, 0);
    CParamViewerConfig continuous(&real);
    // -1 stands for a continuous param without steps; a negative count such as -5 below reads back
    // as -1 too.
    EXPECT_EQ(continuous.GetPositionsCount(), -1);
    continuous.SetPositionsCount(1000);
    EXPECT_EQ(continuous.GetPositionsCount(), 1000);
    continuous.SetPositionsCount(-5);
    EXPECT_EQ(continuous.GetPositionsCount(), -1);

    // The descriptor's changes reach the config.
    integer.SetMax(3);
    // The single position set above does not survive the range change: 0..3 has four whole values,
    // and the count returns to that natural number.
    EXPECT_EQ(config.GetPositionsCount(), 4);
    EXPECT_EQ(config.GetNaturalPositionsCount(), 4);

    // Two-state params switch at the middle.
    CParamInfo twoState(0, 1, 2, 1);
    CParamViewerConfig toggle(&twoState);
    EXPECT_EQ(toggle.PositionToValue(0.49), 1.0);
    // The middle itself belongs to the upper state.
    EXPECT_EQ(toggle.PositionToValue(0.5), 2.0);

    // A broken descriptor's range never overflows the count.
    CParamInfo huge(1, -1e300, 1e300, 0);
    CParamViewerConfig wide(&huge);
    // The range would need about 2e300 positions, so the count stops at the largest 32-bit int.
    EXPECT_EQ(wide.GetPositionsCount(), 2147483647);
}

TEST(ParamViewerConfig, ReverseZoomAndPositionsZoom)
{
    CParamInfo info(2, 0, 10, 2);
    CParamViewerConfig config(&info);
    config.SetReverse(true);
    EXPECT_DOUBLE_EQ(config.ValueToPosition(0, true), 1.0);
    EXPECT_DOUBLE_EQ(config.GetMinPosition(true), 0.0); // the position of the maximum
    // The default 2 lies at 0.2 of 0..10, and reversal makes it 1 - 0.2 = 0.8.
    EXPECT_DOUBLE_EQ(config.GetDefaultPosition(true), 0.8);

    // All rows use zoom 5. Base 2 takes the largest power of two not above it, 4; base 1 takes the
    // zoom itself, 5; a maximum of 3 cuts it to 3, while -1 sets no limit.
    struct
    {
        int base, max;
        double expected;
    } cases[] = {{2, -1, 4}, {1, -1, 5}, {1, 3, 3}};
    for (auto& c : cases)
    {
        CParamViewerConfig zoomed(&info);
        zoomed.SetPositionsZoomEnabled(true);
        zoomed.SetPositionsZoomBaseFactor(c.base);
        zoomed.SetMaxPositionsZoom(c.max);
        zoomed.SetZoom(5);
        EXPECT_EQ(zoomed.GetEffectivePositionsZoom(), c.expected) << c.base << " " << c.max;
        zoomed.SetPositionsCount(11);
        // The zoom multiplies the 10 intervals between 11 positions, not the positions: factor 4
        // gives 41, 5 gives 51 and 3 gives 31.
        EXPECT_EQ(zoomed.GetZoomedPositionsCount(), int(10 * c.expected + 1));
    }
    CParamViewerConfig plain(&info);
    plain.SetZoom(0.5);
    // A zoom below 1 is raised to 1, so the view never shows more than the whole range.
    EXPECT_EQ(plain.GetZoom(), 1.0);
    EXPECT_EQ(plain.GetEffectivePositionsZoom(), 1.0);
}

TEST(ParamViewerConfig, ResponseCurvesAndEvents)
{
    CParamInfo info(2, 0, 1, 0);
    CParamViewerConfig config(&info);
    int changes = 0;
    struct CCounter : Core::ICommand
    {
        int* count;
        explicit CCounter(int* count) : count(count) {}
        void Execute() override { ++*count; }
    } counter(&changes);
    config.GetConfigChangedEvent().AddListener(counter);
    config.SetResponseCurve(Controls::ResponseCurveCode("square"));
    EXPECT_EQ(changes, 1);
    // The curve applies from position to value, 0.5 * 0.5 = 0.25, and the way back takes the
    // square root.
    EXPECT_NEAR(config.PositionToValue(0.5), 0.25, 1e-12);
    EXPECT_NEAR(config.ValueToPosition(0.25, true), 0.5, 1e-12);
    // An unknown code falls back to the straight line. That replaces the square curve, so it is
    // the second change counted below.
    config.SetResponseCurve(Controls::ResponseCurveCode("no such curve"));
    EXPECT_NEAR(config.PositionToValue(0.5), 0.5, 1e-12);
    config.SetLogScale(false); // unchanged: no event
    EXPECT_EQ(changes, 2);
    config.SetParamInfo(nullptr); // keeps the last range, raises nothing
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(config.GetParamInfo(), nullptr);
    // Without a descriptor the middle position gives 0, not the 0.5 it gave a moment ago.
    EXPECT_EQ(config.PositionToValue(0.5), 0.0);
    config.GetConfigChangedEvent().RemoveListener(counter);
}

TEST(ParamControl, FineModeMultipliesThePositionsWhenTheParamAllowsIt)
{
    Objects::CCaptureParam real;
    real.GetInfo().SetMax(1);
    CParamControl control(&real);
    control.SetPositionsCount(11);
    control.SetFineMode(true);
    EXPECT_TRUE(control.IsFineMode());
    // Fine mode divides the 10 intervals by the fine factor 10: 10 * 10 + 1 = 101.
    EXPECT_EQ(control.GetPositionsCount(), 101);
    control.SetFineMode(false);
    EXPECT_EQ(control.GetPositionsCount(), 11);

    // An integer param of 11 values cannot take 101 positions: fine mode stays off.
    Objects::CCaptureParam integer;
    integer.GetInfo().SetType(1);
    integer.GetInfo().SetMax(10);
    CParamControl stepped(&integer);
    stepped.SetFineMode(true);
    EXPECT_FALSE(stepped.IsFineMode());
    EXPECT_EQ(stepped.GetPositionsCount(), 11);

    EXPECT_EQ(control.GetFineFactor(), 10);
    EXPECT_EQ(control.GetPageFactor(), 5.0);
    control.SetFineFactor(0);
    // The factor has a floor of 1, which leaves the number of intervals unchanged.
    EXPECT_EQ(control.GetFineFactor(), 1);
}

TEST(ParamControl, CapturesPassToTheParamAndDisabledControlsChangeNothing)
{
    Objects::CCaptureParam param;
    param.GetInfo().SetMax(10);
    param.GetInfo().SetDefault(4);
    CParamControl control(&param);
    control.BeginCapture();
    // Repeated begins do not nest: the one EndCapture below is enough to release the param.
    control.BeginCapture();
    EXPECT_TRUE(param.IsCapturing());
    control.SetPosition(2.0); // clamped
    EXPECT_EQ(param.GetValue(), 10.0);
    EXPECT_EQ(control.GetPosition(), 1.0);
    control.EndCapture();
    EXPECT_FALSE(param.IsCapturing());
    control.EndCapture(); // unmatched: nothing
    EXPECT_FALSE(param.IsCapturing());

    // Disabling blocks both the position write and the reset, so the 10 from the clamped write
    // stays.
    control.Enable(false);
    control.SetPosition(0.0);
    control.ResetToDefault();
    EXPECT_EQ(param.GetValue(), 10.0);
    control.Enable(true);
    control.ResetToDefault();
    EXPECT_EQ(param.GetValue(), 4.0);
    // NaN has no place in the range and is dropped, keeping the 4.
    control.SetPosition(NAN);
    EXPECT_EQ(param.GetValue(), 4.0);

    // Unbinding during a capture ends it on the old param.
    control.BeginCapture();
    control.SetParam(nullptr);
    EXPECT_FALSE(param.IsCapturing());
    control.SetPosition(0.5);
    EXPECT_EQ(param.GetValue(), 4.0);
    // The capture already ended with the unbinding, so this end has nothing left to release.
    control.EndCapture();
}
