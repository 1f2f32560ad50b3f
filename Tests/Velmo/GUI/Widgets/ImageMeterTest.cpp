// The film-strip meter: frames chosen from the position with the same rounding as the param's
// steps, the disabled strip while disabled, and no input.
#include "Velmo/GUIWidgets/GUIImageParamMeter.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"

#include "FilmStrip.h"
#include "../LightWidgetTestHelpers.h"

#include <gtest/gtest.h>

using namespace Velmo;
using DataModel::GUIWidgets::CGUIImageParamMeter;

TEST(ImageParamMeter, FramesFollowThePositionAndTheDisabledStripTheEnabledFlag)
{
    DataModel::Objects::CCaptureParam param;
    // With a range of 0 to 1 the value is also the position, which the cases below rely on.
    param.GetInfo().SetMax(1);
    param.SetValue(0.0);
    CGUIImageParamMeter meter(&param);
    auto& g = meter.GetMeterGraphics();
    EXPECT_FALSE(meter.IsMouseSensitive());
    g.SetImage(1, Tests::MakeFilmStrip(10, 10, 5));
    g.SetImage(0, Tests::MakeFilmStrip(10, 10, 5, 0xFF808080));
    // The frame is the position times (frames - 1), with halves rounded up: 5 frames at 0.6 give
    // 2.4, so frame 2, and 2 frames at 0.5 give 0.5, so frame 1. Counts of 0 and 1 stay at frame
    // 0.
    struct Case
    {
        int frames;
        double value;
        int frame;
    } cases[] = {{2, 0.49, 0}, {2, 0.5, 1}, {5, 0.0, 0}, {5, 1.0, 4}, {5, 0.6, 2}, {0, 0.7, 0}, {1, 1.0, 0}};
    for (const Case& c : cases)
    {
        g.SetFrameCount(c.frames);
        param.SetValue(c.value);
        EXPECT_EQ(g.GetFrame(), c.frame) << c.frames << " " << c.value;
    }
    // The last case left a count of 1, so it goes back to match the five-frame strips.
    g.SetFrameCount(5);
    g.SizeToImages();
    EXPECT_EQ(meter.GetSize(), Core::C2DSize(10, 10));
    // The param moves in the frames' steps.
    EXPECT_EQ(meter.GetParamViewer().GetPositionsCount(), 5);

    // 0.75 x 4 is frame 3, which has to survive the change of strip.
    param.SetValue(0.75);
    EXPECT_EQ(g.GetStrip(), 1);
    GUI::Testing::CAreaRecorder areas;
    meter.GetInvalidatedAreaEvent().AddListener(areas);
    meter.Enable(false);
    EXPECT_EQ(g.GetStrip(), 0);
    EXPECT_EQ(g.GetFrame(), 3);
    EXPECT_FALSE(areas.areas.empty());
    meter.Enable(true);
    EXPECT_EQ(g.GetStrip(), 1);
    // The recorder is destroyed before the meter, so it is detached first.
    meter.GetInvalidatedAreaEvent().RemoveListener(areas);
}
