/*
 * Checks rendered pixels against a stored PNG, or stores them as the new PNG when asked to. The
 * size is compared first, then each pixel channel by channel, and the result names the first few
 * pixels that differ so that a failing test shows where to look. The pixel vector must hold width
 * * height values, row after row.
 */
#pragma once

#include "Platform/Win32/GdiTesting.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace Velmo::Tests
{
// Compares pixels (0xAARRGGBB, rows top-down) with the reference picture
// Tests/Data/Graphics/<name>.png: every channel within `tolerance` (0 where
// cairo is exact, a little for antialiased edges and text). With the
// environment variable VELMO_WRITE_REFERENCES set, the picture is written
// instead (review it before checking it in).
inline testing::AssertionResult MatchesReference(const std::vector<uint32_t>& pixels, int width, int height,
                                                 const std::string& name, int tolerance)
{
    const std::string path = std::string(VELMO_TEST_DATA_DIR) + "/Graphics/" + name + ".png";
    // The variable just has to exist; its value is not looked at. Nothing is compared in this
    // mode.
    if (std::getenv("VELMO_WRITE_REFERENCES"))
    {
        if (!Win32::Testing::WritePixelsPNG(pixels, width, height, path.c_str()))
            return testing::AssertionFailure() << "cannot write " << path;
        return testing::AssertionSuccess();
    }
    // On failure cairo returns an error surface rather than null, so the status is what tells, and
    // the surface is still destroyed.
    cairo_surface_t* reference = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(reference) != CAIRO_STATUS_SUCCESS)
    {
        cairo_surface_destroy(reference);
        return testing::AssertionFailure() << "cannot read " << path;
    }
    testing::AssertionResult result = testing::AssertionSuccess();
    if (cairo_image_surface_get_width(reference) != width || cairo_image_surface_get_height(reference) != height)
        result = testing::AssertionFailure() << name << ": size differs";
    else
    {
        const auto* data = cairo_image_surface_get_data(reference);
        const int stride = cairo_image_surface_get_stride(reference);
        // The top byte of an RGB24 pixel is undefined in cairo, so it is set to FF to compare as
        // opaque.
        const bool opaque = cairo_image_surface_get_format(reference) == CAIRO_FORMAT_RGB24;
        int differing = 0;
        // Stops after five differing pixels to keep the message short.
        for (int y = 0; y < height && differing < 5; ++y)
            for (int x = 0; x < width && differing < 5; ++x)
            {
                uint32_t expected = reinterpret_cast<const uint32_t*>(data + y * stride)[x];
                if (opaque)
                    expected |= 0xFF000000u;
                const uint32_t actual = pixels[size_t(y) * width + x];
                for (int shift = 0; shift < 32; shift += 8)
                {
                    // Signed, so the difference may go either way: 0x80 against 0x82 is -2 and
                    // passes a tolerance of 2.
                    const int delta = int((expected >> shift) & 0xFF) - int((actual >> shift) & 0xFF);
                    if (std::abs(delta) > tolerance)
                    {
                        if (differing++ == 0)
                            result = testing::AssertionFailure() << name << ":";
                        result << " (" << x << "," << y << ") expected " << std::hex << expected << " got " << actual
                               << std::dec;
                        // One bad channel is enough; leaving here counts each pixel once.
                        break;
                    }
                }
            }
    }
    cairo_surface_destroy(reference);
    return result;
}
} // namespace Velmo::Tests
