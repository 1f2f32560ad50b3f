#pragma once

#include "Platform/Win32/Win32.h"
#include "Velmo/Core/2DSize.h"

namespace Velmo::Graphics
{
class IDrawSurface;
struct SharedHandleRecord;

// An offscreen picture in the screen's format (a back buffer).
class IOffscreen
{
public:
    virtual Win32::HBITMAP GetHBITMAP() const = 0;
    virtual Win32::HBITMAP GetHBITMAP() = 0;
    // (0, 0) without a bitmap.
    virtual Core::C2DSize GetSize() const = 0;
    // A new drawing surface painting into the offscreen (the caller owns it); null without a bitmap.
    virtual IDrawSurface* CreateDrawSurface(const IDrawSurface* compatible) const = 0;
    virtual IDrawSurface* CreateDrawSurface(const IDrawSurface* compatible) = 0;
    virtual ~IOffscreen() = default;
};

// An offscreen that owns its bitmap through a shared handle record.
class COffscreen : public virtual IOffscreen
{
public:
    COffscreen();
    ~COffscreen() override;
    COffscreen(const COffscreen&) = delete;
    COffscreen& operator=(const COffscreen&) = delete;

    Win32::HBITMAP GetHBITMAP() const override;
    Win32::HBITMAP GetHBITMAP() override;
    Core::C2DSize GetSize() const override;
    IDrawSurface* CreateDrawSurface(const IDrawSurface* compatible) const override;
    IDrawSurface* CreateDrawSurface(const IDrawSurface* compatible) override;

    // Releases the current bitmap's share and owns `bitmap` instead.
    void SetHBITMAP(Win32::HBITMAP bitmap);

private:
    SharedHandleRecord* m_record;
};

// An offscreen whose bitmap is made compatible with a surface's DC (or the screen's).
class CDDBOffscreen : public COffscreen
{
public:
    CDDBOffscreen(const Core::C2DSize& size, const IDrawSurface* compatible);
};
} // namespace Velmo::Graphics
