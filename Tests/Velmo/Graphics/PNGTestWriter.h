/*
 * Builds PNG test data in memory. The constructor fills in the picture, a caller may then set
 * interlaced or add rows, and Encode runs libpng over it, gathering the output in a vector.
 */
#pragma once

#include <png.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace Velmo::Tests
{

// Encodes a small PNG in memory with libpng: samples given row after row as the
// colour type and depth store them (depth 16 as big-endian pairs, depths below 8
// packed), an optional palette and tRNS chunk.
struct PNGTestPicture
{
    PNGTestPicture(int width, int height, int colorType, int depth, std::vector<uint8_t> rows,
                   std::vector<png_color> palette = {}, std::vector<uint8_t> transparency = {})
        : width(width), height(height), colorType(colorType), depth(depth), rows(std::move(rows)),
          palette(std::move(palette)), transparency(std::move(transparency))
    {
    }

    int width = 1;
    int height = 1;
    int colorType = PNG_COLOR_TYPE_RGBA;
    int depth = 8;
    bool interlaced = false;
    std::vector<uint8_t> rows; // packed rows, no filter byte
    std::vector<png_color> palette;
    std::vector<uint8_t> transparency;

    std::vector<uint8_t> Encode() const
    {
        std::vector<uint8_t> out;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // No error handlers were given, so libpng's default one jumps back here and the caller
        // gets an empty result.
        if (setjmp(png_jmpbuf(png)))
        {
            png_destroy_write_struct(&png, &info);
            return {};
        }
        png_set_write_fn(
            png, &out,
            [](png_structp p, png_bytep data, png_size_t length) {
                // libpng delivers the file in pieces, so each one is appended.
                auto* v = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
                v->insert(v->end(), data, data + length);
            },
            nullptr);
        png_set_IHDR(png, info, width, height, depth, colorType,
                     interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        // The palette is set before the transparency entries that refer to it, and both before
        // png_write_info writes them out.
        if (!palette.empty())
            png_set_PLTE(png, info, palette.data(), int(palette.size()));
        if (!transparency.empty())
            png_set_tRNS(png, info, transparency.data(), int(transparency.size()), nullptr);
        png_write_info(png, info);
        // Rows are taken as equally long: 16 x 16 RGB has 768 / 16 = 48 bytes a row. The height
        // must not be 0.
        const size_t stride = rows.size() / height;
        std::vector<png_bytep> pointers;
        for (int y = 0; y < height; ++y)
            pointers.push_back(const_cast<png_bytep>(rows.data() + y * stride));
        // This call runs the interlace passes itself, so the rows are handed over once in either
        // case.
        png_write_image(png, pointers.data());
        png_write_end(png, nullptr);
        png_destroy_write_struct(&png, &info);
        return out;
    }
};

} // namespace Velmo::Tests
