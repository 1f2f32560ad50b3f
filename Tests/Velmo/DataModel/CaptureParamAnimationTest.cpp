/*
 * Tests an animator that sits in front of a target parameter: a write gives the animator its new
 * value at once, while the target glides there over several timer ticks. Writes made to the target
 * by others go the opposite way, into the animator, without a glide. The fixture connects both on
 * construction and feeds the link from a virtual clock, so each tick gives a predictable step.
 * Further tests cover switching off, captures, descriptor copies, disconnecting, and destroying
 * either side during a glide.
 */
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Support/ManualTimerProvider.h"
#include "TimeTestSupport.h"
#include "VirtualClock.h"
#include "Velmo/DataModel/Objects/CaptureParamAnimation.h"

namespace Velmo::Tests
{
namespace
{

using DataModel::Objects::CCaptureParamAnimation;

struct CCounter
{
    int count = 0;
    void Count() { ++count; }
};

class AnimationTest : public ::testing::Test
{
protected:
    AnimationTest() : clock(timers), target(0, 10, 4, "Gain")
    {
        animation = std::make_unique<CCaptureParamAnimation>(&timers, &target);
        // The link takes its time from the virtual clock, so a glide advances with the manual
        // ticks and not with real time.
        animation->GetLink().SetCounterFunction(&CVirtualClock::Read);
    }

    std::vector<double> Tick(int ticks) { return TickValues(timers, target, ticks); }

