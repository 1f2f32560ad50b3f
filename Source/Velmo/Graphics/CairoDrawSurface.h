#pragma once

#include "Velmo/Graphics/CairoPattern.h"
#include "Velmo/Graphics/DrawClipping.h"
#include "Velmo/Graphics/DrawFont.h"
#include "Velmo/Graphics/DrawPath.h"
#include "Velmo/Graphics/DrawPatternFactory.h"
#include "Velmo/Graphics/DrawPatternSelect.h"
#include "Velmo/Graphics/DrawSettings.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/DrawTransform.h"

#include <cairo.h>

namespace Velmo::Graphics
{
class IFontDescription;

// The path of a cairo drawing surface; holds its own reference to the context.
class CairoPath : public IDrawPath
{
public:
    explicit CairoPath(cairo_t* context);
    ~CairoPath() override;
    CairoPath(const CairoPath&) = delete;
    CairoPath& operator=(const CairoPath&) = delete;

    void MoveTo(double x, double y) override;
    void LineTo(double x, double y) override;
    void CurveTo(double x1, double y1, double x2, double y2, double x3, double y3) override;
    void Arc(double xc, double yc, double radius, double angle1, double angle2) override;
    void ArcNegative(double xc, double yc, double radius, double angle1, double angle2) override;
    void Rectangle(double x, double y, double w, double h) override;
    void RelMoveTo(double dx, double dy) override;
    void RelLineTo(double dx, double dy) override;
    void RelCurveTo(double dx1, double dy1, double dx2, double dy2, double dx3, double dy3) override;
    void Text(const char* utf8) override;
    void NewSubPath() override;
    void Close() override;
    void Clear() override;
    // Converted like the clip extents: x1, y1, then width and height.
    Geometry::Rectangle<double> GetExtents() override;

private:
    cairo_t* m_context;
};

// The drawing surface over one cairo context: every operation is one or a
// few cairo calls with cairo's own values. The surface, its path and its
// source selector each hold a reference to the context, so its creator
// releases its own after construction. One thread at a time.
class CairoDrawSurface : public virtual IDrawSurface,
                         public virtual IDrawSettings,
                         public virtual IDrawTransform,
                         public virtual IDrawClipping,
                         public virtual IDrawFont,
                         public virtual IDrawPatternFactory,
                         public ICairoPatternOwner
{
public:
    explicit CairoDrawSurface(cairo_t* context);
    ~CairoDrawSurface() override;
    CairoDrawSurface(const CairoDrawSurface&) = delete;
    CairoDrawSurface& operator=(const CairoDrawSurface&) = delete;

    // IDynamicObject
    const void* GetInterface(const char* interfaceId) const override;
    void* GetInterface(const char* interfaceId) override;

    // IDrawSurface
    IDrawSettings& GetSettings() override { return *this; }
    IDrawPath& GetPath() override { return m_path; }
    IDrawPatternSelect& GetSource() override { return m_sourceSelector; }
    IDrawPatternSelect& GetMask() override { return m_maskSelector; }
    IDrawTransform& GetTransform() override { return *this; }
    IDrawClipping& GetClipping() override { return *this; }
    IDrawFont& GetFont() override { return *this; }
    IDrawPatternFactory& GetPatterns() override { return *this; }
    void Paint() override;
    void PaintWithAlpha(double alpha) override;
    void PaintWithMask() override;
    void StrokePath() override;
    void FillPath() override;
    void ClipWithPath() override;
    void WriteText(const char* utf8) override;
    void SaveState() override;
    void RestoreState() override;
    void PushGroup() override;
    IDrawPattern* PopGroup() override;
    void ShowPage() override;
    void Flush() override;
    void MarkDirty() override;
    void GetDeviceScale(double& sx, double& sy) override;
    void SnapToDevicePixels(double& x, double& y) override;

    // IDrawSettings
    void SetAntialias(int antialias) override;
    void SetBlendMode(int blendOperator) override;
    void SetFillRule(int fillRule) override;
    void SetTolerance(double tolerance) override;
    void SetLineWidth(double width) override;
    void SetLineCap(int cap) override;
    void SetLineJoin(int join) override;
    void SetDash(const double* dashes, int count, double offset) override;

    // IDrawTransform
    void Translate(double x, double y) override;
    void Scale(double sx, double sy) override;
    void Rotate(double degrees) override;

    // IDrawClipping
    Geometry::Rectangle<double> GetClipExtents() override;
    Containers::IConstIterator<Geometry::Rectangle<double>>* GetClipRectangles() override;
    bool IsInClip(double x, double y) override;

    // IDrawFont
    Geometry::Rectangle<double> GetTextExtents(const char* utf8, int mode) override;
    void GetTextSize(const char* utf8, int mode, double& width, double& height) override;
    void SelectFontFace(const char* family, int slant, int weight) override;
    void SetFontSize(double size) override;
    void SetFont(Win32::HFONT font) override;
    void SetFont(const IFont* font) override;

    // IDrawPatternFactory
    IDrawPattern* NewRGB(double r, double g, double b) override;
    IDrawPattern* NewRGBA(double r, double g, double b, double a) override;
    IDrawPattern* NewBitmapPattern(const IBitmap& bitmap, double x, double y) override;
    IGradientDrawPattern* NewLinearGradient(double x0, double y0, double x1, double y1) override;
    IGradientDrawPattern* NewRadialGradient(double cx0, double cy0, double radius1, double cx1, double cy1,
                                            double radius2) override;

    cairo_t* GetContext() const override { return m_context; }
    // Makes `pattern` the mask (null clears it): the previous mask is released, this one referenced.
    void SetMaskPattern(cairo_pattern_t* pattern) override;

protected:
    // The font options from the description's quality, then the face of the
    // handle (or, without one, the face by name) at the handle's em height.
    void ApplyFont(Win32::HFONT font, const IFontDescription& description);
    // Gives the context reference back (after which only destruction is allowed).
    void ReleaseContext();

private:
    class CairoSourcePatternSelector : public IDrawPatternSelect
    {
    public:
        explicit CairoSourcePatternSelector(cairo_t* context);
        ~CairoSourcePatternSelector() override;
        CairoSourcePatternSelector(const CairoSourcePatternSelector&) = delete;
        CairoSourcePatternSelector& operator=(const CairoSourcePatternSelector&) = delete;
        void SetRGB(double r, double g, double b) override;
        void SetRGBA(double r, double g, double b, double a) override;
        void SetBitmap(const IBitmap& bitmap, double x, double y, int extension, int filter) override;

    private:
        cairo_t* m_context;
    };

    class CairoMaskPatternSelector : public IDrawPatternSelect
    {
    public:
        explicit CairoMaskPatternSelector(CairoDrawSurface* surface) : m_surface(surface) {}
        void SetRGB(double r, double g, double b) override;
        void SetRGBA(double r, double g, double b, double a) override;
        void SetBitmap(const IBitmap& bitmap, double x, double y, int extension, int filter) override;

    private:
        CairoDrawSurface* m_surface;
    };

    cairo_t* m_context;
    CairoPath m_path;
    cairo_pattern_t* m_mask = nullptr;
    IBitmap* m_targetBitmap = nullptr;
    bool m_targetBitmapMade = false;
    CairoMaskPatternSelector m_maskSelector;
    CairoSourcePatternSelector m_sourceSelector;
};
// A drawing surface over a cairo surface (context status checked), or null; the surface reference stays the caller's.
IDrawSurface* CreateDrawSurfaceOnCairoSurface(cairo_surface_t* surface);
// Makes the bitmap a context draws into, a new one the caller owns, or null; the cairo
// bitmap's unit installs it, so the drawing surface need not know the bitmap classes that
// make drawing surfaces themselves.
using ContextTargetBitmapMaker = IBitmap* (*)(cairo_t* context);
void SetContextTargetBitmapMaker(ContextTargetBitmapMaker maker);
} // namespace Velmo::Graphics
