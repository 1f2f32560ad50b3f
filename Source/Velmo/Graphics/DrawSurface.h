#pragma once

#include "Velmo/Runtime/DynamicObject.h"

namespace Velmo::Graphics
{
class IDrawClipping;
class IDrawFont;
class IDrawPath;
class IDrawPattern;
class IDrawPatternFactory;
class IDrawPatternSelect;
class IDrawSettings;
class IDrawTransform;

// Interface ids a drawing surface answers through GetInterface (compared byte
// for byte): its cairo_t*, the HDC of its target (or null), and its target
// seen as an IBitmap* (or null). None of the results is owned by the caller.
constexpr char CairoContextInterfaceId[] = "{EFF15238-B378-4259-BF2A-958202B7F8A2}";
constexpr char DeviceContextInterfaceId[] = "{C2CE2AC1-241E-42EF-8AE6-A24463B7B392}";
constexpr char TargetBitmapInterfaceId[] = "{B7124001-4058-4C35-8760-A88EF7DA49C8}";

// The drawing context everything in the GUI draws through. The companions it
// hands out live as long as the surface. Painting the path keeps it; the mask
// and the path are not part of the saved state. A surface handed out as
// IDrawSurface* is owned by the receiver and deleted through IDynamicObject's
// destructor. Used by one thread at a time.
//
// GDI code drawing into a surface: ask DeviceContextInterfaceId (stop when
// null); Flush(); SaveDC; with the cairo context, OffsetViewportToContext and
// SelectContextClipIntoDC; draw; RestoreDC(hdc, -1); MarkDirty().
class IDrawSurface : public virtual Runtime::IDynamicObject
{
public:
    virtual IDrawSettings& GetSettings() = 0;
    virtual IDrawPath& GetPath() = 0;
    virtual IDrawPatternSelect& GetSource() = 0;
    virtual IDrawPatternSelect& GetMask() = 0;
    virtual IDrawTransform& GetTransform() = 0;
    virtual IDrawClipping& GetClipping() = 0;
    virtual IDrawFont& GetFont() = 0;
    virtual IDrawPatternFactory& GetPatterns() = 0;
    virtual void Paint() = 0;
    virtual void PaintWithAlpha(double alpha) = 0;
    // Paints through the mask when one is set, else as Paint.
    virtual void PaintWithMask() = 0;
    virtual void StrokePath() = 0;
    virtual void FillPath() = 0;
    virtual void ClipWithPath() = 0;
    // Shows UTF-8 text at the current point.
    virtual void WriteText(const char* utf8) = 0;
    virtual void SaveState() = 0;
    virtual void RestoreState() = 0;
    virtual void PushGroup() = 0;
    // The group drawn since PushGroup as a new pattern of this surface (the caller owns it), or null.
    virtual IDrawPattern* PopGroup() = 0;
    virtual void ShowPage() = 0;
    virtual void Flush() = 0;
    virtual void MarkDirty() = 0;
    // Device pixels per user unit along x and y.
    virtual void GetDeviceScale(double& sx, double& sy) = 0;
    // Moves a user point to the nearest device pixel corner.
    virtual void SnapToDevicePixels(double& x, double& y) = 0;
};
} // namespace Velmo::Graphics
