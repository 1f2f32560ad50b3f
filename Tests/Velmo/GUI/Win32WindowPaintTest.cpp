// Backing stores, paint DCs and their clipping, update regions, WM_PRINT and
// the read-back of window pixels.
#include "Platform/Win32/GdiTesting.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <unistd.h>

using namespace Velmo::Win32;
using namespace Velmo::Tests;

namespace
{
// Colours are 0xAARRGGBB with full alpha, the same form as the pixels At returns, so the two
// compare directly.
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kGreen = 0xFF00FF00;
constexpr uint32_t kBlue = 0xFF0000FF;
constexpr uint32_t kWhite = 0xFFFFFFFF;

// A COLORREF keeps red in its lowest byte and has no alpha, so the channels are taken apart and
// put together anew: 0xFFFF0000 becomes 0x000000FF.
COLORREF ToColorRef(uint32_t argb)
{
    return RGB(static_cast<BYTE>(argb >> 16), static_cast<BYTE>(argb >> 8), static_cast<BYTE>(argb));
}

// Windows that fill what they are asked to paint with their own colour.
class Win32WindowPaint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The handler uses this fixture's colours, so the windows must go before the members do;
        // TearDown sees to that.
        recorder.handler = [this](HWND hwnd, UINT message, WPARAM wParam, LPARAM, LRESULT& result) {
            if (message == WM_PAINT)
            {
                PAINTSTRUCT paint;
                // BeginPaint limits the DC to the update region and validates that region. Fill
                // can therefore ask for the whole client area and still change only the invalid
                // part.
                HDC hdc = BeginPaint(hwnd, &paint);
                Fill(hwnd, hdc);
                EndPaint(hwnd, &paint);
                result = 0;
                return true;
            }
            if (message == WM_PRINTCLIENT)
            {
                // WM_PRINTCLIENT brings its target DC in wParam. No update region is involved, so
                // there is no BeginPaint.
                Fill(hwnd, reinterpret_cast<HDC>(wParam));
                result = 0;
                return true;
            }
            return false;
        };
    }
    void TearDown() override
    {
        for (HWND hwnd : windows)
            if (IsWindow(hwnd))
                DestroyWindow(hwnd);
    }

    void Fill(HWND hwnd, HDC hdc)
    {
        RECT client{};
        GetClientRect(hwnd, &client);
        // The colour is looked up at painting time. A test can change it after the first paint and
        // then tell new pixels from old ones.
        HBRUSH brush = CreateSolidBrush(ToColorRef(colors[hwnd]));
        FillRect(hdc, &client, brush);
        DeleteObject(brush);
    }

    HWND Make(HWND parent, DWORD style, RECT rect, uint32_t color)
    {
        HWND hwnd = CreateRecordingWindow(&recorder, parent, style, rect);
        // The colour is entered only after creation, which is early enough because WM_PAINT waits
        // until the test pumps.
        colors[hwnd] = color;
        windows.push_back(hwnd);
        return hwnd;
    }

    // x and y count from the corner of the given window, and rows follow one another: with a width
    // of 100, (5, 5) is element 505. An index beyond the last pixel throws.
    uint32_t At(HWND hwnd, int x, int y)
    {
        int width = 0;
        const std::vector<uint32_t> pixels = Testing::ReadWindowPixels(hwnd, &width);
        return pixels.at(static_cast<size_t>(y * width + x));
    }

    Recorder recorder;
    std::map<HWND, uint32_t> colors;
    std::vector<HWND> windows;
};
} // namespace

TEST_F(Win32WindowPaint, ChildrenPaintOverTheirParentIntoOneBackingStore)
{
    HWND top = Make(nullptr, WS_VISIBLE, RECT{0, 0, 100, 60}, kRed);
    HWND child = Make(top, WS_CHILD | WS_VISIBLE, RECT{10, 10, 50, 30}, kBlue);
    PumpMessages();
    EXPECT_EQ(At(top, 5, 5), kRed);
    EXPECT_EQ(At(top, 15, 15), kBlue);
    // Right and bottom edges do not belong to a rectangle. The child covers x 10 to 49 and y 10 to
    // 29, so (50, 30) is the parent's, while (39, 19) is the last pixel of the child itself.
    EXPECT_EQ(At(top, 50, 30), kRed);
    EXPECT_EQ(At(child, 0, 0), kBlue);
    EXPECT_EQ(At(child, 39, 19), kBlue);

    // A paint DC draws only into the update region.
    colors[top] = kGreen;
    const RECT area{60, 30, 70, 40};
    InvalidateRect(top, &area, FALSE);
    // GetUpdateRgn fills a region that already exists, hence the empty one. It has to be asked
    // before pumping, since painting empties the update region.
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetUpdateRgn(top, update, FALSE), SIMPLEREGION);
    RECT box{};
    GetRgnBox(update, &box);
    EXPECT_EQ(box.left, 60);
    EXPECT_EQ(box.bottom, 40);
    DeleteObject(update);
    PumpMessages();
    EXPECT_EQ(At(top, 65, 35), kGreen);
    // x = 59 lies just left of the area, which starts at 60.
    EXPECT_EQ(At(top, 59, 35), kRed);
    EXPECT_EQ(At(top, 5, 5), kRed);
    EXPECT_FALSE(GetUpdateRect(top, nullptr, FALSE));
}

