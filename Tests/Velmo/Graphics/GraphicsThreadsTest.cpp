#include "Platform/Win32/GdiTesting.h"
#include "Platform/Win32/Win32.h"
#include "Velmo/Graphics/AdaptedCairoSurface.h"
#include "Velmo/Graphics/AdaptedDrawSurface.h"
#include "Velmo/Graphics/CairoSurfaces.h"
#include "Velmo/Graphics/DrawFont.h"
#include "Velmo/Graphics/DrawPath.h"
#include "Velmo/Graphics/DrawPatternSelect.h"
#include "Velmo/Graphics/DrawTransform.h"
#include "Velmo/Graphics/FontManager.h"
#include "Velmo/Graphics/GDIHelpers.h"
#include "Velmo/Graphics/SharedBitmap.h"
#include "Velmo/Graphics/SharedFont.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace GraphicsThreadsTestLocal
{

using namespace Velmo;
using namespace Velmo::Graphics;

// Threads that each draw on GDI objects of their own while they share the
// handle table, bitmap shares and the font manager.
TEST(GraphicsThreadsTest, ThreadsDrawWhileSharingHandlesAndFonts)
{
    CSharedBitmap shared(CreateDIBSectionBitmap(Core::C2DSize(8, 8), 32));
    CFontManager manager;
    std::atomic<int> failures{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&, t]
            {
                while (!go.load())
                    std::this_thread::yield();
                for (int i = 0; i < 60; ++i)
                {
                    std::unique_ptr<ISharedBitmap> share(shared.Share());
                    CDIBBitmap bitmap(Core::C2DSize(16, 8), (i & 1) ? 24 : 32);
                    Win32::HDC dc = Win32::CreateCompatibleDC(nullptr);
                    Win32::HGDIOBJ old = Win32::SelectObject(dc, bitmap.GetHBITMAP());
                    Win32::HBRUSH brush = Win32::CreateSolidBrush(Win32::RGB(t * 40, i, 0));
                    const Win32::RECT rect{0, 0, 8, 8};
                    Win32::FillRect(dc, &rect, brush);
                    Win32::HRGN region = Win32::CreateRectRgn(0, 0, 12, 6);
                    Win32::SelectClipRgn(dc, region);

                    CFontDescription description;
                    description.SetFaceName("DejaVu Sans");
                    description.SetHeight(10 + (i % 3), kFontHeightCharacter);
                    CSharedFont font(&manager, description);
                    {
                        std::unique_ptr<IAdaptedDrawSurface> surface(CreateDrawSurfaceForDC(dc));
                        if (!surface)
                            ++failures;
                        else
                        {
                            surface->GetFont().SetFont(&font);
                            surface->GetSource().SetRGB(1, 1, 1);
                            surface->GetPath().MoveTo(1, 7);
                            surface->WriteText("Hi");
                            if (surface->GetFont().GetTextExtents("Hi", kTextBoundaries).width <= 0)
                                ++failures;
                        }
                    }
                    if (Win32::GetPixel(dc, 0, 5) == Win32::CLR_INVALID)
                        ++failures;
                    Win32::SelectObject(dc, old);
                    Win32::DeleteDC(dc);
                    Win32::DeleteObject(brush);
                    Win32::DeleteObject(region);
                }
            });
    go = true;
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(shared.GetShareCount(), 1);
}

