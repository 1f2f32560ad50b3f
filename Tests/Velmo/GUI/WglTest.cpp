/*
 * Drives the wgl calls end to end and judges them by the pixels that come out. A fixture hands
 * CFakeDeviceContexts to the GL layer, so each HDC stands for a record with a size, a pixel buffer
 * and a count of presents; the last test goes through the default binding into a GDI memory DC
 * instead. The working order is pixel format, context, binding, drawing, SwapBuffers, then reading
 * pixels back. The current context is state outside the fixture, so contexts are deleted only once
 * nothing is current.
 */
#include "Platform/OpenGL/Wgl.h"

#include "FakeGLDeviceContexts.h"
#include "GLTestTriangle.h"

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glu.h>

#include <cstdint>
#include <cstring>
#include <vector>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace WglTestLocal
{

namespace
{

using namespace Velmo::Win32;
using Velmo::Test::CFakeDeviceContexts;

// Puts the fake device contexts in place for one test. SetUp passes the address of a member, so
// TearDown has to withdraw it before the fixture is destroyed. GoogleTest calls TearDown even when
// SetUp skipped the test.
class WglTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!IsOpenGLAvailable())
            GTEST_SKIP() << GetOpenGLUnavailableReason();
        SetGLDeviceContexts(&dcs);
    }
    void TearDown() override { SetGLDeviceContexts(nullptr); }

    CFakeDeviceContexts dcs;
};

// Pixels are 0xAARRGGBB, and the cast to uint8_t drops everything above the wanted channel: for
// 0xFF0000FF Red and Green give 0 and Blue gives 255.
uint8_t Red(uint32_t p) { return uint8_t(p >> 16); }
uint8_t Green(uint32_t p) { return uint8_t(p >> 8); }
uint8_t Blue(uint32_t p) { return uint8_t(p); }

TEST_F(WglTest, RendersAColouredTriangleIntoTheDeviceContext)
{
    HDC dc = dcs.Add(64, 48);
    const PIXELFORMATDESCRIPTOR pfd = Velmo::Tests::TestPixelFormat();
    const int format = ChoosePixelFormat(dc, &pfd);
    ASSERT_GT(format, 0);
    EXPECT_EQ(nullptr, wglCreateContext(dc)); // no pixel format yet
    ASSERT_TRUE(SetPixelFormat(dc, format, &pfd));
    EXPECT_EQ(format, GetPixelFormat(dc));
    HGLRC context = wglCreateContext(dc);
    ASSERT_NE(nullptr, context);
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    EXPECT_EQ(context, wglGetCurrentContext());
    EXPECT_EQ(dc, wglGetCurrentDC());

    // The first binding sizes the viewport to the window, and the context is a compatibility one.
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(64, viewport[2]);
    EXPECT_EQ(48, viewport[3]);
    EXPECT_NE(nullptr, glGetString(GL_VENDOR));

    Velmo::Tests::DrawTestTriangle();
    ASSERT_TRUE(SwapBuffers(dc));
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_EQ(nullptr, wglGetCurrentContext());

    // Rows come back top-down, opaque; each corner of the triangle carries its colour.
    ASSERT_EQ(1, dcs.targets[dc].presents);
    // The samples lie a few pixels inside the corners, where the other two colours may already be
    // mixed in, hence thresholds instead of exact values. Only the background at (2, 2) is
    // compared exactly, as opaque black.
    const uint32_t top = dcs.Pixel(dc, 32, 4);
    const uint32_t left = dcs.Pixel(dc, 5, 44);
    const uint32_t right = dcs.Pixel(dc, 58, 44);
    const uint32_t outside = dcs.Pixel(dc, 2, 2);
    EXPECT_GT(Red(top), 200) << std::hex << top;
    EXPECT_LT(Green(top) + Blue(top), 60) << std::hex << top;
    EXPECT_GT(Green(left), 200) << std::hex << left;
    EXPECT_GT(Blue(right), 200) << std::hex << right;
    EXPECT_EQ(0xFF000000u, outside);
    // The mask keeps the alpha byte alone, so this checks that the far corner is opaque whatever
    // its colour.
    EXPECT_EQ(0xFF000000u, dcs.Pixel(dc, 63, 0) & 0xFF000000u);

    EXPECT_TRUE(wglDeleteContext(context));
    EXPECT_FALSE(wglDeleteContext(context)); // stale handle
    EXPECT_FALSE(wglMakeCurrent(dc, context));
}

