#pragma once

// The capture checks that both thread-safe capture-object factories share.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Velmo/Core/Capture.h"
#include "Velmo/DataModel/CaptureObjectTestSupport.h"

namespace Velmo::Tests
{

// Begin and end notify only when the capture flag really changes: a second
// begin or an end while not capturing stays silent.
inline void ExpectCaptureNotifiesOnlyRealChanges(Core::ICapture& object)
{
    CEventLog log;
    log.Listen(object.GetCaptureBeginEvent(), "begin");
    log.Listen(object.GetCaptureEndEvent(), "end");
    object.EndCapture();
    object.BeginCapture();
    object.BeginCapture();
    EXPECT_TRUE(object.IsCapturing());
    object.EndCapture();
    object.EndCapture();
    EXPECT_FALSE(object.IsCapturing());
    EXPECT_EQ(log.entries, std::vector<std::string>({"begin", "end"}));
}

} // namespace Velmo::Tests
