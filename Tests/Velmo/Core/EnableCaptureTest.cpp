/*
 * Checks that CEnable and CCapture notify their listeners only when their state really changes,
 * and that the new state is already stored by then. Probe serves as the listener, counting calls
 * and reading the state back during the notification. CDirty has no events here, so only its flag
 * is tested.
 */
#include "Velmo/Core/Capture.h"
#include "Velmo/Core/Dirty.h"
#include "Velmo/Core/Enable.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Velmo::Core;

namespace
{

struct Probe : ICommand
{
    void Execute() override
    {
        ++calls;
        if (read)
            seen = read();
    }
    int calls = 0;
    bool seen = false;
    // Optional; when set, it samples the state at the moment of the call, not after it.
    std::function<bool()> read;
};

TEST(Enable, NotifiesOnlyRealChangesAfterStoringThem)
{
    CEnable enable;
    Probe probe;
    probe.read = [&] { return enable.IsEnabled(); };
    enable.GetEnableChangedEvent().AddListener(probe);

    EXPECT_TRUE(enable.IsEnabled());
    enable.Enable(true);
    EXPECT_EQ(probe.calls, 0);

    // Preset to the opposite value, so that false can only have come from the callback.
    probe.seen = true;
    enable.Enable(false);
    EXPECT_EQ(probe.calls, 1);
    EXPECT_FALSE(probe.seen);
    enable.Enable(false);
    EXPECT_EQ(probe.calls, 1);

    enable.Enable(true);
    EXPECT_EQ(probe.calls, 2);
    EXPECT_TRUE(probe.seen);
}

TEST(Capture, BeginAndEndNotifyOncePerGesture)
{
    CCapture capture;
    Probe begin, end;
    begin.read = [&] { return capture.IsCapturing(); };
    end.read = [&] { return capture.IsCapturing(); };
    capture.GetCaptureBeginEvent().AddListener(begin);
    capture.GetCaptureEndEvent().AddListener(end);

    // Ending a capture that never began must stay silent.
    capture.EndCapture();
    EXPECT_EQ(end.calls, 0);

    capture.BeginCapture();
    // Already capturing, so the second call does not notify again.
    capture.BeginCapture();
    EXPECT_EQ(begin.calls, 1);
    EXPECT_TRUE(begin.seen);
    EXPECT_TRUE(capture.IsCapturing());

    end.seen = true;
    capture.EndCapture();
    capture.EndCapture();
    EXPECT_EQ(end.calls, 1);
    EXPECT_FALSE(end.seen);
    EXPECT_FALSE(capture.IsCapturing());
    EXPECT_EQ(begin.calls, 1);
}

TEST(Dirty, FollowsSetAndClear)
{
    CDirty clean;
    CDirty dirty(true);
    EXPECT_FALSE(clean.IsDirty());
    EXPECT_TRUE(dirty.IsDirty());
    clean.SetDirty();
    dirty.ClearDirty();
    EXPECT_TRUE(clean.IsDirty());
    EXPECT_FALSE(dirty.IsDirty());
}

} // namespace
