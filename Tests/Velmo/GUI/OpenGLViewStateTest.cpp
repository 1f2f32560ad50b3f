#include "Velmo/GUI/OpenGL/OpenGLViewState.h"

#include <gtest/gtest.h>

#include <cmath>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace OpenGLViewStateTestLocal
{

namespace
{

using Velmo::Core::ICommand;
using Velmo::Core::IEventProvider;
using Velmo::GUI::OpenGL::COpenGLViewState;

class CCounter : public ICommand
{
public:
    CCounter() = default;
    explicit CCounter(IEventProvider& event) : event(&event) { event.AddListener(*this); }
    ~CCounter() override
    {
        if (event != nullptr)
            event->RemoveListener(*this);
    }
    void Execute() override { ++count; }
    int count = 0;

private:
    IEventProvider* event = nullptr;
};

// A view with counters on its redraws, its six events and its capture.
class OpenGLViewStateTest : public ::testing::Test
{
protected:
    OpenGLViewStateTest()
        : tx(view.GetTranslationChangedEvent(0)), ty(view.GetTranslationChangedEvent(1)),
          tz(view.GetTranslationChangedEvent(2)), rx(view.GetRotationChangedEvent(0)),
          ry(view.GetRotationChangedEvent(1)), rz(view.GetRotationChangedEvent(2)),
          captures(view.GetUserCapture().GetCaptureBeginEvent()),
          releases(view.GetUserCapture().GetCaptureEndEvent())
    {
        // gluPerspective(45, 2, 0.1, 100) on a 200 x 100 window.
        const double f = 1.0 / std::tan(45.0 * M_PI / 360.0);
        const double p[16] = {f / 2.0, 0, 0, 0, 0, f, 0, 0, 0, 0, -100.1 / 99.9, -1, 0, 0, -20.0 / 99.9, 0};
        std::copy(p, p + 16, projection);
    }

    void Drag(int fromX, int fromY, int toX, int toY, bool pan, int width = 200, int height = 100)
    {
        view.OnLeftButtonDown(fromX, fromY);
        view.OnDrag(toX, toY, width, height, width, height, pan, viewport, projection);
        view.OnLeftButtonUp();
    }

    CCounter redraws;
    COpenGLViewState view{&redraws};
    CCounter tx, ty, tz, rx, ry, rz, captures, releases;
    const int viewport[4] = {0, 0, 200, 100};
    double projection[16];
};

TEST_F(OpenGLViewStateTest, WheelMovesAlongDepthWithinItsRange)
{
    view.OnWheel(1, false);
    EXPECT_FLOAT_EQ(-0.3f, view.GetTranslationZ());
    view.OnWheel(1, true);
    EXPECT_FLOAT_EQ(-0.33f, view.GetTranslationZ());
    EXPECT_EQ(2, tz.count);
    EXPECT_EQ(2, captures.count);
    EXPECT_EQ(2, releases.count);
    view.OnWheel(100, false);
    EXPECT_EQ(-10.0f, view.GetTranslationZ());
    view.OnWheel(-100, false);
    EXPECT_EQ(0.0f, view.GetTranslationZ());
    // At z = 0 a step towards positive z changes nothing and fires nothing.
    const int events = tz.count;
    const int redrawn = redraws.count;
    view.OnWheel(-1, false);
    view.OnWheel(std::nan(""), false);
    EXPECT_EQ(0.0f, view.GetTranslationZ());
    EXPECT_EQ(events, tz.count);
    EXPECT_EQ(redrawn, redraws.count);
}

TEST_F(OpenGLViewStateTest, RotationsAreDegreesOutsideAndRadiansInside)
{
    view.SetRotationX(90);
    EXPECT_FLOAT_EQ(float(M_PI / 2), view.GetRotation()[0]);
    EXPECT_FLOAT_EQ(90.0f, view.GetRotationX());
    view.SetRotationX(90);
    EXPECT_EQ(1, rx.count);
    view.SetXRatio(2);
    view.SetXRatio(2);
    EXPECT_EQ(2, redraws.count);
    EXPECT_EQ(2.0f, view.GetXRatio());
}

TEST_F(OpenGLViewStateTest, RightClickRestoresHomeAndFiresAllSixEvents)
{
    view.SetHomeTranslationZ(-2);
    view.SetHomeRotationY(30);
    EXPECT_EQ(0.0f, view.GetTranslationZ()); // stored only
    EXPECT_EQ(0, redraws.count);
    view.ResetView();
    view.OnWheel(3, false);
    Drag(100, 50, 140, 60, false);
    Drag(100, 50, 120, 50, true);
    EXPECT_NE(-2.0f, view.GetTranslationZ());

    const int before[] = {tx.count, ty.count, tz.count, rx.count, ry.count, rz.count};
    const int captured = captures.count;
    view.OnRightButtonDown();
    EXPECT_FLOAT_EQ(-2.0f, view.GetTranslationZ());
    EXPECT_EQ(0.0f, view.GetTranslationX());
    EXPECT_EQ(0.0f, view.GetTranslationY());
    EXPECT_FLOAT_EQ(30.0f, view.GetRotationY());
    EXPECT_EQ(0.0f, view.GetRotationX());
    const int after[] = {tx.count, ty.count, tz.count, rx.count, ry.count, rz.count};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(before[i] + 1, after[i]) << "event " << i;
    EXPECT_EQ(captured + 1, captures.count);
    EXPECT_FALSE(view.GetUserCapture().IsCapturing());
}

TEST_F(OpenGLViewStateTest, DragsRotateOrPanAndIgnoreDegenerateSteps)
{
    view.SetTranslationZ(-2);
    // A drag of zero length: the axis is too short.
    Drag(120, 40, 120, 40, false);
    EXPECT_EQ(0, rx.count + ry.count + rz.count);
    // A window with a side of 1 pixel ignores drags.
    Drag(100, 50, 150, 50, false, 1, 100);
    Drag(100, 50, 150, 50, true, 200, 1);
    EXPECT_EQ(0, rx.count + ry.count + rz.count);
    EXPECT_EQ(0.0f, view.GetTranslationX());
    // No drag without a press.
    view.OnDrag(150, 50, 200, 100, 200, 100, false, viewport, projection);
    EXPECT_EQ(0, ry.count);

    // A horizontal drag through the centre turns about the vertical axis only.
    Drag(100, 50, 130, 50, false);
    EXPECT_EQ(1, ry.count);
    EXPECT_EQ(1, rx.count);
    EXPECT_GT(std::abs(view.GetRotationY()), 1.0f); // sign by the Y matrix convention
    EXPECT_NEAR(0.0f, view.GetRotationX(), 1e-3);
    EXPECT_NEAR(0.0f, view.GetRotationZ(), 1e-3);
    EXPECT_FALSE(view.IsDragging());

    // Panning follows the mouse: right moves right, down moves down.
    Drag(100, 50, 120, 70, true);
    EXPECT_GT(view.GetTranslationX(), 0.0f);
    EXPECT_LT(view.GetTranslationY(), 0.0f);
    EXPECT_FLOAT_EQ(-2.0f, view.GetTranslationZ());
}

} // namespace

} // namespace OpenGLViewStateTestLocal
