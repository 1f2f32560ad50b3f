#pragma once

#include "Velmo/Core/2DPoint.h"
#include "Velmo/Core/Color.h"

namespace Velmo::System
{
class CUtf16Converter;
}

// Bitmap transforms of the resources manager and the resources, and the text
// case helpers of the text drawer. Results are new CDIBBitmap objects owned
// by the caller.
namespace Velmo::Graphics
{
class IBitmap;
class ISharedBitmap;

// One pixel, bounds-checked: black outside the bitmap or without pixel access.
Core::CColor GetBitmapPixel(const IBitmap& bitmap, const Core::C2DPoint& position);
// A copy scaled by `factor` (sizes rounded half away from zero), at the source's depth.
ISharedBitmap* ScaleBitmap(const IBitmap& source, double factor);
// Draws the source at the target's origin, unscaled.
void DrawBitmapOnto(const IBitmap& source, IBitmap& target);
// An 8-bit grey bitmap whose grey is the source's alpha.
ISharedBitmap* ExtractAlphaMask(const IBitmap& source);
// A 32-bit premultiplied picture of the colour whose alpha is the mask's brightness.
ISharedBitmap* CombineWithMask(const IBitmap& colour, const IBitmap& mask);

// The text in lower / upper case, held by `converter`; null for null.
const char* ToLowerUTF8(const char* text, System::CUtf16Converter& converter);
const char* ToUpperUTF8(const char* text, System::CUtf16Converter& converter);
} // namespace Velmo::Graphics
