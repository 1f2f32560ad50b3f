#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace Velmo::Graphics
{

// Largest picture a file may give: each side, and the pixel count (4 bytes each).
constexpr int kMaxPictureSide = 16384;
constexpr int64_t kMaxPicturePixels = int64_t(1) << 26;

// True when width x height pixels of 4 bytes are within the caps (checked products).
bool IsPictureSizeAllowed(int64_t width, int64_t height);

// A decoded PNG picture: top-down rows of premultiplied blue, green, red, alpha
// bytes, stride 4 x width. Move-only.
struct PNGPixels
{
    struct FreeDeleter
    {
        void operator()(uint8_t* p) const { std::free(p); }
    };

    int width = 0;
    int height = 0;
    bool hasTransparency = false; // some alpha below 255
    std::unique_ptr<uint8_t, FreeDeleter> bytes;
};

// Decodes with libpng: palettes and low-depth greys expanded, tRNS to alpha, 16 bits
// stripped to their high byte, a filler alpha of 255, grey to RGB, interlacing
// handled; then premultiplied ((c x a + 127) / 255). The file is opened with its
// path's bytes unchanged. Oversized, truncated or corrupt files give false and a
// reason in `error`. Thread-safe.
bool DecodePNGFile(const char* path, PNGPixels& pixels, std::string* error = nullptr);
bool DecodePNGData(const uint8_t* data, size_t size, PNGPixels& pixels, std::string* error = nullptr);

} // namespace Velmo::Graphics
