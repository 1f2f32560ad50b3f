#pragma once

#include "Velmo/Graphics/RGBPixelAccess.h"

#include <cstdint>
#include <cstring>

namespace Velmo::Graphics
{
// Pixel layouts of DIB memory. Each gives the row stride in bytes for a
// width, the address of a pixel, and its conversion to and from RGB.

// 8-bit grey: red = green = blue = the byte; written as (r + 2g + b) / 4.
struct CDIB8MonoIterator
{
    static int Stride(int width) { return (width + 3) & ~3; }
    static uint8_t* At(uint8_t* bits, int stride, int height, int x, int y) { return bits + y * stride + x; }
    static Core::CColor Get(const uint8_t* p) { return Core::CColor(*p, *p, *p); }
    static void Set(uint8_t* p, const Core::CColor& c) { *p = static_cast<uint8_t>((c.red + 2 * c.green + c.blue) >> 2); }
};

// 16-bit 5-5-5, rows counted from the bottom. Reads scale the five bits up to
// eight ((v << 3) | (v >> 2)), so 255 reads back as 255.
struct CDIB16BGRIterator
{
    static int Stride(int width) { return (width + (width & 1)) * 2; }
    static uint8_t* At(uint8_t* bits, int stride, int height, int x, int y)
    {
        return bits + (height - 1 - y) * stride + 2 * x;
    }
    static Core::CColor Get(const uint8_t* p)
    {
        uint16_t v;
        std::memcpy(&v, p, 2);
        auto up = [](int c) { return static_cast<unsigned char>((c << 3) | (c >> 2)); };
        return Core::CColor(up((v >> 10) & 31), up((v >> 5) & 31), up(v & 31));
    }
    static void Set(uint8_t* p, const Core::CColor& c)
    {
        const uint16_t v = static_cast<uint16_t>(((c.red & 0xF8) << 7) | ((c.green & 0xF8) << 2) | (c.blue >> 3));
        std::memcpy(p, &v, 2);
    }
};

// 24-bit: bytes blue, green, red.
struct CDIB24BGRIterator
{
    static int Stride(int width) { return (3 * width + 3) & ~3; }
    static uint8_t* At(uint8_t* bits, int stride, int height, int x, int y) { return bits + y * stride + 3 * x; }
    static Core::CColor Get(const uint8_t* p) { return Core::CColor(p[2], p[1], p[0]); }
    static void Set(uint8_t* p, const Core::CColor& c)
    {
        p[0] = c.blue;
        p[1] = c.green;
        p[2] = c.red;
    }
};

// 32-bit 0xAARRGGBB; alpha is ignored on reading and becomes 255 on writing.
struct CDIB32BGRIterator
{
    static int Stride(int width) { return width * 4; }
    static uint8_t* At(uint8_t* bits, int stride, int height, int x, int y) { return bits + y * stride + 4 * x; }
    static Core::CColor Get(const uint8_t* p)
    {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return Core::CColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    static void Set(uint8_t* p, const Core::CColor& c)
    {
        const uint32_t v = 0xFF000000u | (uint32_t(c.red) << 16) | (uint32_t(c.green) << 8) | c.blue;
        std::memcpy(p, &v, 4);
    }
};

// Direct access to DIB memory in one of the layouts above. Positions outside
// the bitmap read black and are not written, since skins and scripts pass
// positions of their own. The bitmap must outlive the accessor.
template <class Iterator>
class TDIBPixelAccess : public virtual IRGBPixelAccess
{
public:
    // `stride` in bytes; 0 takes the layout's own for the width.
    TDIBPixelAccess(void* bits, int width, int height, int stride = 0)
        : m_bits(static_cast<uint8_t*>(bits)), m_width(width), m_height(height),
          m_stride(stride > 0 ? stride : Iterator::Stride(width))
    {
    }

    Core::CColor GetPixel(const Core::C2DPoint& p) const override
    {
        if (!Inside(p))
            return Core::CColor();
        return Iterator::Get(Iterator::At(m_bits, m_stride, m_height, p.x, p.y));
    }

    void SetPixel(const Core::C2DPoint& p, const Core::CColor& color) override
    {
        if (Inside(p))
            Iterator::Set(Iterator::At(m_bits, m_stride, m_height, p.x, p.y), color);
    }

private:
    bool Inside(const Core::C2DPoint& p) const
    {
        return m_bits && p.x >= 0 && p.y >= 0 && p.x < m_width && p.y < m_height;
    }

    uint8_t* m_bits;
    int m_width;
    int m_height;
    int m_stride;
};
} // namespace Velmo::Graphics