namespace
{
// What one run of text drawing measured and drew.
struct TextRun
{
    std::vector<double> measures;
    std::vector<uint32_t> pixels;
};

Win32::HFONT MakeDejaVuFont(int height, bool bold)
{
    Win32::LOGFONTW logFont{};
    logFont.lfHeight = height;
    logFont.lfWeight = bold ? Win32::FW_BOLD : Win32::FW_NORMAL;
    const char16_t name[] = u"DejaVu Sans";
    std::memcpy(logFont.lfFaceName, name, sizeof name);
    return Win32::CreateFontIndirectW(&logFont);
}

// Draws and measures text of one variant (sizes, weights, transforms and faces
// vary with it) on a fresh bitmap: through GDI calls with the shared font and a
// font handle of its own, and through a drawing surface with both handles and a
// face chosen by name, scaled and rotated.
TextRun DrawTextVariant(int variant, Win32::HFONT shared)
{
    constexpr int kWidth = 64, kHeight = 32;
    Win32::BITMAPINFOHEADER header{};
    header.biSize = sizeof header;
    header.biWidth = kWidth;
    header.biHeight = -kHeight;
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = Win32::BI_RGB;
    void* bits = nullptr;
    Win32::HBITMAP bitmap = Win32::CreateDIBSection(nullptr, reinterpret_cast<const Win32::BITMAPINFO*>(&header),
                                                    Win32::DIB_RGB_COLORS, &bits, nullptr, 0);
    Win32::HDC dc = Win32::CreateCompatibleDC(nullptr);
    Win32::HGDIOBJ oldBitmap = Win32::SelectObject(dc, bitmap);
    Win32::HFONT own = MakeDejaVuFont(-(8 + variant % 4), variant % 2 == 1);
    TextRun run;
    const auto measureGdi = [&](Win32::HFONT font, int y) {
        Win32::SelectObject(dc, font);
        Win32::SIZE size{};
        Win32::GetTextExtentPoint32W(dc, u"Mixer", 5, &size);
        Win32::TEXTMETRICW metrics{};
        Win32::GetTextMetricsW(dc, &metrics);
        Win32::TextOutW(dc, 1, y, u"Gain", 4);
        run.measures.insert(run.measures.end(), {double(size.cx), double(size.cy), double(metrics.tmHeight),
                                                 double(metrics.tmAveCharWidth)});
    };
    Win32::HGDIOBJ oldFont = Win32::SelectObject(dc, shared);
    Win32::SetTextColor(dc, Win32::RGB(255, 255, 255));
    Win32::SetBkMode(dc, variant % 3 == 0 ? Win32::OPAQUE : Win32::TRANSPARENT);
    measureGdi(own, 0);
    measureGdi(shared, 12);
    Win32::SelectObject(dc, oldFont);
    {
        std::unique_ptr<IAdaptedDrawSurface> surface(CreateDrawSurfaceForDC(dc));
        IDrawFont& font = surface->GetFont();
        const auto measure = [&](const char* text) {
            const Geometry::Rectangle<double> ink = font.GetTextExtents(text, kTextBoundaries);
            const Geometry::Rectangle<double> line = font.GetTextExtents(text, kTextAsTypographicLine);
            run.measures.insert(run.measures.end(), {ink.x, ink.width, ink.y, ink.height, line.y, line.height});
        };
        surface->GetSource().SetRGB(1, 0.5, 0);
        font.SetFont(shared);
        surface->GetPath().MoveTo(30, 10);
        surface->WriteText("Hall");
        measure("Hall");
        surface->SaveState();
        surface->GetTransform().Translate(40, 20);
        surface->GetTransform().Scale(1 + 0.25 * (variant % 3), 1 + 0.25 * (variant % 3));
        surface->GetTransform().Rotate(variant * 20.0);
        font.SetFont(own);
        surface->GetPath().MoveTo(0, 0);
        surface->WriteText("Mix");
        measure("Mix");
        surface->RestoreState();
        font.SelectFontFace(variant % 2 ? "DejaVu Sans Mono" : "DejaVu Serif", variant % 3 == 1 ? kFontSlantItalic : kFontSlantNormal,
                            variant % 2 ? kFontWeightBold : kFontWeightNormal);
        font.SetFontSize(7 + variant % 5);
        surface->GetPath().Clear();
        surface->GetPath().MoveTo(2, 30);
        surface->GetPath().Text("Net");
        surface->FillPath();
        measure("Net");
    }
    const Win32::RECT all{0, 0, kWidth, kHeight};
    run.pixels = Win32::Testing::ReadDCPixels(dc, all);
    Win32::SelectObject(dc, oldBitmap);
    Win32::DeleteDC(dc);
    Win32::DeleteObject(bitmap);
    Win32::DeleteObject(own);
    return run;
}
} // namespace

// Threads that draw and measure text at once, with a font handle they share and
// handles of their own of the same faces and sizes (so that they meet on the same
// scaled fonts as they make and drop them), through GDI calls and drawing
// surfaces: each gets what one thread alone gets.
TEST(GraphicsThreadsTest, ThreadsDrawAndMeasureTextAtOnce)
{
    constexpr int kVariants = 6;
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    Win32::HFONT shared = MakeDejaVuFont(-10, false);
    std::vector<TextRun> expected;
    for (int variant = 0; variant < kVariants; ++variant)
    {
        expected.push_back(DrawTextVariant(variant, shared));
        const std::vector<uint32_t>& pixels = expected.back().pixels;
        ASSERT_TRUE(std::any_of(pixels.begin(), pixels.end(), [](uint32_t pixel) { return pixel != 0; }));
        ASSERT_GT(expected.back().measures.front(), 0.0); // the width of a measured text
    }
    // A low limit has font objects dropped and made again while the threads draw.
    const size_t limit = Win32::Testing::SetKeptCairoFontLimit(8);
    std::atomic<int> differing{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < kRounds; ++i)
            {
                const int variant = (i + t) % kVariants;
                const TextRun run = DrawTextVariant(variant, shared);
                if (run.measures != expected[variant].measures || run.pixels != expected[variant].pixels)
                    ++differing;
            }
        });
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    Win32::Testing::SetKeptCairoFontLimit(limit);
    Win32::DeleteObject(shared);
    EXPECT_EQ(differing.load(), 0);
}

// Text in ever new sizes keeps no more font objects alive than the limit and
// those still in use.
TEST(GraphicsThreadsTest, KeptFontObjectsStayBounded)
{
    const size_t limit = Win32::Testing::SetKeptCairoFontLimit(8);
    CDIBBitmap bitmap(Core::C2DSize(32, 16), 32);
    Win32::HDC dc = Win32::CreateCompatibleDC(nullptr);
    Win32::HGDIOBJ old = Win32::SelectObject(dc, bitmap.GetHBITMAP());
    size_t most = 0;
    {
        std::unique_ptr<IAdaptedDrawSurface> surface(CreateDrawSurfaceForDC(dc));
        for (int i = 0; i < 100; ++i)
        {
            const char* families[] = {"DejaVu Sans", "DejaVu Serif", "No Such Family"};
            surface->GetFont().SelectFontFace(families[i % 3], kFontSlantNormal, kFontWeightNormal);
            surface->GetFont().SetFontSize(6 + i);
            surface->GetPath().MoveTo(0, 12);
            surface->WriteText("x");
            most = std::max(most, Win32::Testing::KeptCairoFontCount());
        }
    }
    Win32::SelectObject(dc, old);
    Win32::DeleteDC(dc);
    Win32::Testing::SetKeptCairoFontLimit(limit);
    // Kept for good, the hundred scaled fonts alone would be more.
    EXPECT_LT(most, 40u);
}

} // namespace GraphicsThreadsTestLocal
