#pragma once

#include "Platform/Win32/Win32.h"
#include "Velmo/Graphics/RGBPixelAccess.h"

namespace Velmo::Graphics
{
class IBitmap;

// Pixels read and written through GDI on a device context (for depths
// without a memory accessor).
class CPixelAccess : public virtual IRGBPixelAccess
{
public:
    explicit CPixelAccess(Win32::HDC hdc = nullptr) : m_hdc(hdc) {}

    Core::CColor GetPixel(const Core::C2DPoint& position) const override;
    void SetPixel(const Core::C2DPoint& position, const Core::CColor& color) override;

protected:
    Win32::HDC m_hdc;
};

// GDI pixel access to a bitmap through a memory DC of its own.
class CSysBitmapPixelAccess : public CPixelAccess
{
public:
    explicit CSysBitmapPixelAccess(const IBitmap& bitmap);
    ~CSysBitmapPixelAccess() override;
    CSysBitmapPixelAccess(const CSysBitmapPixelAccess&) = delete;
    CSysBitmapPixelAccess& operator=(const CSysBitmapPixelAccess&) = delete;

private:
    Win32::HGDIOBJ m_previous = nullptr;
};
} // namespace Velmo::Graphics
