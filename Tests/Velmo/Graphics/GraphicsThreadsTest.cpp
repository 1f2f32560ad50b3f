#include "Platform/Win32/Win32.h"
#include "Velmo/Graphics/AdaptedDrawSurface.h"
#include "Velmo/Graphics/CairoSurfaces.h"
#include "Velmo/Graphics/DrawFont.h"
#include "Velmo/Graphics/DrawPath.h"
#include "Velmo/Graphics/DrawPatternSelect.h"
#include "Velmo/Graphics/FontManager.h"
#include "Velmo/Graphics/GDIHelpers.h"
#include "Velmo/Graphics/SharedBitmap.h"
#include "Velmo/Graphics/SharedFont.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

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
                    Win32::GdiFlush();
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
