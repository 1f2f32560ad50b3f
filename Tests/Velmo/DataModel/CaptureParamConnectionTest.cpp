/*
 * Drives a connection that keeps two range-limited params in step and checks which value each ends
 * up with. A change of param1 goes through the mapping to param2, a change of param2 goes back
 * through its inverse, and capture gestures take the same two routes. The relative, normalized,
 * reverse, response curve and constraint settings shape the mapping, and Enable makes the first
 * transfer, from param1 to param2, unless relative mode is on. The params are declared ahead of
 * the connection, so it is destroyed while they still exist.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaptureObjectTestSupport.h"
#include "LinkTestSupport.h"
#include "Velmo/DataModel/Objects/CaptureParamConnection.h"

namespace
{

using Velmo::DataModel::Objects::CCaptureParamConnection;
using Velmo::Tests::CEventLog;
using Velmo::Tests::CRangeParam;
using Strings = std::vector<std::string>;

// The constructor takes param2 first and param1 second. The order matters because Enable writes
// param1's 6 over param2's 0, so swapped arguments would turn the first transfer round.
TEST(CaptureParamConnectionTest, ValuesCrossBothWays)
{
    CRangeParam param1(0, 10, 6);
    CRangeParam param2(0, 10, 0);
    CCaptureParamConnection connection(&param2, &param1);
    EXPECT_EQ(connection.GetParam1(), &param1);
    EXPECT_EQ(connection.GetParam2(), &param2);
    EXPECT_EQ(param2.GetValue(), 0.0) << "disabled at construction";

    connection.Enable(true);
    EXPECT_EQ(param2.GetValue(), 6.0);
    param2.SetValue(3);
    EXPECT_EQ(param1.GetValue(), 3.0);
    param1.SetValue(4);
    EXPECT_EQ(param2.GetValue(), 4.0);
}

// param2 can hold no more than 5, so a write of 8 to param1 arrives there as 5. With the
// constraint that 5 is carried back into param1; without it the two stay apart at 8 and 5. The
// later 2 fits both ranges and crosses in either mode.
TEST(CaptureParamConnectionTest, ConstraintPullsTheSourceBackToWhatThePartnerAccepted)
{
    for (const bool constraint : {false, true})
    {
        SCOPED_TRACE(constraint);
        CRangeParam param1(0, 10, 0);
        CRangeParam param2(0, 5, 0);
        CCaptureParamConnection connection(&param2, &param1);
        connection.SetConstraint(constraint);
        connection.Enable(true);

        param1.SetValue(8);
        EXPECT_EQ(param2.GetValue(), 5.0);
        EXPECT_EQ(param1.GetValue(), constraint ? 5.0 : 8.0);

        param2.SetValue(2);
        EXPECT_EQ(param1.GetValue(), 2.0);
    }
}

TEST(CaptureParamConnectionTest, ConstraintWorksThroughTheMappingBothWays)
{
    // Square from param1 to param2, square root back: param2 tops out at 25,
    // so param1 is pulled back to 5.
    CRangeParam param1(0, 10, 0);
    CRangeParam param2(0, 25, 0);
    CCaptureParamConnection connection(&param2, &param1);
    connection.SetResponseCurve(8);
    connection.SetConstraint(true);
    connection.Enable(true);

    param1.SetValue(3);
    EXPECT_DOUBLE_EQ(param2.GetValue(), 9.0);
    param2.SetValue(16);
    EXPECT_DOUBLE_EQ(param1.GetValue(), 4.0);
    // The square of 8 is 64, which param2 limits to 25; the way back then starts from the accepted
    // 25, not from 64.
    param1.SetValue(8);
    EXPECT_DOUBLE_EQ(param2.GetValue(), 25.0);
    EXPECT_DOUBLE_EQ(param1.GetValue(), 5.0);
}

TEST(CaptureParamConnectionTest, RelativeModeMovesByTheMappedChange)
{
    // The offset between the start values 2 and 1 survives the first moves: 2 to 5 adds 3 and
    // gives 4, 5 to 10 adds 5 and gives 9. Raising param2 by 1 would ask param1 for 11, which is
    // cut to 10. That uses up the offset, so the next move by -4 leaves both at 6.
    CRangeParam param1(0, 10, 2);
    CRangeParam param2(0, 10, 1);
    CCaptureParamConnection connection(&param2, &param1);
    connection.SetRelative(true);
    connection.Enable(true);
    EXPECT_EQ(param2.GetValue(), 1.0) << "enabling in relative mode moves nothing";

    param1.SetValue(5);
    EXPECT_EQ(param2.GetValue(), 4.0);
    param1.SetValue(10);
    EXPECT_EQ(param2.GetValue(), 9.0);
    param2.SetValue(10);
    EXPECT_EQ(param1.GetValue(), 10.0) << "the move back stops at param1's maximum";
    param2.SetValue(6);
    EXPECT_EQ(param1.GetValue(), 6.0);
}

TEST(CaptureParamConnectionTest, RelativeNormalizedMovesPositions)
{
    // With both modes on, the change is measured as a share of the range: 2 to 4 is 0.2 of
    // param1's range and moves param2 by 20 of its 100. The step from 4 to 10 is 0.6, so param2
    // would reach 130 and stops at 100.
    CRangeParam param1(0, 10, 2);
    CRangeParam param2(0, 100, 50);
    CCaptureParamConnection connection(&param2, &param1);
    connection.SetRelative(true);
    connection.SetNormalized(true);
    connection.Enable(true);

    param1.SetValue(4);
    EXPECT_DOUBLE_EQ(param2.GetValue(), 70.0);
    param1.SetValue(10);
    EXPECT_DOUBLE_EQ(param2.GetValue(), 100.0);
}

TEST(CaptureParamConnectionTest, ReverseNormalizedMirrorsBothWays)
{
    // The mirror is 1 minus the position, which is its own inverse: 0.2 gives 0.8 on enabling, and
    // 0.3 written to param2 gives 0.7 in param1.
    CRangeParam param1(0, 1, 0.2);
    CRangeParam param2(0, 1, 0);
    CCaptureParamConnection connection(&param2, &param1);
    connection.SetNormalized(true);
    connection.SetReverse(true);
    connection.Enable(true);
    EXPECT_DOUBLE_EQ(param2.GetValue(), 0.8);

    param2.SetValue(0.3);
    EXPECT_DOUBLE_EQ(param1.GetValue(), 0.7);
}

TEST(CaptureParamConnectionTest, PausedValuesStayButGesturesCross)
{
    CRangeParam param1(0, 10, 1);
    CRangeParam param2(0, 10, 0);
    CCaptureParamConnection connection(&param2, &param1);
    connection.Enable(true);

    // Pause holds back values while the connection still passes the begin and end of a gesture.
    // The 7 is not lost: leaving the pause synchronises param2 with what param1 holds by then.
    connection.Pause(true);
    param1.SetValue(7);
    EXPECT_EQ(param2.GetValue(), 1.0);
    param2.BeginCapture();
    EXPECT_TRUE(param1.IsCapturing());
    param2.EndCapture();
    EXPECT_FALSE(param1.IsCapturing());

    connection.Pause(false);
    EXPECT_EQ(param2.GetValue(), 7.0);
}

TEST(CaptureParamConnectionTest, ReconfiguringResynchronisesExceptIntoRelativeMode)
{
    CRangeParam param1(0, 10, 5);
    CRangeParam param2(0, 10, 0);
    CCaptureParamConnection connection(&param2, &param1);
    connection.Enable(true);
    CEventLog log;
    log.Listen(connection.GetReverseChangedEvent(), "reverse");

    param2.SetValue(9);
    EXPECT_EQ(param1.GetValue(), 9.0);
    // The new curve is applied at once to param1's 9. Without the constraint the clamped 10 is not
    // carried back, so param1 keeps its 9.
    connection.SetResponseCurve(8);
    EXPECT_DOUBLE_EQ(param2.GetValue(), 10.0) << "81 clamped";

    connection.SetResponseCurve(6);
    param2.SetValue(2);
    connection.SetRelative(true);
    EXPECT_EQ(param2.GetValue(), 2.0);
    connection.SetNormalized(true);
    EXPECT_EQ(param2.GetValue(), 2.0) << "relative: the change of param1 is zero";

    // Leaving relative mode writes param1's 2 into param2, and reversing then gives 10 - 2 = 8.
    // The log holds a single entry, so one SetReverse call announces itself once although both
    // directions change.
    connection.SetRelative(false);
    EXPECT_EQ(param2.GetValue(), param1.GetValue());
    connection.SetReverse(true);
    EXPECT_EQ(param2.GetValue(), 10.0 - param1.GetValue());
    EXPECT_EQ(log.entries, Strings({"reverse"}));
}

TEST(CaptureParamConnectionTest, DisablingEndsMirroredGestures)
{
    CRangeParam param1(0, 10, 1);
    CRangeParam param2(0, 10, 0);
    CCaptureParamConnection connection(&param2, &param1);
    param1.BeginCapture();
    connection.Enable(true);
    EXPECT_TRUE(param2.IsCapturing()) << "enabling during a gesture mirrors it";

    // Ending the mirrored gesture must not touch param1, whose gesture was begun by its own
    // caller. param2 keeps the 1 it got on enabling.
    connection.Enable(false);
    EXPECT_FALSE(param2.IsCapturing());
    EXPECT_TRUE(param1.IsCapturing());
    param1.SetValue(4);
    EXPECT_EQ(param2.GetValue(), 1.0);
}

TEST(CaptureParamConnectionTest, ChangingAParamKeepsTheEnableStateAndResynchronises)
{
    CRangeParam param1(0, 10, 3);
    CRangeParam param2(0, 10, 0);
    CRangeParam other(0, 10, 8);
    CCaptureParamConnection connection(&param2, &param1);
    connection.Enable(true);
    CEventLog log;
    log.Listen(connection.GetEnableChangedEvent(), "enable");

    // Replacing a param announces the enable change twice, yet the connection is enabled before
    // and after. The new param1 passes its 8 on at once, and the old one no longer reaches param2.
    connection.SetParam1(&other);
    EXPECT_EQ(param2.GetValue(), 8.0);
    param1.SetValue(1);
    EXPECT_EQ(param2.GetValue(), 8.0);
    EXPECT_EQ(log.entries, Strings({"enable", "enable"}));

    // The enabled flag outlives the params, so IsEnabled being true does not mean that there is
    // anything to connect.
    connection.Disconnect();
    EXPECT_TRUE(connection.IsEnabled());
    EXPECT_EQ(connection.GetParam1(), nullptr);
    EXPECT_EQ(connection.GetParam2(), nullptr);
}

} // namespace
