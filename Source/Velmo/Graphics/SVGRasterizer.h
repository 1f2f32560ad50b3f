#pragma once

#include "Platform/Win32/Win32.h"

namespace Velmo::Graphics
{

class IConstSVGImage;

// Rasterises the image at scale into a new top-down 32-bit DIB section
// (premultiplied BGRA), size rounded half away from zero. Null, with the flag set,
// for a size below 1 pixel; null with a log line for a size above the picture
// caps. The flag (may be null) says whether any pixel is not opaque. Caller owns
// the bitmap.
Win32::HBITMAP RasterizeSVGImage(const IConstSVGImage& image, double scale, bool* hasTransparency);
// Parses the file (LoadSVGImageFile) and rasterises it.
Win32::HBITMAP LoadSVGFileAsBitmap(const char* path, double scale, bool* hasTransparency);

// Whether any 32-bit pixel has an alpha byte other than 255; true without pixels.
bool HasTransparentPixel(const void* bits, int width, int height);

} // namespace Velmo::Graphics