TEST_F(WglTest, MultisampleFormatComesFromTheExtensionEntry)
{
    HDC probe = dcs.Add(64, 48);
    const PIXELFORMATDESCRIPTOR pfd = Velmo::Tests::TestPixelFormat();
    ASSERT_TRUE(SetPixelFormat(probe, ChoosePixelFormat(probe, &pfd), &pfd));
    HGLRC first = wglCreateContext(probe);
    ASSERT_TRUE(wglMakeCurrent(probe, first));
    auto choose = reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(wglGetProcAddress("wglChoosePixelFormatARB"));
    ASSERT_NE(nullptr, choose);
    EXPECT_NE(nullptr, std::strstr(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)), "GL_ARB_multisample"));

    int formats[2] = {};
    UINT count = 0;
    // Each pass asks for one format and writes it to formats[0], so after the loop the 2-sample
    // format is left there, not the 4-sample one.
    for (int samples : {4, 2})
    {
        // The list is made of attribute and value pairs and ends at a 0 in an attribute's place.
        // The 0 after WGL_STENCIL_BITS_ARB is a value and does not end it.
        const int attributes[] = {WGL_DRAW_TO_WINDOW_ARB, 1, WGL_SUPPORT_OPENGL_ARB, 1, WGL_ACCELERATION_ARB,
                                  WGL_FULL_ACCELERATION_ARB, WGL_COLOR_BITS_ARB, 24, WGL_ALPHA_BITS_ARB, 8,
                                  WGL_DEPTH_BITS_ARB, 16, WGL_STENCIL_BITS_ARB, 0, WGL_DOUBLE_BUFFER_ARB, 1,
                                  WGL_SAMPLE_BUFFERS_ARB, 1, WGL_SAMPLES_ARB, samples, 0};
        ASSERT_TRUE(choose(probe, attributes, nullptr, 1, formats, &count)) << samples;
        ASSERT_EQ(1u, count) << samples;
    }
    // A request that no format meets is still a successful call with a count of 0, so a caller has
    // to look at both. An attribute the function does not know, as in the next list, makes the
    // call itself fail.
    const int tooMany[] = {WGL_SAMPLE_BUFFERS_ARB, 1, WGL_SAMPLES_ARB, 64, 0};
    ASSERT_TRUE(choose(probe, tooMany, nullptr, 2, formats, &count));
    EXPECT_EQ(0u, count);
    const int unknown[] = {0x7777, 1, 0};
    EXPECT_FALSE(choose(probe, unknown, nullptr, 2, formats, &count));
    wglMakeCurrent(nullptr, nullptr);
    EXPECT_EQ(nullptr, wglGetProcAddress("wglChoosePixelFormatARB")); // no current context
    wglDeleteContext(first);

    // A window made again with the 4-sample format draws smoothed edges: some pixels on the
    // triangle's slanted sides mix the colour with the background.
    const int samples4[] = {WGL_SAMPLE_BUFFERS_ARB, 1, WGL_SAMPLES_ARB, 4, 0};
    HDC window = dcs.Add(64, 48);
    // The extension entry is available only while a context is current, so this window takes plain
    // format 1 and a short-lived context just to ask. Win32 lets a window's pixel format be set
    // only once, which is why the format found goes to a new DC.
    HGLRC helper = nullptr;
    {
        ASSERT_TRUE(SetPixelFormat(window, 1, &pfd));
        helper = wglCreateContext(window);
        ASSERT_TRUE(wglMakeCurrent(window, helper));
        choose = reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(wglGetProcAddress("wglChoosePixelFormatARB"));
        ASSERT_TRUE(choose(window, samples4, nullptr, 1, formats, &count));
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(helper);
    }
    HDC again = dcs.Add(64, 48);
    ASSERT_TRUE(SetPixelFormat(again, formats[0], &pfd));
    HGLRC smooth = wglCreateContext(again);
    ASSERT_TRUE(wglMakeCurrent(again, smooth));
    Velmo::Tests::DrawTestTriangle();
    ASSERT_TRUE(SwapBuffers(again));
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(smooth);
    int partial = 0;
    // Walks down column 10, which crosses a slanted side. Black background sums to 0 and is left
    // out, as is anything at 200 or above; an edge pixel with half of a full channel, about 127,
    // is counted.
    for (int y = 0; y < 48; ++y)
    {
        const uint32_t p = dcs.Pixel(again, 10, y);
        const int sum = Red(p) + Green(p) + Blue(p);
        if (sum > 0 && sum < 200)
            ++partial;
    }
    EXPECT_GT(partial, 0);
}

