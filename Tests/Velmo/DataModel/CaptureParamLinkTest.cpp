/*
 * Exercises a one-way link that maps a source param's value and capture gestures onto a target
 * param. Source changes, target descriptor changes, setting changes and enabling can each lead to
 * a write, and the target applies its own range to what arrives. In relative mode the link adds
 * the mapped change to the target instead of replacing its value. With triggerOnModify set,
 * enabling and setting changes write nothing and the link waits for a source change. Disabling,
 * pausing and disconnecting stop the flow in different ways, told apart by the gesture state, the
 * enable events and the enabled flag.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaptureObjectTestSupport.h"
#include "LinkTestSupport.h"
#include "Velmo/DataModel/Objects/CaptureParamLink.h"
#include "Velmo/Math/ConstantFunction.h"

namespace
{

using Velmo::DataModel::Objects::CCaptureParamLink;
using Velmo::Tests::CEventLog;
using Velmo::Tests::CRangeParam;
using Strings = std::vector<std::string>;

// Enabling normally copies the source's 0.5 at once. A link triggered on modification leaves the
// target at 0 until the source changes, here to 0.7.
TEST(CaptureParamLinkTest, WritesNothingUntilEnabled)
{
    for (const bool triggerOnModify : {false, true})
    {
        SCOPED_TRACE(triggerOnModify);
        CRangeParam source(0, 1, 0.5);
        CRangeParam target(0, 1, 0);
        CCaptureParamLink link(&source, &target);
        link.triggerOnModify = triggerOnModify;
        EXPECT_FALSE(link.IsEnabled());
        EXPECT_EQ(target.GetValue(), 0.0);

        link.Enable(true);
        EXPECT_EQ(target.GetValue(), triggerOnModify ? 0.0 : 0.5);

        source.SetValue(0.7);
        EXPECT_EQ(target.GetValue(), 0.7);
    }
}

// One row of the mapping table: the link settings, both ranges, and the value the target must hold
// after enabling. Each expected value differs from targetMin, where the target starts, so a link
// that writes nothing fails every row.
struct MappingCase
{
    const char* name;
    bool normalized;
    bool reverse;
    int responseCurve;
    double sourceMin, sourceMax, sourceValue;
    double targetMin, targetMax;
    double expected;
};

class CaptureParamLinkMappingTest : public testing::TestWithParam<MappingCase>
{
};

TEST_P(CaptureParamLinkMappingTest, MapsTheSourceValue)
{
    const MappingCase& c = GetParam();
    CRangeParam source(c.sourceMin, c.sourceMax, c.sourceValue);
    CRangeParam target(c.targetMin, c.targetMax, c.targetMin);
    CCaptureParamLink link(&source, &target);
    // Setting changes may already write to the target before Enable. That does not disturb the
    // result, because the absolute mapping starts from the source value and takes no account of
    // what the target held.
    link.SetNormalized(c.normalized);
    link.SetReverse(c.reverse);
    link.SetResponseCurve(c.responseCurve);
    link.Enable(true);
    EXPECT_DOUBLE_EQ(target.GetValue(), c.expected);
}

// Normalized rows work on positions: 2.5 of 0 to 10 is 0.25, which is 125 in 100 to 200, or 175
// when reversed to 0.75. Value rows pass the number itself, and reverse mirrors it in the target's
// range: 100 + 200 - 130 = 170. Curve 8 squares what it gets, so a value of 3 gives 9, while
// position 0.5 gives 0.25 and thus 25.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureParamLinkMappingTest,
    testing::Values(MappingCase{"NormalizedOnPositions", true, false, 6, 0, 10, 2.5, 100, 200, 125},
                    MappingCase{"NormalizedReverse", true, true, 6, 0, 10, 2.5, 100, 200, 175},
                    MappingCase{"ValueReverseMirrorsInTargetRange", false, true, 6, 0, 200, 130, 100, 200, 170},
                    MappingCase{"ValueIdentity", false, false, 6, 0, 10, 3, 0, 10, 3},
                    MappingCase{"ValueIsClampedByTheTarget", false, false, 6, 0, 100, 30, 0, 10, 10},
                    MappingCase{"ResponseCurveOnValues", false, false, 8, 0, 10, 3, 0, 100, 9},
                    MappingCase{"ResponseCurveOnPositions", true, false, 8, 0, 10, 5, 0, 100, 25}),
    [](const testing::TestParamInfo<MappingCase>& info) { return std::string(info.param.name); });

TEST(CaptureParamLinkTest, RelativeModeMovesTheTargetByTheMappedChange)
{
    CRangeParam source(0, 100, 10);
    CRangeParam target(0, 100, 50);
    CCaptureParamLink link(&source, &target);
    link.SetRelative(true);
    link.Enable(true);
    EXPECT_EQ(target.GetValue(), 50.0) << "enabling leaves the target where it is";

    source.SetValue(30);
    EXPECT_EQ(target.GetValue(), 70.0);
    // The step from 30 to 90 would take the target to 130, and it stops at 100. The next step must
    // count from 90: 80 is then a move by -10 and gives 90. Counted from 30 it would be +50 and
    // the target would stay at 100.
    source.SetValue(90);
    EXPECT_EQ(target.GetValue(), 100.0) << "stops at the maximum";
    source.SetValue(80);
    EXPECT_EQ(target.GetValue(), 90.0) << "the last source value followed the source while clamped";
}

TEST(CaptureParamLinkTest, SwitchingToAbsoluteWritesAndToRelativeDoesNot)
{
    CRangeParam source(0, 100, 10);
    CRangeParam target(0, 100, 50);
    CCaptureParamLink link(&source, &target);
    link.SetRelative(true);
    link.Enable(true);

    // Absolute mode has to be established at once, so the source's 10 replaces the target's 50.
    // Going back to relative keeps the 40, since no source change has happened yet.
    link.SetRelative(false);
    EXPECT_EQ(target.GetValue(), 10.0);
    target.SetValue(40);
    link.SetRelative(true);
    EXPECT_EQ(target.GetValue(), 40.0);
}

// Enable is not called in this test, so each write comes from a setting change. Reverse turns 3
// into 10 - 3 = 7, and setting it again to the same value announces nothing.
TEST(CaptureParamLinkTest, ConfigurationChangesReapplyEvenWhenDisabled)
{
    CRangeParam source(0, 10, 3);
    CRangeParam target(0, 10, 0);
    CCaptureParamLink link(&source, &target);
    CEventLog log;
    log.Listen(link.GetReverseChangedEvent(), "reverse");

    link.SetReverse(true);
    EXPECT_EQ(target.GetValue(), 7.0);
    link.SetReverse(true);
    EXPECT_EQ(log.entries, Strings({"reverse"}));

    // The reverse still applies after the function: a constant 4 gives 6 and a constant 1 gives 9.
    // The stack object is passed with 0 because the link must not delete it; the heap object is
    // passed with 1 and is not deleted here. The second call also replaces the stack object before
    // it goes out of scope ahead of the link.
    Velmo::Math::CConstantFunction constant(4);
    link.SetFunction(&constant, 0);
    EXPECT_EQ(target.GetValue(), 6.0);
    link.SetFunction(new Velmo::Math::CConstantFunction(1), 1);
    EXPECT_EQ(target.GetValue(), 9.0);

    // Re-applying without reverse would write the constant 1, so the 9 shows that nothing was
    // written.
    link.triggerOnModify = true;
    link.SetReverse(false);
    EXPECT_EQ(target.GetValue(), 9.0) << "a link triggered on modification never re-applies itself";
}

TEST(CaptureParamLinkTest, TriggerOnModifyWritesOnlyRealChanges)
{
    CRangeParam source(0, 10, 3);
    CRangeParam target(0, 10, 0);
    CCaptureParamLink link(&source, &target);
    link.triggerOnModify = true;
    link.Enable(true);

    // Source and target are set apart at 3 and 1, so a write caused by toggling normalized would
    // show as a 3.
    target.SetValue(1);
    link.SetNormalized(true);
    link.SetNormalized(false);
    EXPECT_EQ(target.GetValue(), 1.0);
    source.SetValue(4);
    EXPECT_EQ(target.GetValue(), 4.0);
}

TEST(CaptureParamLinkTest, TargetDescriptorChangesReapplyTheLink)
{
    CRangeParam source(0, 100, 20);
    CRangeParam target(0, 10, 0);
    CCaptureParamLink link(&source, &target);
    link.Enable(true);
    EXPECT_EQ(target.GetValue(), 10.0);

    // The link maps the source's 20 again instead of keeping the 10 the target was cut to, so
    // widening the range recovers the full value.
    target.GetInfo().SetMax(100);
    EXPECT_EQ(target.GetValue(), 20.0);

    CRangeParam other(0, 10, 0);
    link.SetTarget(&other);
    EXPECT_EQ(other.GetValue(), 10.0);
    // If the old target were still followed, narrowing it would write 20 again and cut it to 5.
    target.GetInfo().SetMax(5);
    other.GetInfo().SetMax(50);
    EXPECT_EQ(target.GetValue(), 20.0) << "the old target is no longer followed";
    EXPECT_EQ(other.GetValue(), 20.0);
}

TEST(CaptureParamLinkTest, SourceCapturesArePassedOnWhenCaptureIsEnabled)
{
    CRangeParam source(0, 1, 0);
    CRangeParam target(0, 1, 0);
    CCaptureParamLink link(&source, &target);
    link.Enable(true);

    source.BeginCapture();
    EXPECT_TRUE(target.IsCapturing());
    source.EndCapture();
    EXPECT_FALSE(target.IsCapturing());

    source.BeginCapture();
    link.Enable(false);
    EXPECT_FALSE(target.IsCapturing()) << "disabling ends the gesture it passed on";
    link.Enable(true);
    EXPECT_TRUE(target.IsCapturing()) << "enabling during a gesture begins it on the target";
}

// With captureEnabled off the source's gesture is not passed on, but Enable(false) ends a capture
// on the target whoever began it. Here the target's own BeginCapture is undone.
TEST(CaptureParamLinkTest, WithoutCapturePassingDisablingStillEndsTheTargetCapture)
{
    CRangeParam source(0, 1, 0);
    CRangeParam target(0, 1, 0);
    CCaptureParamLink link(&source, &target);
    link.captureEnabled = false;
    link.Enable(true);

    source.BeginCapture();
    EXPECT_FALSE(target.IsCapturing());
    target.BeginCapture();
    link.Enable(false);
    EXPECT_FALSE(target.IsCapturing());
}

TEST(CaptureParamLinkTest, ResumingWritesOnceWithoutAnnouncingAnEnableChange)
{
    CRangeParam source(0, 10, 1);
    CRangeParam target(0, 10, 0);
    CCaptureParamLink link(&source, &target);
    link.Enable(true);
    CEventLog log;
    log.Listen(link.GetEnableChangedEvent(), "enable");
    log.Listen(target.GetValueChangedEvent(), "target");

    // A paused link holds back values and gestures alike. On resuming it catches up with the
    // latest state: the 3 is written, the skipped 2 never reaches the target, and the gesture
    // still running on the source begins on the target.
    link.Pause(true);
    source.SetValue(2);
    source.SetValue(3);
    source.BeginCapture();
    EXPECT_FALSE(target.IsCapturing());
    EXPECT_EQ(target.GetValue(), 1.0);

    link.Pause(false);
    EXPECT_EQ(target.GetValue(), 3.0);
    EXPECT_TRUE(target.IsCapturing());
    EXPECT_EQ(log.entries, Strings({"target"}));
}

TEST(CaptureParamLinkTest, ReconnectingAnEnabledLinkResynchronisesIt)
{
    CRangeParam first(0, 10, 1);
    CRangeParam second(0, 10, 2);
    CRangeParam target(0, 10, 0);
    CCaptureParamLink link(&first, &target);
    link.Enable(true);
    CEventLog log;
    log.Listen(link.GetEnableChangedEvent(), "enable");

    // Connecting another source to an enabled link runs the enable event twice, unlike resuming
    // from a pause, and writes the new source's 2 at once.
    link.Connect(&second);
    EXPECT_EQ(target.GetValue(), 2.0);
    EXPECT_EQ(log.entries, Strings({"enable", "enable"}));
    first.SetValue(5);
    EXPECT_EQ(target.GetValue(), 2.0);
}

TEST(CaptureParamLinkTest, DisconnectKeepsTheEnableStateForLaterReuse)
{
    CRangeParam source(0, 10, 1);
    CRangeParam target(0, 10, 0);
    CCaptureParamLink link(&source, &target);
    link.Enable(true);

    link.Disconnect();
    EXPECT_TRUE(link.IsEnabled());
    EXPECT_EQ(link.GetSource(), nullptr);
    EXPECT_EQ(link.GetTarget(), nullptr);
    source.SetValue(4);
    EXPECT_EQ(target.GetValue(), 1.0);

    // The link was left enabled, so no further Enable is needed: once both ends are set again, the
    // source's present 4 is written.
    link.Connect(&source);
    link.SetTarget(&target);
    EXPECT_EQ(target.GetValue(), 4.0);
}

TEST(CaptureParamLinkTest, LinksBothWaysStopAfterOneRound)
{
    CRangeParam a(0, 10, 0);
    CRangeParam b(0, 10, 0);
    CCaptureParamLink ab(&a, &b);
    CCaptureParamLink ba(&b, &a);
    ab.Enable(true);
    ba.Enable(true);
    CEventLog log;
    log.Listen(a.GetValueChangedEvent(), "a");
    log.Listen(b.GetValueChangedEvent(), "b");

    // The links listen before the log, so b's change is logged first; a is
    // written back with its own value, which is no change.
    a.SetValue(3);
    EXPECT_EQ(b.GetValue(), 3.0);
    EXPECT_EQ(log.entries, Strings({"b", "a"}));
}

} // namespace

namespace
{

TEST(CaptureParamLinkTest, DisconnectOrDestructionDuringAGestureEndsTheTargetCapture)
{
    for (const bool destroy : {false, true})
    {
        SCOPED_TRACE(destroy);
        CRangeParam source(0, 1, 0);
        CRangeParam target(0, 1, 0);
        // The link sits in a unique_ptr so that one pass can destroy it in the middle of the
        // gesture while both params live on.
        auto link = std::make_unique<CCaptureParamLink>(&source, &target);
        link->Enable(true);
        source.BeginCapture();
        // Without this check the test could pass for a link that never passed the gesture on,
        // since the target would not be capturing at the end either.
        ASSERT_TRUE(target.IsCapturing());

        if (destroy)
            link.reset();
        else
            link->Disconnect();
        EXPECT_FALSE(target.IsCapturing());
        EXPECT_TRUE(source.IsCapturing());
    }
}

} // namespace
