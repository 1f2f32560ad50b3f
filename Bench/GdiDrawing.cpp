// The GDI layer and the drawing surface against their floors on a 1000 x 600
// picture (a window's back buffer): copying a buffer with BitBlt against
// memcpy (32-bit source) and a plain conversion loop (24-bit source), filling with FillRect against
// std::fill_n, and 200 rectangles filled through the drawing surface over a
// memory DC against the same cairo calls on the same pixels.

#include "FloorRatio.h"

#include "Platform/Win32/Win32.h"
#include "Velmo/Graphics/AdaptedCairoSurface.h"
#include "Velmo/Graphics/AdaptedDrawSurface.h"
#include "Velmo/Graphics/CairoSurfaces.h"
#include "Velmo/Graphics/DrawPath.h"
#include "Velmo/Graphics/DrawPatternSelect.h"
#include "Velmo/Graphics/GDIHelpers.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace Velmo;
using namespace Velmo::Graphics;

namespace
{
// Four benchmarks each build their pixel buffers once, then pass a floor closure and a subject
// closure to RunAgainstFloor, which times the two in turn. A Buffer ties a bitmap to a memory DC,
// so the subject draws through the DC while the floor writes through the raw bit pointer. The
// closures capture by reference, so buffers, brush and surfaces have to live until RunAgainstFloor
// returns, and cleanup follows it.
constexpr int kWidth = 1000;
constexpr int kHeight = 600;

// Members are initialised in declaration order: bitmap and dc must both come before old, whose
// initialiser selects the one into the other.
struct Buffer
{
    Win32::HBITMAP bitmap;
    Win32::HDC dc = Win32::CreateCompatibleDC(nullptr);
    Win32::HGDIOBJ old;
    explicit Buffer(int depth)
        : bitmap(CreateDIBSectionBitmap(Core::C2DSize(kWidth, kHeight), depth)), old(Win32::SelectObject(dc, bitmap))
    {
    }
    ~Buffer()
    {
        // GDI does not delete a bitmap that is still selected into a DC, so the previous object
        // goes back first.
        Win32::SelectObject(dc, old);
        Win32::DeleteDC(dc);
        Win32::DeleteObject(bitmap);
    }
    void* Bits() const { return GetBitmapBits(bitmap); }
};

void BM_BitBlt32(benchmark::State& state)
{
    Buffer source(32), target(32);
    auto floor = [&] {
        // A 32-bit row needs no padding, so one copy of 1000 * 600 * 4 = 2400000 bytes covers the
        // picture.
        std::memcpy(target.Bits(), source.Bits(), size_t(kWidth) * kHeight * 4);
        benchmark::DoNotOptimize(target.Bits());
    };
    auto subject = [&] { Win32::BitBlt(target.dc, 0, 0, kWidth, kHeight, source.dc, 0, 0, Win32::SRCCOPY); };
    Bench::RunAgainstFloor(state, floor, subject, 20);
}

void BM_BitBlt24To32(benchmark::State& state)
{
    Buffer source(24), target(32);
    // The floor converts the same rows in a plain loop.
    auto floor = [&] {
        const auto* in = static_cast<const uint8_t*>(source.Bits());
        auto* out = static_cast<uint32_t*>(target.Bits());
        // DIB rows are padded to a multiple of four bytes. Width 1000 gives 3000, already a
        // multiple; width 1001 would give 3003, rounded up to 3004.
        const int stride = (3 * kWidth + 3) & ~3;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
            {
                const uint8_t* p = in + y * stride + 3 * x;
                // The source bytes are blue, green, red; alpha is set to 255. Bytes 30, 20, 10
                // become 0xFF0A141E.
                out[y * kWidth + x] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            }
        benchmark::DoNotOptimize(target.Bits());
    };
    auto subject = [&] { Win32::BitBlt(target.dc, 0, 0, kWidth, kHeight, source.dc, 0, 0, Win32::SRCCOPY); };
    Bench::RunAgainstFloor(state, floor, subject, 10);
}

void BM_FillRect(benchmark::State& state)
{
    Buffer target(32);
    Win32::HBRUSH brush = Win32::CreateSolidBrush(Win32::RGB(10, 20, 30));
    const Win32::RECT rect{0, 0, kWidth, kHeight};
    auto floor = [&] {
        // The brush colour as a pixel: 10, 20, 30 are 0x0A, 0x14, 0x1E.
        std::fill_n(static_cast<uint32_t*>(target.Bits()), size_t(kWidth) * kHeight, 0xFF0A141Eu);
        benchmark::DoNotOptimize(target.Bits());
    };
    auto subject = [&] { Win32::FillRect(target.dc, &rect, brush); };
    Bench::RunAgainstFloor(state, floor, subject, 20);
    Win32::DeleteObject(brush);
}

// 200 widgets' backgrounds: a 20 x 10 grid of 50 x 60 rectangles.
void BM_SurfaceRectangles(benchmark::State& state)
{
    Buffer target(32);
    std::unique_ptr<IAdaptedDrawSurface> surface(CreateDrawSurfaceForDC(target.dc));
    // Wraps the target's own pixels without a copy, so the target must outlive this surface.
    cairo_surface_t* image = cairo_image_surface_create_for_data(static_cast<unsigned char*>(target.Bits()),
                                                                 CAIRO_FORMAT_ARGB32, kWidth, kHeight, kWidth * 4);
    cairo_t* cr = cairo_create(image);
    auto floor = [&] {
        for (int i = 0; i < 200; ++i)
        {
            cairo_set_source_rgb(cr, (i % 7) / 7.0, 0.5, 0.25);
            // A one-pixel margin surrounds the rectangle in its cell: i = 47 is column 7, row 2,
            // so it starts at (351, 121).
            cairo_rectangle(cr, (i % 20) * 50 + 1, (i / 20) * 60 + 1, 48, 58);
            cairo_fill(cr);
        }
        cairo_surface_flush(image);
    };
    auto subject = [&] {
        for (int i = 0; i < 200; ++i)
        {
            surface->GetSource().SetRGB((i % 7) / 7.0, 0.5, 0.25);
            surface->GetPath().Rectangle((i % 20) * 50 + 1, (i / 20) * 60 + 1, 48, 58);
            surface->FillPath();
            // cairo_fill empties the path in the floor; here it is cleared by hand, so the next
            // fill covers one rectangle.
            surface->GetPath().Clear();
        }
        surface->Flush();
    };
    Bench::RunAgainstFloor(state, floor, subject, 10);
    // Released while target still owns the pixels behind them.
    cairo_destroy(cr);
    cairo_surface_destroy(image);
}

// The reported time spans a whole round, floor and subject calls together; the counters give the
// cost per call.
BENCHMARK(BM_BitBlt32)->Iterations(Bench::FloorRounds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BitBlt24To32)->Iterations(Bench::FloorRounds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillRect)->Iterations(Bench::FloorRounds)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SurfaceRectangles)->Iterations(Bench::FloorRounds)->Unit(benchmark::kMicrosecond);
} // namespace