TEST_F(WglTest, RefusesUnknownDeviceContextsAndResizesWithTheWindow)
{
    const PIXELFORMATDESCRIPTOR pfd = Velmo::Tests::TestPixelFormat();
    HDC unknown = reinterpret_cast<HDC>(uintptr_t(0x99));
    EXPECT_FALSE(SetPixelFormat(unknown, 1, &pfd));
    EXPECT_FALSE(SetPixelFormat(dcs.Add(4, 4), 0, &pfd));
    EXPECT_FALSE(SetPixelFormat(dcs.Add(4, 4), 99, &pfd));
    EXPECT_EQ(0, ChoosePixelFormat(unknown, nullptr));
    EXPECT_FALSE(SwapBuffers(unknown)); // nothing current

    // A second DC of the same window shares its pixel format; the frame follows the DC's size.
    int window = 0;
    // Both DCs are added with the address of the same int, which serves as their common window.
    // That is how the format set through one can be read through the other.
    HDC paint = dcs.Add(10, 8, &window);
    HDC other = dcs.Add(10, 8, &window);
    ASSERT_TRUE(SetPixelFormat(paint, 1, &pfd));
    EXPECT_EQ(1, GetPixelFormat(other));
    HGLRC context = wglCreateContext(other);
    ASSERT_TRUE(wglMakeCurrent(other, context));
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(SwapBuffers(other));
    // The next binding takes up the changed size, so the swap delivers 20 * 3 = 60 pixels, and
    // (19, 2) is the last of them. The blue clear colour is context state and still holds from the
    // first binding.
    dcs.targets[paint].width = 20;
    dcs.targets[paint].height = 3;
    ASSERT_TRUE(wglMakeCurrent(paint, context));
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(SwapBuffers(paint));
    EXPECT_EQ(60u, dcs.targets[paint].pixels.size());
    EXPECT_EQ(0xFF0000FFu, dcs.Pixel(paint, 19, 2));

    // A failed binding leaves nothing current.
    EXPECT_FALSE(wglMakeCurrent(unknown, context));
    EXPECT_EQ(nullptr, wglGetCurrentContext());
    EXPECT_TRUE(wglDeleteContext(context));
}

} // namespace

namespace
{

// Through the default binding: a memory DC with a DIB section receives the swapped frame.
TEST(WglGdiTest, SwapBuffersDrawsIntoAMemoryDeviceContext)
{
    if (!IsOpenGLAvailable())
        GTEST_SKIP() << GetOpenGLUnavailableReason();
    SetGLDeviceContexts(nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    ASSERT_NE(nullptr, memory);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 64;
    // A negative height makes the DIB top-down: row 0 in memory is the top row.
    info.bmiHeader.biHeight = -48;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP target = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(nullptr, target);
    HGDIOBJ previous = SelectObject(memory, target);

    const PIXELFORMATDESCRIPTOR pfd = Velmo::Tests::TestPixelFormat();
    ASSERT_TRUE(SetPixelFormat(memory, ChoosePixelFormat(memory, &pfd), &pfd));
    HGLRC context = wglCreateContext(memory);
    ASSERT_TRUE(wglMakeCurrent(memory, context));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(64, viewport[2]);
    EXPECT_EQ(48, viewport[3]);
    Velmo::Tests::DrawTestTriangle(1);
    EXPECT_TRUE(SwapBuffers(memory));
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context);

    // COLORREF is 0x00BBGGRR; GDI's top row is the triangle's apex.
    const COLORREF top = GetPixel(memory, 32, 4);
    const COLORREF left = GetPixel(memory, 5, 44);
    const COLORREF right = GetPixel(memory, 58, 44);
    EXPECT_GT(GetRValue(top), 200) << std::hex << top;
    EXPECT_GT(GetGValue(left), 200) << std::hex << left;
    EXPECT_GT(GetBValue(right), 200) << std::hex << right;
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(memory, 1, 1));

    ForgetPixelFormat(memory);
    // GDI does not delete a bitmap while it is selected into a DC, so the previous object goes
    // back first, then the bitmap and the DC can go.
    SelectObject(memory, previous);
    DeleteObject(target);
    DeleteDC(memory);
}

} // namespace

} // namespace WglTestLocal
