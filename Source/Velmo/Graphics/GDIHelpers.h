#pragma once

#include "Platform/Win32/Win32.h"
#include "Velmo/Core/2DPoint.h"
#include "Velmo/Core/2DRectangle.h"
#include "Velmo/Core/2DSize.h"

// Small GDI helpers shared by the painting code, the bitmaps and the image
// loader. None keeps state.
namespace Velmo::Graphics
{
// A top-down DIB section; null when a dimension is not positive. 1 bit gets
// the palette black, white; 8 bits 256 greys; other depths none.
Win32::HBITMAP CreateDIBSectionBitmap(const Core::C2DSize& size, int bitsPerPixel);
// The DIB section selected in the DC, or null.
Win32::HBITMAP GetSelectedDIBSection(Win32::HDC hdc);
int GetBitmapBitsPerPixel(Win32::HBITMAP bitmap);
// The pixel memory of a DIB section; null for other bitmaps.
void* GetBitmapBits(Win32::HBITMAP bitmap);
Core::C2DSize GetBitmapSize(Win32::HBITMAP bitmap);
// True when the region's box cannot be read or is empty.
bool IsRegionEmpty(Win32::HRGN region);
} // namespace Velmo::Graphics
