#pragma once

#include <cstdint>

#include "Platform/Win32/Win32.h"

namespace Velmo::Win32
{

// How the layer reaches the device contexts of the drawing layer: their pixel size, the object
// a pixel format belongs to (a DC's window) and where a swapped frame goes. The drawing layer
// (or a test) may install another; the GDI layer's device contexts are the default.
class IGLDeviceContexts
{
public:
    // Pixel size of what the DC draws on; false for a DC it does not know.
    virtual bool GetSize(HDC dc, int& width, int& height) = 0;
    // The object whose pixel format the DC uses: its window, or the DC itself.
    virtual const void* GetOwner(HDC dc) = 0;
    // Copies a frame onto the DC at (0, 0): top-down rows of opaque 0xAARRGGBB pixels.
    virtual bool Present(HDC dc, const uint32_t* pixels, int width, int height) = 0;
    virtual ~IGLDeviceContexts() = default;
};

} // namespace Velmo::Win32
