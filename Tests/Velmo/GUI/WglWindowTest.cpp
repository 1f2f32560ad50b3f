// An OpenGL child window painted the way the GL widget paints: WM_PAINT binds the context to
// the paint DC, draws, swaps into the window, and releases.
#include "Platform/OpenGL/Wgl.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "GLTestTriangle.h"
#include "Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace WglWindowTestLocal
{

using namespace Velmo::Win32;
using namespace Velmo::Tests;
// The window layer's test hooks, whichever other Testing namespace the batch has declared.
namespace Testing = Velmo::Win32::Testing;

namespace
{

uint8_t Red(uint32_t p) { return uint8_t(p >> 16); }
uint8_t Green(uint32_t p) { return uint8_t(p >> 8); }
uint8_t Blue(uint32_t p) { return uint8_t(p); }

TEST(WglWindowTest, AChildWindowShowsTheSwappedTriangle)
{
    if (!IsOpenGLAvailable())
        GTEST_SKIP() << GetOpenGLUnavailableReason();
    SetGLDeviceContexts(nullptr);

    Recorder parentRecorder;
    parentRecorder.handler = [](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT& result) {
        if (message != WM_PAINT)
            return false;
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        RECT client{};
        GetClientRect(hwnd, &client);
        HBRUSH brush = CreateSolidBrush(RGB(200, 200, 200));
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        EndPaint(hwnd, &paint);
        result = 0;
        return true;
    };
    HGLRC context = nullptr;
    int painted = 0;
    Recorder glRecorder;
    glRecorder.handler = [&](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT& result) {
        if (message != WM_PAINT || context == nullptr)
            return false;
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(hwnd, &paint);
        if (wglMakeCurrent(dc, context))
        {
            DrawTestTriangle();
            SwapBuffers(dc);
            ++painted;
        }
        wglMakeCurrent(nullptr, nullptr);
        EndPaint(hwnd, &paint);
        result = 0;
        return true;
    };

    HWND top = CreateRecordingWindow(&parentRecorder, nullptr, WS_VISIBLE, RECT{0, 0, 100, 80});
    HWND view = CreateRecordingWindow(&glRecorder, top, WS_CHILD | WS_VISIBLE, RECT{20, 10, 84, 58});
    ASSERT_NE(nullptr, view);
    HDC dc = GetDC(view);
    const PIXELFORMATDESCRIPTOR pfd = TestPixelFormat();
    ASSERT_TRUE(SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd));
    context = wglCreateContext(dc);
    ASSERT_NE(nullptr, context);
    ReleaseDC(view, dc);
    InvalidateRect(view, nullptr, FALSE);
    PumpMessages();
    EXPECT_GE(painted, 1);

    // The window's own pixels: the triangle's corners, black around it, the parent untouched.
    int width = 0;
    int height = 0;
    const std::vector<uint32_t> pixels = Testing::ReadWindowPixels(view, &width, &height);
    ASSERT_EQ(64, width);
    ASSERT_EQ(48, height);
    auto at = [&](int x, int y) { return pixels[size_t(y * width + x)]; };
    EXPECT_GT(Red(at(32, 4)), 200);
    EXPECT_GT(Green(at(5, 44)), 200);
    EXPECT_GT(Blue(at(58, 44)), 200);
    EXPECT_EQ(0xFF000000u, at(1, 1));
    const std::vector<uint32_t> parent = Testing::ReadWindowPixels(top, &width, &height);
    EXPECT_EQ(0xFFC8C8C8u, parent[size_t(5 * width + 5)]);
    EXPECT_EQ(0xFF000000u, parent[size_t(11 * width + 21)]); // the view's black corner

    wglDeleteContext(context);
    ForgetPixelFormat(view);
    DestroyWindow(top);
}

} // namespace

} // namespace WglWindowTestLocal
