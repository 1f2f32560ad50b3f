// Feeds arbitrary bytes to the PNG decoder that reads skin pictures. Whatever decodes must
// be within the size caps and premultiplied (no colour byte above its alpha).

#include <cstdint>

#include "Support/FuzzCheck.h"
#include "Velmo/Graphics/PNGDecoder.h"

using namespace Velmo::Graphics;
using Velmo::Tests::FuzzCheck;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PNGPixels pixels;
    std::string error;
    if (!DecodePNGData(data, size, pixels, &error))
    {
        FuzzCheck(!error.empty() && !pixels.bytes);
        return 0;
    }
    FuzzCheck(IsPictureSizeAllowed(pixels.width, pixels.height));
    bool transparent = false;
    const uint8_t* p = pixels.bytes.get();
    for (int64_t i = 0, n = int64_t(pixels.width) * pixels.height; i < n; ++i, p += 4)
    {
        FuzzCheck(p[0] <= p[3] && p[1] <= p[3] && p[2] <= p[3]);
        transparent = transparent || p[3] != 255;
    }
    FuzzCheck(transparent == pixels.hasTransparency);
    return 0;
}
