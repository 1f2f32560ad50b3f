#pragma once

// The OpenGL layer's default binding to the GDI layer: a window DC is as large as its window's
// client area and shares the window's pixel format; a memory DC is as large as its selected
// bitmap. A swapped frame is blitted onto the DC through a DIB section.

#include "Platform/OpenGL/GLDeviceContexts.h"

namespace Velmo::Win32
{

class CGdiDeviceContexts : public IGLDeviceContexts
{
public:
    bool GetSize(HDC dc, int& width, int& height) override;
    const void* GetOwner(HDC dc) override;
    bool Present(HDC dc, const uint32_t* pixels, int width, int height) override;

    // The process's instance.
    static CGdiDeviceContexts& Get();
};

} // namespace Velmo::Win32
