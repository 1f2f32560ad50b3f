/*
 * Stands in for bitmaps and shared image resources in tests that need no real pixels. The bitmap
 * reports a size the test can set, 32 bits per pixel, and null for its handle, its bits and
 * whatever it is asked to create. The resource answers from values fixed in its constructor and
 * appends a short text to the test's log for calls such as Draw and HitTest and for its own
 * destruction. A test can then compare that log with the calls it expects, in order.
 */
#pragma once

#include "Velmo/Graphics/Bitmap.h"
#include "Velmo/Graphics/SharedImageResource.h"

#include <string>
#include <vector>

namespace Velmo::Tests
{

// A bitmap without pixels, for calls that only pass one along.
class CFakeBitmap : public Graphics::IBitmap
{
public:
    Win32::HBITMAP GetHBITMAP() const override { return nullptr; }
    Core::C2DSize GetSize() const override { return size; }
    int GetBitsPerPixel() const override { return 32; }
    const void* GetBits() const override { return nullptr; }
    void* GetBits() override { return nullptr; }
    Graphics::IDrawSurface* CreateDrawSurface() const override { return nullptr; }
    Graphics::IDrawSurface* CreateDrawSurface() override { return nullptr; }
    void Clear() override {}
    Graphics::ISharedImage* CreateImage() override { return nullptr; }
    Graphics::IRGBPixelAccess* CreatePixelAccess() const override { return nullptr; }
    Graphics::IRGBPixelAccess* CreatePixelAccess() override { return nullptr; }

    Core::C2DSize size;
};

// A picture of a given size that writes down what is asked of it in a shared log.
class CFakeResource : public Graphics::ISharedImageResource
{
public:
    // Without a native object the resource reports its own address, so two such resources still
    // differ. A null log turns recording off.
    CFakeResource(Core::C2DSize size, std::vector<std::string>* log, const void* native = nullptr,
                  bool transparent = false, bool appliesOpacity = true)
        : size(size), log(log), native(native ? native : this), transparent(transparent),
          appliesOpacity(appliesOpacity)
    {
    }
    ~CFakeResource() override
    {
        if (log)
            log->push_back("deleted");
    }

    void Draw(Graphics::IDrawSurface&) override
    {
        if (log)
            log->push_back("Draw");
    }
    // Hits inside its size; writes down the point.
    bool HitTest(const Core::C2DPoint& p) const override
    {
        if (log)
            log->push_back("HitTest(" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
        // The right and bottom edges are outside: a 10 by 10 picture is hit at (9, 9) but not at
        // (10, 9).
        return p.x >= 0 && p.y >= 0 && p.x < size.width && p.y < size.height;
    }
    bool SetOpacity(double opacity) override
    {
        // std::to_string writes six decimals and the text is cut, not rounded: 0.5 is logged as
        // 0.50 and 0.999 as 0.99.
        if (log)
            log->push_back("SetOpacity(" + std::to_string(opacity).substr(0, 4) + ")");
        return appliesOpacity;
    }
    Core::C2DSize GetSize() const override { return size; }
    Graphics::ISharedBitmap* GetBitmap(double) override { return nullptr; }
    bool HasTransparency() override { return transparent; }
    void SetPadEdges(bool pad) override
    {
        if (log)
            log->push_back(pad ? "Pad(1)" : "Pad(0)");
    }
    const void* GetNativeObject() const override { return native; }

    Core::C2DSize size;
    // Not owned. It has to outlive the resource, whose destructor still writes to it.
    std::vector<std::string>* log;
    const void* native;
    bool transparent;
    bool appliesOpacity;
};

} // namespace Velmo::Tests
