/*
 * Builds new bitmaps out of others and changes the case of UTF-8 text. Scaling and depth
 * conversion are left to drawing surfaces, while the mask functions work on packed 32-bit pixels
 * in memory, first drawing an unsuitable input into a 32-bit copy. Case changes go through UTF-16
 * in the caller's converter, which also holds the result, so the returned text depends on that
 * converter.
 */
#include "Velmo/Graphics/BitmapTransforms.h"

#include "Velmo/Graphics/DrawPath.h"
#include "Velmo/Graphics/DrawPattern.h"
#include "Velmo/Graphics/DrawPatternSelect.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/DrawTransform.h"
#include "Velmo/Graphics/RGBPixelAccess.h"
#include "Velmo/Graphics/SharedBitmap.h"
#include "Velmo/System/Utf16Converter.h"

#include <clocale>
#include <cmath>
#include <cstring>
#include <cwctype>
#include <locale.h>
#include <memory>

namespace Velmo::Graphics
{
namespace
{
// 2.5 becomes 3 and -2.5 becomes -3.
int RoundHalfAway(double value)
{
    return static_cast<int>(std::lround(value));
}

// Rows of 32-bit pixels need no padding, so a bitmap that passes can be walked as one array of
// width x height values.
bool Is32BitWithPixels(const IBitmap& bitmap)
{
    return bitmap.GetBitsPerPixel() == 32 && bitmap.GetBits();
}

// A 32-bit copy of a bitmap at the given size, drawn at its origin.
std::unique_ptr<CDIBBitmap> Make32BitCopy(const IBitmap& source, const Core::C2DSize& size)
{
    auto copy = std::make_unique<CDIBBitmap>(size, 32);
    // Whatever the source does not cover must stay zero, that is transparent black.
    copy->Clear();
    DrawBitmapOnto(source, *copy);
    return copy;
}

// One case mapping over UTF-16 units, in a UTF-8 locale of its own (the
// process locale is never touched).
const char* ChangeCase(const char* text, System::CUtf16Converter& converter, bool upper)
{
    if (!text)
        return nullptr;
    // Made once, on the first call, and kept for the life of the process. If it cannot be made,
    // the mapping below uses the process locale.
    static locale_t utf8Locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    char16_t* wide = converter.ToUtf16(text);
    if (!wide)
        return nullptr;
    for (char16_t* c = wide; *c; ++c)
    {
        if (*c >= 0xD800 && *c <= 0xDFFF)
            continue; // characters beyond the BMP keep their case
        const wint_t mapped = utf8Locale ? (upper ? towupper_l(*c, utf8Locale) : towlower_l(*c, utf8Locale))
                                         : (upper ? std::towupper(*c) : std::towlower(*c));
        // Each unit is replaced in place by one unit, so the text keeps its UTF-16 length; a
        // result that would not fit in 16 bits leaves the character as it was.
        if (mapped <= 0xFFFF)
            *c = static_cast<char16_t>(mapped);
    }
    return converter.ToUtf8(wide);
}
} // namespace

Core::CColor GetBitmapPixel(const IBitmap& bitmap, const Core::C2DPoint& position)
{
    const Core::C2DSize size = bitmap.GetSize();
    if (position.x < 0 || position.y < 0 || position.x >= size.width || position.y >= size.height)
        return Core::CColor();
    std::unique_ptr<IRGBPixelAccess> access(bitmap.CreatePixelAccess());
    return access ? access->GetPixel(position) : Core::CColor();
}

ISharedBitmap* ScaleBitmap(const IBitmap& source, double factor)
{
    const Core::C2DSize size = source.GetSize();
    // A 5 x 3 bitmap at factor 0.5 gives 2.5 x 1.5, rounded to 3 x 2.
    const Core::C2DSize target(RoundHalfAway(size.width * factor), RoundHalfAway(size.height * factor));
    auto* result = new CDIBBitmap(target, source.GetBitsPerPixel());
    result->Clear();
    std::unique_ptr<IDrawSurface> surface(result->CreateDrawSurface());
    // An empty source would divide by zero below; the caller still gets the cleared bitmap.
    if (!surface || size.width <= 0 || size.height <= 0)
        return result;
    // The scale is taken from the rounded sizes, not from the factor, so the source fills the
    // target exactly: 3 / 5 = 0.6 across and 2 / 3 down in the example above. It must come before
    // SetBitmap, because cairo fixes a source to the transform in force when it is set.
    surface->GetTransform().Scale(double(target.width) / size.width, double(target.height) / size.height);
    // Padding repeats the edge pixels, so bilinear filtering does not blend transparency into the
    // border.
    surface->GetSource().SetBitmap(source, 0, 0, kExtendPad, kFilterBilinear);
    surface->GetPath().Clear();
    surface->GetPath().Rectangle(0, 0, size.width, size.height);
    surface->ClipWithPath();
    surface->Paint();
    return result;
}

void DrawBitmapOnto(const IBitmap& source, IBitmap& target)
{
    std::unique_ptr<IDrawSurface> surface(target.CreateDrawSurface());
    if (!surface)
        return;
    const Core::C2DSize size = source.GetSize();
    surface->GetSource().SetBitmap(source, 0, 0, kExtendNone, kFilterBilinear);
    surface->GetPath().Rectangle(0, 0, size.width, size.height);
    // Paint covers the whole target; kExtendNone makes the source transparent beyond its edges, so
    // the rest of the target keeps its pixels.
    surface->Paint();
}

ISharedBitmap* ExtractAlphaMask(const IBitmap& source)
{
    const Core::C2DSize size = source.GetSize();
    std::unique_ptr<CDIBBitmap> colour = Make32BitCopy(source, size);
    // The alpha byte is copied into red, green and blue and the pixel made opaque: 0x80FF0000
    // becomes 0xFF808080.
    if (auto* pixels = static_cast<uint32_t*>(colour->GetBits()))
        for (size_t i = 0, n = size_t(size.width) * size.height; i < n; ++i)
            pixels[i] = (pixels[i] >> 24) * 0x010101u + 0xFF000000u;
    auto* mask = new CDIBBitmap(size, 8);
    std::unique_ptr<IDrawSurface> surface(mask->CreateDrawSurface());
    if (surface)
    {
        surface->GetSource().SetBitmap(*colour, 0, 0, kExtendNone, kFilterBilinear);
        surface->GetPath().Rectangle(0, 0, size.width, size.height);
        surface->ClipWithPath();
        surface->Paint();
    }
    return mask;
}

ISharedBitmap* CombineWithMask(const IBitmap& colour, const IBitmap& mask)
{
    const Core::C2DSize size = colour.GetSize();
    // Each input of another depth, or a mask of another size, is drawn into a
    // colour-sized 32-bit copy, so the mask is never read beyond its pixels.
    std::unique_ptr<CDIBBitmap> colourCopy, maskCopy;
    const IBitmap* c = &colour;
    const IBitmap* m = &mask;
    if (!Is32BitWithPixels(colour))
    {
        colourCopy = Make32BitCopy(colour, size);
        c = colourCopy.get();
    }
    // A mask of another size is not stretched: it is drawn at the origin, cut off at the colour's
    // size, and where it is too small the zero pixels give alpha 0.
    if (!Is32BitWithPixels(mask) || !(mask.GetSize() == size))
    {
        maskCopy = Make32BitCopy(mask, size);
        m = maskCopy.get();
    }
    auto* result = new CDIBBitmap(size, 32);
    auto* out = static_cast<uint32_t*>(result->GetBits());
    const auto* cp = static_cast<const uint32_t*>(c->GetBits());
    const auto* mp = static_cast<const uint32_t*>(m->GetBits());
    if (!out || !cp || !mp)
        return result;
    for (size_t i = 0, n = size_t(size.width) * size.height; i < n; ++i)
    {
        const uint32_t mv = mp[i], cv = cp[i];
        // Brightness weighs blue, green and red 1:2:1, so white gives 1020 >> 2 = 255 and pure
        // green 510 >> 2 = 127. The mask's own alpha byte is not read.
        const uint32_t d = ((mv & 0xFF) + 2 * ((mv >> 8) & 0xFF) + ((mv >> 16) & 0xFF)) >> 2;
        // Each channel is multiplied by the new alpha: 200 with d = 128 becomes 200 * 128 / 255 =
        // 100. The colour's own alpha is dropped.
        out[i] = d << 24 | (((cv >> 16) & 0xFF) * d / 255) << 16 | (((cv >> 8) & 0xFF) * d / 255) << 8 |
                 ((cv & 0xFF) * d / 255);
    }
    return result;
}

const char* ToLowerUTF8(const char* text, System::CUtf16Converter& converter)
{
    return ChangeCase(text, converter, false);
}

const char* ToUpperUTF8(const char* text, System::CUtf16Converter& converter)
{
    return ChangeCase(text, converter, true);
}
} // namespace Velmo::Graphics
