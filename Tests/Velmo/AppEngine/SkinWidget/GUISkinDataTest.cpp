#include "Velmo/AppEngine/SkinWidget/GUISkinData.h"

#include <gtest/gtest.h>

#include <string>

#include "Support/FunctionCommand.h"

namespace
{

using Velmo::AppEngine::CGUISkinData;
using Velmo::Tests::CFunctionCommand;

struct SDestroyed : Velmo::Core::IDestroy
{
    explicit SDestroyed(int& count) : count(count) {}
    ~SDestroyed() override { ++count; }
    int& count;
};

TEST(GUISkinData, CapturesOfSourcesNestIntoOneCaptureOfTheSkin)
{
    CGUISkinData parent(nullptr, nullptr, nullptr, nullptr);
    CGUISkinData child(nullptr, nullptr, &parent, nullptr);
    parent.AttachCaptureSource(child);
    Velmo::Core::CCapture knob;
    child.AttachCaptureSource(knob);
    std::string trace;
    CFunctionCommand begin([&] { trace += " begin"; });
    CFunctionCommand end([&] { trace += " end"; });
    parent.GetCaptureBeginEvent().AddListener(begin);
    parent.GetCaptureEndEvent().AddListener(end);

    child.EndCapture(); // without a begin: nothing
    knob.BeginCapture();
    child.BeginCapture(); // nested
    EXPECT_TRUE(parent.IsCapturing());
    child.EndCapture();
    EXPECT_EQ(trace, " begin");
    knob.EndCapture();
    EXPECT_EQ(trace, " begin end");
    EXPECT_FALSE(parent.IsCapturing());
    parent.GetCaptureBeginEvent().RemoveListener(begin);
    parent.GetCaptureEndEvent().RemoveListener(end);
    parent.RemoveCaptureSource(child);
    child.RemoveCaptureSource(knob);
}

TEST(GUISkinData, RunningFlagParentForwardingAndStop)
{
    CGUISkinData parent(nullptr, nullptr, nullptr, nullptr);
    int destroyed = 0;
    int childEvents = 0;
    CFunctionCommand onChild([&] { ++childEvents; });
    {
        CGUISkinData child(nullptr, nullptr, &parent, nullptr);
        child.GetRunningChangedEvent().AddListener(onChild);
        parent.SetRunning(true); // the child does not run: nothing forwarded
        EXPECT_EQ(childEvents, 0);
        child.SetRunning(true);
        EXPECT_TRUE(child.GetSkinModel().IsEnabled());
        EXPECT_EQ(childEvents, 1);
        parent.SetRunning(false); // forwarded while the child runs
        EXPECT_EQ(childEvents, 2);
        child.HandOverObject(new SDestroyed(destroyed));
        child.HandOverText("font.ttf");
        parent.Stop(); // notifies the child, which stops too
        EXPECT_EQ(destroyed, 1);
        EXPECT_FALSE(child.GetSkinModel().IsEnabled());
        child.GetRunningChangedEvent().RemoveListener(onChild);
    }
    parent.Stop(); // the child left: nothing to notify
    EXPECT_EQ(destroyed, 1);
}

} // namespace
