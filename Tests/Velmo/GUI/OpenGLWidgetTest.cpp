// The OpenGL widget and the 3-D viewer in real child windows: a known scene read back as
// pixels, the mouse gestures through window messages, and repaints driven by the object tree.
#include "Velmo/GUI/OpenGL/GUI3DObjectViewer.h"
#include "Velmo/GUI/OpenGL/3DObjectBase.h"
#include "Velmo/GUI/OpenGL/OpenGLWidget.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include "Platform/OpenGL/Wgl.h"
#include "Platform/OpenGL/WglTesting.h"
#include "Platform/Win32/Win32Testing.h"
#include "Win32TestHelpers.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace OpenGLWidgetTestLocal
{

namespace
{

using namespace Velmo;
using namespace Velmo::Win32;
// The window layer's test hooks, whichever other Testing namespace the batch has declared.
namespace Testing = Velmo::Win32::Testing;
using GUI::OpenGL::C3DCompositeObject;
using GUI::OpenGL::C3DObjectBase;
using GUI::OpenGL::CGUI3DObjectViewer;
using GUI::OpenGL::COpenGLWidget;

// A plain widget over an existing window, to be the parent of the GL views.
class CHostWidget : public GUI::CWidget
{
public:
    bool CreateAsChild(GUI::IWidget& parent) override
    {
        return CreateChildWindow(parent.GetNativeHandle(), false, false, 0);
    }
    bool CreateIn(HWND parent) { return CreateChildWindow(parent, false, false, 0); }
};

// Red at the top, green bottom left, blue bottom right, in front of the camera.
class CTriangleView : public COpenGLWidget
{
public:
    int contextsCreated = 0;
    int destroyed = 0;

protected:
    void OnGLContextCreated() override { ++contextsCreated; }
    void OnGLDestroy() override { ++destroyed; }
    void DrawContent() override
    {
        glBegin(GL_TRIANGLES);
        glColor3f(1, 0, 0);
        glVertex3f(0.0f, 0.6f, 0.0f);
        glColor3f(0, 1, 0);
        glVertex3f(-0.6f, -0.5f, 0.0f);
        glColor3f(0, 0, 1);
        glVertex3f(0.6f, -0.5f, 0.0f);
        glEnd();
    }
};

class CCountingObject : public C3DObjectBase
{
public:
    void DrawContent() override { ++draws; }
    using C3DObjectBase::NotifyIfVisible;
    int draws = 0;
};

class CCounter : public Core::ICommand
{
public:
    void Execute() override { ++count; }
    int count = 0;
};

class OpenGLWidgetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!IsOpenGLAvailable())
            GTEST_SKIP() << GetOpenGLUnavailableReason();
        SetGLDeviceContexts(nullptr);
        top = Tests::CreateRecordingWindow(&recorder, nullptr, WS_VISIBLE, RECT{0, 0, 120, 100});
        host.SetSize(Core::C2DSize(120, 100));
        ASSERT_TRUE(host.CreateIn(top));
    }
    void TearDown() override
    {
        host.Destroy();
        if (top != nullptr)
            DestroyWindow(top);
        Tests::PumpMessages();
        Testing::ResetInput();
    }

    static uint32_t At(HWND window, int x, int y)
    {
        int width = 0;
        const std::vector<uint32_t> pixels = Testing::ReadWindowPixels(window, &width);
        return pixels.at(size_t(y * width + x));
    }

    Tests::Recorder recorder;
    HWND top = nullptr;
    CHostWidget host;
};

uint8_t Red(uint32_t p) { return uint8_t(p >> 16); }
uint8_t Green(uint32_t p) { return uint8_t(p >> 8); }
uint8_t Blue(uint32_t p) { return uint8_t(p); }

TEST_F(OpenGLWidgetTest, RendersAKnownSceneIntoItsWindow)
{
    CTriangleView view;
    view.SetSize(Core::C2DSize(80, 80));
    view.SetPosition(Core::C2DPoint(10, 10));
    view.SetHomeTranslationZ(-2);
    view.ResetView();
    ASSERT_TRUE(view.CreateAsChild(host));
    Tests::PumpMessages();
    EXPECT_EQ(1, view.contextsCreated);
    EXPECT_GT(view.GetPixelFormatIndex(), 1); // multisampled
    EXPECT_NE(std::string(), view.GetRenderer());

    const HWND window = view.GetNativeHandle();
    const uint32_t apex = At(window, 40, 24);
    const uint32_t left = At(window, 22, 58);
    const uint32_t right = At(window, 58, 58);
    EXPECT_GT(Red(apex), 150) << std::hex << apex;
    EXPECT_LT(Green(apex) + Blue(apex), 100) << std::hex << apex;
    EXPECT_GT(Green(left), 120) << std::hex << left;
    EXPECT_GT(Blue(right), 120) << std::hex << right;
    EXPECT_EQ(0xFF000000u, At(window, 2, 2)); // cleared to black around it

    // Turned half round about y, the triangle shows its back: left and right swap.
    view.SetRotationY(180);
    Tests::PumpMessages();
    EXPECT_GT(Blue(At(window, 22, 58)), 120);
    EXPECT_GT(Green(At(window, 58, 58)), 120);

    view.Destroy();
    EXPECT_EQ(1, view.destroyed);
}