TEST_F(Win32WindowPaint, ClipStylesKeepChildrenAndHigherSiblingsOutOfAPaint)
{
    // The children overlap from x 40 to 49, and upper, created later, lies on top there.
    HWND top = Make(nullptr, WS_VISIBLE | WS_CLIPCHILDREN, RECT{0, 0, 100, 60}, kRed);
    HWND lower = Make(top, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, RECT{0, 0, 50, 50}, kBlue);
    HWND upper = Make(top, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, RECT{40, 0, 90, 50}, kGreen);
    PumpMessages();
    // The parent painted last would cover its children without WS_CLIPCHILDREN.
    colors[top] = kWhite;
    InvalidateRect(top, nullptr, FALSE);
    PumpMessages();
    EXPECT_EQ(At(top, 20, 20), kBlue);
    EXPECT_EQ(At(top, 95, 55), kWhite);
    // The lower sibling repaints without touching the one above it.
    InvalidateRect(lower, nullptr, FALSE);
    PumpMessages();
    // (45, 20) is in the overlap and keeps the upper colour; (35, 20) belongs to lower alone.
    EXPECT_EQ(At(top, 45, 20), kGreen);
    EXPECT_EQ(At(top, 35, 20), kBlue);
    (void)upper;
}

TEST_F(Win32WindowPaint, PrintDrawsAWindowTreeIntoAnyDeviceContext)
{
    HWND top = Make(nullptr, 0, RECT{0, 0, 40, 30}, kRed);
    Make(top, WS_CHILD | WS_VISIBLE, RECT{10, 10, 20, 20}, kBlue);
    HWND hidden = Make(top, WS_CHILD, RECT{20, 0, 30, 10}, kGreen);

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = 40;
    // A negative height puts the top row first in memory.
    info.bmiHeader.biHeight = -30;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, bitmap);
    // A hidden top-level window prints only without PRF_CHECKVISIBLE.
    SendMessageW(top, WM_PRINT, reinterpret_cast<WPARAM>(memory), PRF_CHECKVISIBLE | PRF_CLIENT | PRF_CHILDREN);
    // The bitmap starts out zeroed, so black means that nothing was drawn.
    EXPECT_EQ(GetPixel(memory, 5, 5), RGB(0, 0, 0));
    SendMessageW(top, WM_PRINT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT | PRF_CHILDREN);
    EXPECT_EQ(GetPixel(memory, 5, 5), ToColorRef(kRed));
    EXPECT_EQ(GetPixel(memory, 15, 15), ToColorRef(kBlue));
    EXPECT_EQ(GetPixel(memory, 25, 5), ToColorRef(kRed)); // the hidden child is skipped
    // Without PRF_CHILDREN only the window itself.
    SendMessageW(top, WM_PRINT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    // The window fills its whole client area and so covers the blue left by the print before.
    EXPECT_EQ(GetPixel(memory, 15, 15), ToColorRef(kRed));
    // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(bitmap);
    (void)hidden;
}

TEST_F(Win32WindowPaint, WindowsAreWrittenAsPng)
{
    HWND top = Make(nullptr, WS_VISIBLE, RECT{0, 0, 16, 8}, kBlue);
    PumpMessages();
    char path[] = "/tmp/velmo_window_XXXXXX.png";
    // mkstemps writes the unique name into path, which therefore has to be an array of its own; 4
    // is the length of ".png".
    const int fd = mkstemps(path, 4);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_TRUE(Testing::WriteWindowPNG(top, path));
    FILE* file = std::fopen(path, "rb");
    ASSERT_NE(file, nullptr);
    unsigned char signature[8] = {};
    EXPECT_EQ(std::fread(signature, 1, 8, file), 8u);
    std::fclose(file);
    // A PNG file starts with the byte 0x89, followed by the letters PNG, so P is at index 1.
    EXPECT_EQ(signature[1], 'P');
    std::remove(path);
    EXPECT_FALSE(Testing::WriteWindowPNG(nullptr, path));
}
