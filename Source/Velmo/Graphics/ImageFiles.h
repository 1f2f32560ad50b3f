#pragma once

#include "Platform/Win32/Win32.h"

namespace Velmo::Graphics
{

// Picture files as top-down 32-bit premultiplied BGRA DIB sections. Each returns a
// bitmap the caller owns, or null (with a log line); the flag (may be null) says
// whether any pixel is not opaque and is meaningful only with a bitmap.

// By extension (from the last '.', compared lower-cased): ".png", ".svg" (at
// scale 1), anything else through the Win32 loader. Null or empty paths give null.
Win32::HBITMAP LoadImageFile(const char* path, bool* hasTransparency);
Win32::HBITMAP LoadPNGFile(const char* path, bool* hasTransparency);
// Windows BMP files through LoadImageW: 32-bit pictures are premultiplied in place
// (rows and channels as in the file; the flag is then always true), 24-bit ones
// widened to 32 bits with alpha 255, other depths returned as loaded.
Win32::HBITMAP LoadBitmapFile(const char* path, bool* hasTransparency);
// Widens a 24-bit bitmap to 32 bits (alpha 255); takes ownership of its argument
// and returns it or its replacement.
Win32::HBITMAP ConvertTo32BitDIB(Win32::HBITMAP bitmap);

} // namespace Velmo::Graphics