    // Members are destroyed in reverse order: the animation goes first, while target, clock and
    // timers still exist.
    CManualTimerProvider timers;
    CVirtualClockScope clock;
    CTimeTestParam target;
    std::unique_ptr<CCaptureParamAnimation> animation;
};

TEST_F(AnimationTest, ConnectShowsTheTargetsDescriptorAndValue)
{
    EXPECT_STREQ(animation->GetInfo().GetName(), "Gain");
    EXPECT_EQ(animation->GetInfo().GetMax(), 10.0);
    EXPECT_EQ(animation->GetValue(), 4.0);
    EXPECT_EQ(animation->GetTarget(), &target);
    EXPECT_TRUE(animation->IsEnabled());
    EXPECT_EQ(target.GetValue(), 4.0);
    EXPECT_FALSE(animation->GetLink().IsAnimating());
}

TEST_F(AnimationTest, WritesGlideTheTargetWhileTheAnimatorHoldsTheDestination)
{
    CCounter changes;
    Core::TCommand<CCounter> onChange(&changes, &CCounter::Count);
    animation->GetValueChangedEvent().AddListener(onChange);

    animation->SetValue(9);
    EXPECT_EQ(animation->GetValue(), 9.0);
    EXPECT_EQ(target.GetValue(), 4.0);
    const std::vector<double> values = Tick(5);
    // From 4 to 9 in five ticks is 1 per tick: 5 after the first, 8 after the fourth. The last
    // value is compared exactly, because the glide must end on the destination itself.
    EXPECT_DOUBLE_EQ(values[0], 5.0);
    EXPECT_DOUBLE_EQ(values[3], 8.0);
    EXPECT_EQ(values[4], 9.0);
    // The animation's own steps are not mirrored into the animator.
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(animation->GetValue(), 9.0);
    animation->GetValueChangedEvent().RemoveListener(onChange);
}

TEST_F(AnimationTest, OtherWritersOfTheTargetAreMirroredWithoutAnimation)
{
    target.SetValue(7);
    EXPECT_EQ(animation->GetValue(), 7.0);
    EXPECT_FALSE(animation->GetLink().IsAnimating());
    Tick(5);
    EXPECT_EQ(target.GetValue(), 7.0);
}

TEST_F(AnimationTest, SwitchedOffWritesAreImmediateAndARunningAnimationEnds)
{
    animation->SetValue(9);
    Tick(1);
    animation->Enable(false);
    // After one tick the target was at 5; switching off ends the glide by putting it at 9.
    EXPECT_EQ(target.GetValue(), 9.0);
    EXPECT_FALSE(animation->GetLink().IsAnimating());
    animation->SetValue(2);
    EXPECT_EQ(target.GetValue(), 2.0);

    animation->Enable(true);
    animation->SetValue(7);
    EXPECT_EQ(target.GetValue(), 2.0);
    // From 2 to 7 is again 1 per tick: 3 after the first, 7 after five.
    EXPECT_DOUBLE_EQ(Tick(1)[0], 3.0);
    EXPECT_EQ(Tick(4).back(), 7.0);
}

TEST_F(AnimationTest, DurationAppliesOnlyWhileEnabled)
{
    animation->Enable(false);
    animation->SetDuration(100);
    // The duration is kept while switched off: the link has 0 until Enable(true) passes it the
    // 100.
    EXPECT_EQ(animation->GetLink().GetDuration(), 0.0);
    animation->Enable(true);
    EXPECT_EQ(animation->GetLink().GetDuration(), 100.0);
    animation->SetValue(6);
    EXPECT_EQ(Tick(2), (std::vector<double>{5, 6}));
}

TEST_F(AnimationTest, TypeOverrideIsAppliedToEveryCopyOfTheDescriptor)
{
    struct Case
    {
        // 0, 1 and 3 replace the target's type; -1, -7 and 4 leave it as it is.
        int override;
        int expected;
    };
    // The target is continuous (2).
    const Case cases[] = {{-1, 2}, {0, 0}, {1, 1}, {3, 3}, {4, 2}, {-7, 2}};
    for (const Case& c : cases)
    {
        animation->SetTypeOverride(c.override);
        // Connecting again copies the descriptor with the new override; the renaming below causes
        // another copy, which has to keep it.
        animation->Connect(target);
        EXPECT_EQ(animation->GetInfo().GetType(), c.expected) << c.override;
        target.GetInfo().SetName("Renamed");
        EXPECT_STREQ(animation->GetInfo().GetName(), "Renamed");
        EXPECT_EQ(animation->GetInfo().GetType(), c.expected) << c.override;
        target.GetInfo().SetName("Gain");
    }
}

TEST_F(AnimationTest, CaptureOfTheAnimatorHoldsTheTargetUntilItArrives)
{
    animation->BeginCapture();
    EXPECT_TRUE(animation->IsCapturing());
    EXPECT_TRUE(target.IsCapturing());
    animation->SetValue(8);
    animation->EndCapture();
    EXPECT_FALSE(animation->IsCapturing());
    // From 4 to 8 in five ticks is 0.8 per tick: after four the target is at 7.2 and still
    // captured; the fifth reaches 8 and releases it.
    Tick(4);
    EXPECT_TRUE(target.IsCapturing());
    Tick(1);
    EXPECT_FALSE(target.IsCapturing());
}

TEST_F(AnimationTest, TextInputIsParsedAndLimitedToTheRange)
{
    struct Case
    {
        const char* text;
        double expected;
    };
    const Case cases[] = {{"6.5", 6.5}, {"25", 10.0}, {"-3", 0.0}, {"nonsense", 0.0}};
    for (const Case& c : cases)
    {
        animation->SetValueFromText(c.text);
        EXPECT_EQ(animation->GetValue(), c.expected) << c.text;
    }
    // The caller owns the text and frees it with delete[].
    char* text = animation->GetValueAsText();
    EXPECT_STREQ(text, "0.00");
    delete[] text;
}

TEST_F(AnimationTest, DisconnectKeepsDescriptorAndValueAndStopsFollowing)
{
    animation->Disconnect();
    EXPECT_EQ(animation->GetTarget(), nullptr);
    EXPECT_STREQ(animation->GetInfo().GetName(), "Gain");
    target.SetValue(1);
    EXPECT_EQ(animation->GetValue(), 4.0);
    animation->SetValue(9);
    // Six ticks, one more than a glide takes, so a write that still reached the target would show.
    Tick(6);
    EXPECT_EQ(target.GetValue(), 1.0);
}

TEST_F(AnimationTest, NaNWriteIsIgnored)
{
    animation->SetValue(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(animation->GetValue(), 4.0);
    EXPECT_FALSE(animation->GetLink().IsAnimating());
}

TEST_F(AnimationTest, RefreshTimeAndPauseReachTheLink)
{
    animation->SetRefreshTime(25);
    EXPECT_EQ(animation->GetRefreshTime(), 25);
    EXPECT_EQ(timers.GetTimerCount(), 1);
    animation->Pause(true);
    animation->SetValue(9);
    Tick(6);
    EXPECT_EQ(target.GetValue(), 4.0);
}

// Destruction orders; run under ASan.
TEST_F(AnimationTest, DestroyedTargetIsLetGoDuringAnAnimationAndACapture)
{
    auto dying = std::make_unique<CTimeTestParam>(0, 10, 0, "Dying");
    animation->Connect(*dying);
    animation->BeginCapture();
    animation->SetValue(5);
    Tick(1);
    // The target goes while a glide and a capture are both open; the calls that follow have to
    // work without it.
    dying.reset();
    EXPECT_EQ(animation->GetTarget(), nullptr);
    animation->EndCapture();
    animation->SetValue(3);
    Tick(6);
    EXPECT_EQ(animation->GetValue(), 3.0);
    EXPECT_STREQ(animation->GetInfo().GetName(), "Dying");
    animation->Connect(target);
    EXPECT_EQ(animation->GetValue(), 4.0);
}

TEST_F(AnimationTest, DestroyedAnimatorReleasesTheTargetAndTheTimer)
{
    CCounter destroyed;
    Core::TCommand<CCounter> onDestroyed(&destroyed, &CCounter::Count);
    animation->GetDestroyEvent().AddListener(onDestroyed);
    animation->BeginCapture();
    animation->SetValue(9);
    Tick(1);
    animation.reset();
    EXPECT_EQ(destroyed.count, 1);
    EXPECT_FALSE(target.IsCapturing());
    EXPECT_EQ(timers.GetTimerCount(), 0);
    // A glide to 9 was under way; the value stays at 1 only if nothing writes to the target any
    // more.
    target.SetValue(1);
    timers.Advance(500);
    EXPECT_EQ(target.GetValue(), 1.0);
}

TEST(AnimationUnconnectedTest, WritesOnlyNotify)
{
    CManualTimerProvider timers;
    CCaptureParamAnimation animation(&timers);
    CCounter changes;
    Core::TCommand<CCounter> onChange(&changes, &CCounter::Count);
    animation.GetValueChangedEvent().AddListener(onChange);
    animation.SetValue(3);
    animation.SetValue(3);
    // The second write stores the same value, so it doesn't notify.
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(animation.GetInfo().GetType(), 2);
    EXPECT_EQ(animation.GetTarget(), nullptr);
    timers.Advance(500);
    animation.GetValueChangedEvent().RemoveListener(onChange);
}

} // namespace
} // namespace Velmo::Tests
