/*
 * Drives a link that moves a target param to its source's value over a set duration, on a
 * hand-advanced timer provider and a virtual clock, so no test waits for real time. A source
 * change takes the target's current value as the start, and ticks write interpolated values until
 * the clock reaches the duration. Capture gestures on the source pass to the target, with the end
 * held back while an animation runs. The later tests destroy or disconnect the link, the source or
 * the target in mid-animation.
 */
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "Support/ManualTimerProvider.h"
#include "TimeTestSupport.h"
#include "VirtualClock.h"
#include "Velmo/DataModel/Objects/CaptureParamTimeLink.h"

namespace Velmo::Tests
{
namespace
{

using DataModel::Objects::CCaptureParamTimeLink;

class TimeLinkTest : public ::testing::Test
{
protected:
    TimeLinkTest() : clock(timers), source(0, 10, 0), target(0, 10, 0)
    {
        link = std::make_unique<CCaptureParamTimeLink>(&timers, &source, &target);
        // Must be in place before an animation starts, since start time and ticks have to be read
        // from the same virtual clock.
        link->SetCounterFunction(&CVirtualClock::Read);
        link->Enable(true);
    }

    std::vector<double> Tick(int ticks) { return TickValues(timers, target, ticks); }

    // Declaration order matters: the clock scope is built from the timers, and the link, declared
    // last, is destroyed first, while the timer provider it points to still exists.
    CManualTimerProvider timers;
    CVirtualClockScope clock;
    CTimeTestParam source;
    CTimeTestParam target;
    std::unique_ptr<CCaptureParamTimeLink> link;
};

TEST_F(TimeLinkTest, DefaultsAnimateInFiveStepsEndingExactlyAtTheSource)
{
    EXPECT_EQ(link->GetRefreshTime(), 50);
    EXPECT_EQ(link->GetDuration(), 250.0);
    EXPECT_EQ(timers.GetTimerCount(), 1);

    source.SetValue(1.0);
    EXPECT_EQ(target.GetValue(), 0.0);
    EXPECT_TRUE(link->IsAnimating());
    const std::vector<double> steps = Tick(5);
    ASSERT_EQ(steps.size(), 5u);
    // 250 ms at 50 ms per tick gives steps of 0.2. These four are computed and compared with a
    // tolerance; the fifth must equal the source exactly.
    const double expected[] = {0.2, 0.4, 0.6, 0.8};
    for (int i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ(steps[i], expected[i]) << "step " << i;
    EXPECT_EQ(steps[4], 1.0);
    EXPECT_FALSE(link->IsAnimating());
    // Idle ticks leave the target and keep the timer.
    EXPECT_EQ(Tick(3), std::vector<double>(3, 1.0));
    EXPECT_EQ(timers.GetTimerCount(), 1);
}

// From 0.7 to 0.1 the interpolation at progress 1 gives 0.09999999999999998:
// the last step writes the source's value itself.
TEST_F(TimeLinkTest, LastStepWritesTheExactEndValue)
{
    link->SetDuration(0);
    source.SetValue(0.7);
    ASSERT_EQ(target.GetValue(), 0.7);
    link->SetDuration(250);
    source.SetValue(0.1);
    Tick(5);
    EXPECT_EQ(target.GetValue(), 0.1);
    EXPECT_FALSE(link->IsAnimating());
}

// Progress is the elapsed time over the duration, limited to 0..1, whatever
// the ticks: a clock behind the start gives progress 0, and the animation
// ends on the first tick at or after the duration.
TEST_F(TimeLinkTest, ProgressFollowsTheClockNotTheTicks)
{
    struct Case
    {
        int durationMs;
        int64_t clockOffsetMs; // applied after the animation started
        std::vector<double> values;
    };
    // Ticks come 50 ms apart. With duration 250 and offset 30 the first sees 80 ms elapsed: 80 /
    // 250 * 10 = 3.2. With duration 100 and offset -80 the elapsed times -30, 20, 70 and 120 give
    // 0, 2, 7 and 10.
    const Case cases[] = {
        {120, 0, {50.0 / 120 * 10, 100.0 / 120 * 10, 10}},
        {250, 30, {3.2, 5.2, 7.2, 9.2, 10}},
        {100, -80, {0, 2, 7, 10}},
        {50, 0, {10}},
    };
    for (const Case& c : cases)
    {
        link->SetDuration(0);
        source.SetValue(0);
        link->SetDuration(c.durationMs);
        // The offset is static. It has to be 0 when the store of 10 takes the start time; set
        // afterwards, it counts as elapsed time.
        CVirtualClock::offsetMs = 0;
        source.SetValue(10);
        CVirtualClock::offsetMs = c.clockOffsetMs;
        const std::vector<double> values = Tick(static_cast<int>(c.values.size()));
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], c.values[i], 1e-9) << "duration " << c.durationMs << " step " << i;
        EXPECT_FALSE(link->IsAnimating()) << "duration " << c.durationMs;
        CVirtualClock::offsetMs = 0;
    }
}

TEST_F(TimeLinkTest, DurationOfZeroOrLessMovesInsideTheSourceNotification)
{
    for (int duration : {0, -5})
    {
        link->SetDuration(duration);
        const double value = target.GetValue() + 1;
        source.SetValue(value);
        EXPECT_EQ(target.GetValue(), value) << duration;
        EXPECT_FALSE(link->IsAnimating());
        link->SetDuration(250);
    }
}

// Two ticks bring the target to 4. The new animation runs from there to 0 over a full 250 ms, so
// its first tick gives 4 * 0.8 = 3.2 and its fourth 4 * 0.2 = 0.8.
TEST_F(TimeLinkTest, SourceChangeDuringAnimationRestartsFromTheTargetsValue)
{
    source.SetValue(10);
    Tick(2);
    ASSERT_DOUBLE_EQ(target.GetValue(), 4.0);
    source.SetValue(0);
    EXPECT_DOUBLE_EQ(link->GetStartValue(), 4.0);
    const std::vector<double> values = Tick(5);
    EXPECT_DOUBLE_EQ(values[0], 3.2);
    EXPECT_DOUBLE_EQ(values[3], 0.8);
    EXPECT_EQ(values[4], 0.0);
    EXPECT_FALSE(link->IsAnimating());
}

// While paused, SetDuration(0) leaves the target at 2. In the second half one tick leaves it short
// of 5, so SetDuration(0) itself must write the end value, as no further tick follows.
TEST_F(TimeLinkTest, SetDurationZeroFinishesARunningAnimationUnlessPaused)
{
    source.SetValue(10);
    Tick(1);
    link->Pause(true);
    link->SetDuration(0);
    EXPECT_TRUE(link->IsAnimating());
    EXPECT_DOUBLE_EQ(target.GetValue(), 2.0);
    link->SetDuration(250);
    link->Pause(false);

    source.SetValue(5);
    Tick(1);
    link->SetDuration(0);
    EXPECT_FALSE(link->IsAnimating());
    EXPECT_EQ(target.GetValue(), 5.0);
}

// The rounding target reaches 2 at progress 0.8 (1.6 rounds to 2): the
// animation ends there, one tick early.
TEST(TimeLinkRoundingTest, RoundingTargetEndsWhenItHoldsTheEndValue)
{
    CManualTimerProvider timers;
    CVirtualClockScope clock(timers);
    CTimeTestParam source(0, 10, 0);
    CRoundingParam target(0, 10, 0);
    CCaptureParamTimeLink link(&timers, &source, &target);
    link.SetCounterFunction(&CVirtualClock::Read);
    link.Enable(true);

    source.SetValue(2);
    // The unrounded steps 0.4, 0.8, 1.2 and 1.6 are taken from the start value, not from the
    // rounded value the target holds.
    EXPECT_EQ(TickValues(timers, target, 4), (std::vector<double>{0, 1, 1, 2}));
    EXPECT_FALSE(link.IsAnimating());
}

TEST_F(TimeLinkTest, OneSourceGestureHoldsTheTargetUntilItArrives)
{
    source.BeginCapture();
    EXPECT_TRUE(target.IsCapturing());
    source.SetValue(10);
    source.EndCapture();
    EXPECT_TRUE(link->IsEndCapturePending());
    Tick(4);
    EXPECT_TRUE(target.IsCapturing());
    Tick(1);
    EXPECT_FALSE(target.IsCapturing());
    EXPECT_FALSE(link->IsEndCapturePending());
}

// A target that clamps never takes the source's value; the animation still
// ends on its last step and the end of the gesture is delivered.
TEST(TimeLinkClampTest, ClampingTargetStillEndsAndReleasesTheCapture)
{
    CManualTimerProvider timers;
    CVirtualClockScope clock(timers);
    CTimeTestParam source(0, 10, 0);
    CTimeTestParam target(0, 5, 0);
    CCaptureParamTimeLink link(&timers, &source, &target);
    link.SetCounterFunction(&CVirtualClock::Read);
    link.Enable(true);

    source.BeginCapture();
    source.SetValue(10);
    source.EndCapture();
    timers.Advance(250);
    EXPECT_EQ(target.GetValue(), 5.0);
    EXPECT_FALSE(link.IsAnimating());
    EXPECT_FALSE(target.IsCapturing());
    EXPECT_FALSE(link.IsEndCapturePending());
}

// The target already holds the new source value, so no animation starts and no last step would
// deliver the pending end: the source notification has to do it.
TEST_F(TimeLinkTest, SourceChangeToTheTargetsValueDeliversThePendingEndAtOnce)
{
    source.BeginCapture();
    source.SetValue(10);
    source.EndCapture();
    Tick(2);
    ASSERT_TRUE(target.IsCapturing());
    source.SetValue(target.GetValue());
    EXPECT_FALSE(link->IsAnimating());
    EXPECT_FALSE(target.IsCapturing());
}

// The second begin cancels the pending end. The ticks finish the move, yet the target stays
// captured because the new gesture is open; its end then finds no animation and passes on at once.
TEST_F(TimeLinkTest, NewGestureDuringAnimationKeepsTheTargetHeld)
{
    source.BeginCapture();
    source.SetValue(10);
    source.EndCapture();
    Tick(1);
    source.BeginCapture();
    EXPECT_FALSE(link->IsEndCapturePending());
    Tick(5);
    EXPECT_TRUE(target.IsCapturing());
    source.EndCapture();
    EXPECT_FALSE(target.IsCapturing());
}

TEST_F(TimeLinkTest, RefreshTimeReRegistersOnlyOnChangeAndNeverBelowOneMillisecond)
{
    struct Case
    {
        int ms;
        int expected;
        bool reRegistered;
    };
    // The cases build on each other: 0 is raised to 1 and replaces 20, after which -10 and 1 both
    // mean the 1 ms already set, so the timer is left alone.
    const Case cases[] = {{50, 50, false}, {20, 20, true}, {0, 1, true}, {-10, 1, false}, {1, 1, false}};
    for (const Case& c : cases)
    {
        const int adds = timers.GetAddCount();
        const int removes = timers.GetRemoveCount();
        link->SetRefreshTime(c.ms);
        EXPECT_EQ(link->GetRefreshTime(), c.expected) << c.ms;
        EXPECT_EQ(timers.GetAddCount() - adds, c.reRegistered ? 1 : 0) << c.ms;
        EXPECT_EQ(timers.GetRemoveCount() - removes, c.reRegistered ? 1 : 0) << c.ms;
        EXPECT_EQ(timers.GetTimerCount(), 1);
    }
}

TEST_F(TimeLinkTest, PausedLinkStartsNothingButFinishesARunningAnimation)
{
    source.SetValue(10);
    Tick(1);
    link->Pause(true);
    Tick(4);
    EXPECT_EQ(target.GetValue(), 10.0);
    source.SetValue(0);
    Tick(5);
    EXPECT_EQ(target.GetValue(), 10.0);
}

TEST_F(TimeLinkTest, DestroyedLinkLeavesTheTimerProvider)
{
    source.SetValue(10);
    Tick(1);
    link.reset();
    EXPECT_EQ(timers.GetTimerCount(), 0);
    source.SetValue(3);
    timers.Advance(500);
    EXPECT_DOUBLE_EQ(target.GetValue(), 2.0);
}

// Run under ASan: the link must not touch a destroyed source or target.
TEST_F(TimeLinkTest, DestroyedTargetDuringAnimationIsLetGo)
{
    auto dying = std::make_unique<CTimeTestParam>(0, 10, 0);
    link->SetTarget(dying.get());
    source.BeginCapture();
    source.SetValue(10);
    Tick(1);
    dying.reset();
    EXPECT_EQ(link->GetTarget(), nullptr);
    source.EndCapture();
    Tick(6);
    EXPECT_FALSE(link->IsAnimating());
    source.SetValue(4);
    Tick(6);
}

// The source has ended its gesture, but the link still holds that end back. Losing the source has
// to deliver it, or the target would stay captured.
TEST_F(TimeLinkTest, DestroyedCapturedSourceReleasesTheTarget)
{
    auto dying = std::make_unique<CTimeTestParam>(0, 10, 0);
    link->Connect(dying.get());
    dying->BeginCapture();
    dying->SetValue(10);
    dying->EndCapture();
    Tick(1);
    ASSERT_TRUE(target.IsCapturing());
    dying.reset();
    EXPECT_EQ(link->GetSource(), nullptr);
    EXPECT_FALSE(target.IsCapturing());
    Tick(6);
    EXPECT_FALSE(target.IsCapturing());
}

// Here the gesture is still open. A disconnected source can no longer report its end, so
// Connect(nullptr) must release the target.
TEST_F(TimeLinkTest, DisconnectedCapturedSourceReleasesTheTarget)
{
    source.BeginCapture();
    source.SetValue(10);
    Tick(1);
    link->Connect(nullptr);
    EXPECT_FALSE(target.IsCapturing());
    Tick(6);
    EXPECT_FALSE(target.IsCapturing());
}

} // namespace
} // namespace Velmo::Tests
