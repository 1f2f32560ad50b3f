#include "Velmo/GUI/OpenGL/OpenGLContext.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

#include <memory>

#include "Platform/OpenGL/WglTesting.h"
#include "Platform/Win32/Win32Testing.h"
#include "Win32TestHelpers.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace OpenGLContextTestLocal
{

namespace
{

using namespace Velmo::Win32;
using namespace Velmo::Tests;
// The window layer's test hooks, whichever other Testing namespace the batch has declared.
namespace Testing = Velmo::Win32::Testing;
using Velmo::GUI::OpenGL::COpenGLContext;

// A window that keeps its OpenGL context as the GL widget does, and paints a plain colour.
class OpenGLContextTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetGLDeviceContexts(nullptr);
        recorder.handler = [this](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT& result) {
            switch (message)
            {
            case WM_CREATE:
                ++creations;
                created = gl->OnCreate(hwnd);
                result = 0;
                return true;
            case WM_DESTROY:
                gl->OnDestroy(hwnd, [this] { ++destroyHooks; });
                return false;
            case WM_PAINT:
                gl->Paint(hwnd, [] {
                    glClearColor(0, 1, 0, 1);
                    glClear(GL_COLOR_BUFFER_BIT);
                });
                result = 0;
                return true;
            default:
                return false;
            }
        };
    }

    // Creation as the widget does it: once, then again when a multisampled format was found.
    HWND Create(bool multisampling = true)
    {
        gl = std::make_unique<COpenGLContext>(multisampling);
        gl->BeginCreation();
        HWND window = CreateRecordingWindow(&recorder, nullptr, WS_VISIBLE, RECT{0, 0, 32, 24});
        if (window != nullptr && created && gl->ReadStringsAndChooseMultisample(window))
        {
            DestroyWindow(window);
            window = CreateRecordingWindow(&recorder, nullptr, WS_VISIBLE, RECT{0, 0, 32, 24});
        }
        return window;
    }

    Recorder recorder;
    std::unique_ptr<COpenGLContext> gl;
    int creations = 0;
    int destroyHooks = 0;
    bool created = false;
};

TEST_F(OpenGLContextTest, MultisampledWindowIsMadeTwiceAndPaintsItsFrame)
{
    if (!IsOpenGLAvailable())
        GTEST_SKIP() << GetOpenGLUnavailableReason();
    HWND window = Create();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(2, creations);
    EXPECT_TRUE(created);
    EXPECT_GT(gl->GetPixelFormatIndex(), 1); // a multisampled format of the extension entry
    HDC dc = GetDC(window);
    EXPECT_EQ(gl->GetPixelFormatIndex(), GetPixelFormat(dc));
    ReleaseDC(window, dc);
    EXPECT_NE(std::string(), gl->GetVendor());
    EXPECT_NE(std::string(), gl->GetRenderer());

    InvalidateRect(window, nullptr, FALSE);
    PumpMessages();
    int width = 0;
    const std::vector<uint32_t> pixels = Testing::ReadWindowPixels(window, &width);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(0xFF00FF00u, pixels[size_t(width * 10 + 10)]);

    // Current only around drawing steps.
    ASSERT_TRUE(gl->MakeCurrent(window));
    EXPECT_NE(nullptr, wglGetCurrentContext());
    gl->DoneCurrent();
    EXPECT_EQ(nullptr, wglGetCurrentContext());

    DestroyWindow(window);
    EXPECT_EQ(1, destroyHooks); // the first window went before it had a context to destroy
    EXPECT_FALSE(gl->HasContext());
}

TEST_F(OpenGLContextTest, WithoutMultisamplingTheWindowIsMadeOnce)
{
    if (!IsOpenGLAvailable())
        GTEST_SKIP() << GetOpenGLUnavailableReason();
    HWND window = Create(false);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(1, creations);
    EXPECT_EQ(1, gl->GetPixelFormatIndex());
    DestroyWindow(window);
}

TEST_F(OpenGLContextTest, WithoutOpenGLTheWindowStaysEmpty)
{
    Testing::SimulateOpenGLUnavailable(true);
    HWND window = Create();
    ASSERT_NE(nullptr, window);
    EXPECT_FALSE(created);
    EXPECT_FALSE(gl->HasContext());
    InvalidateRect(window, nullptr, FALSE);
    PumpMessages(); // paints nothing, validates the window
    EXPECT_FALSE(gl->MakeCurrent(window));
    DestroyWindow(window);
    EXPECT_EQ(0, destroyHooks);
    Testing::SimulateOpenGLUnavailable(false);
}

} // namespace

} // namespace OpenGLContextTestLocal