TEST_F(OpenGLWidgetTest, MouseGesturesMoveTheView)
{
    CTriangleView view;
    view.SetSize(Core::C2DSize(80, 80));
    view.SetHomeTranslationZ(-2);
    view.ResetView();
    ASSERT_TRUE(view.CreateAsChild(host));
    Tests::PumpMessages();
    const HWND window = view.GetNativeHandle();
    CCounter captures;
    view.GetUserCapture().GetCaptureBeginEvent().AddListener(captures);

    SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(0, 120), MAKELPARAM(40, 40));
    EXPECT_FLOAT_EQ(-2.3f, view.GetTranslationZ());
    // The thread sees a key once it has taken the key's message, as on Windows.
    Testing::PressKey(VK_SHIFT, true);
    Tests::PumpMessages();
    SendMessageW(window, WM_MOUSEWHEEL, MAKEWPARAM(int(MK_SHIFT), 120), MAKELPARAM(40, 40));
    Testing::PressKey(VK_SHIFT, false);
    EXPECT_FLOAT_EQ(-2.33f, view.GetTranslationZ());

    // A drag to the right turns about the vertical axis.
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 40));
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(60, 40));
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(60, 40));
    EXPECT_GT(std::abs(view.GetRotationY()), 1.0f);
    EXPECT_NEAR(0.0f, view.GetRotationX(), 1e-2);
    EXPECT_FALSE(view.GetUserCapture().IsCapturing());

    // With Control the drag pans instead.
    const float rotation = view.GetRotationY();
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 40));
    Testing::PressKey(VK_CONTROL, true);
    Tests::PumpMessages();
    SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON | MK_CONTROL, MAKELPARAM(50, 40));
    Testing::PressKey(VK_CONTROL, false);
    SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(50, 40));
    EXPECT_EQ(rotation, view.GetRotationY());
    EXPECT_GT(view.GetTranslationX(), 0.0f);

    // A right click goes home.
    SendMessageW(window, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(40, 40));
    SendMessageW(window, WM_RBUTTONUP, 0, MAKELPARAM(40, 40));
    EXPECT_FLOAT_EQ(-2.0f, view.GetTranslationZ());
    EXPECT_EQ(0.0f, view.GetTranslationX());
    EXPECT_EQ(0.0f, view.GetRotationY());
    EXPECT_EQ(5, captures.count); // two wheel steps, two drags, one right click
    view.GetUserCapture().GetCaptureBeginEvent().RemoveListener(captures);
}

TEST_F(OpenGLWidgetTest, ViewerRepaintsOnVisibleChangesOfItsTree)
{
    auto* root = new C3DCompositeObject;
    auto* shown = new CCountingObject;
    auto* hidden = new CCountingObject;
    root->AddChild(shown, nullptr);
    root->AddChild(hidden, nullptr);
    CGUI3DObjectViewer viewer(root);
    viewer.SetSize(Core::C2DSize(40, 40));
    ASSERT_TRUE(viewer.CreateAsChild(host));
    Tests::PumpMessages();
    ASSERT_GE(shown->draws, 1);
    EXPECT_EQ(shown->draws, hidden->draws);

    int draws = shown->draws;
    shown->NotifyIfVisible();
    Tests::PumpMessages();
    EXPECT_EQ(draws + 1, shown->draws);

    hidden->SetVisible(false); // hiding repaints once
    Tests::PumpMessages();
    draws = shown->draws;
    hidden->NotifyIfVisible();
    hidden->SetOpacity(0.2f);
    Tests::PumpMessages();
    EXPECT_EQ(draws, shown->draws);
    // A hidden object is no longer drawn.
    const int before = hidden->draws;
    viewer.InvalidateAll();
    Tests::PumpMessages();
    EXPECT_EQ(before, hidden->draws);
    EXPECT_EQ(draws + 1, shown->draws);
}

TEST_F(OpenGLWidgetTest, WithoutOpenGLTheWidgetIsMadeAndStaysEmpty)
{
    Testing::SimulateOpenGLUnavailable(true);
    CTriangleView view;
    view.SetSize(Core::C2DSize(30, 30));
    EXPECT_TRUE(view.CreateAsChild(host));
    Tests::PumpMessages();
    EXPECT_EQ(0, view.contextsCreated);
    EXPECT_FALSE(view.MakeCurrent());
    view.Destroy();
    EXPECT_EQ(0, view.destroyed);
    Testing::SimulateOpenGLUnavailable(false);
}

} // namespace

} // namespace OpenGLWidgetTestLocal
