#pragma once

// Small film strips drawn in memory for the widget tests: frame k is a grey square with a
// white marker that moves from left to right, and an accent colour per strip, so that both the
// frame and the picture show in read-back pixels.

#include "Velmo/Graphics/SharedBitmap.h"
#include "Velmo/Graphics/SharedBitmapResource.h"

#include <cstdint>

namespace Velmo::Tests
{

inline Graphics::ISharedImageResource* MakeFilmStrip(int width, int height, int frames, uint32_t accent = 0xFF3060C0,
                                                     bool vertical = true)
{
    const int fullWidth = vertical ? width : width * frames;
    const int fullHeight = vertical ? height * frames : height;
    auto* bitmap = new Graphics::CDIBBitmap(Core::C2DSize(fullWidth, fullHeight), 32);
    auto* bits = static_cast<uint32_t*>(bitmap->GetBits());
    for (int k = 0; k < frames; ++k)
    {
        const int ox = vertical ? 0 : k * width, oy = vertical ? k * height : 0;
        const int marker = frames > 1 ? 2 + k * (width - 8) / (frames - 1) : 2;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                uint32_t c = 0xFF606060;
                if (y < 3)
                    c = accent;
                else if (x >= marker && x < marker + 4 && y >= height / 2 - 2 && y < height / 2 + 2)
                    c = 0xFFFFFFFF;
                bits[(oy + y) * fullWidth + ox + x] = c;
            }
    }
    return new Graphics::CSharedBitmapResource(bitmap, 1.0, false, nullptr, "");
}

} // namespace Velmo::Tests
