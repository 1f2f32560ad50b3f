#pragma once

#include "Velmo/Graphics/SharedImageResource.h"

#include <string>

namespace Velmo::Graphics
{

class IGraphicResourcesManager;

// A raster picture of the resources manager at a logical scale: drawn from a
// bitmap fetched for the surface's device scale (kept while that scale holds),
// hit-tested on its own pixels by brightness. Owns its bitmap shares.
class CSharedBitmapResource : public virtual ISharedImageResource, public virtual I2DDrawer
{
public:
    // Takes bitmap; manager may be null (rescaling then copies the bitmap itself).
    CSharedBitmapResource(ISharedBitmap* bitmap, double scale, bool hasAlpha, IGraphicResourcesManager* manager,
                          std::string keyPath);
    ~CSharedBitmapResource() override;
    CSharedBitmapResource(const CSharedBitmapResource&) = delete;
    CSharedBitmapResource& operator=(const CSharedBitmapResource&) = delete;

    void SetSVGFactor(double factor) { m_svgFactor = factor; }
    void SetFromMaskCache(bool fromMaskCache) { m_fromMaskCache = fromMaskCache; }

    void Draw(IDrawSurface& surface) override;
    // grey = (r + 2g + b) >> 2 of the pixel, the point divided by the scale; hits above 0.2.
    bool HitTest(const Core::C2DPoint& point) const override;
    bool SetOpacity(double opacity) override;
    // (round(w x SVG factor x scale), round(h x SVG factor x scale)) of the bitmap.
    Core::C2DSize GetSize() const override;
    ISharedBitmap* GetBitmap(double scale) override;
    bool HasTransparency() override { return m_hasAlpha; }
    void SetPadEdges(bool pad) override { m_padEdges = pad; }
    const void* GetNativeObject() const override;

private:
    bool m_fromMaskCache = false;
    double m_svgFactor = 1.0;
    ISharedBitmap* m_bitmap;
    double m_scale;
    bool m_hasAlpha;
    IGraphicResourcesManager* m_manager;
    std::string m_keyPath;
    ISharedBitmap* m_deviceBitmap = nullptr;
    double m_opacity = 1.0;
    bool m_padEdges = false;
};

// The scale that lands the bitmap's longer side exactly on whole device pixels.
double EffectiveScale(double scale, double deviceScale, const Core::C2DSize& bitmapSize,
                      const Core::C2DSize& logicalSize);
// Brightness hit rule of bitmap resources: ((b + 2g + r) >> 2) / 255 > 0.2.
bool IsBrightPixel(const ISharedBitmap& bitmap, const Core::C2DPoint& point);

// ScaleBitmap of the picture, refused (null, with a log line) when the scaled size is
// not finite or above the picture caps.
ISharedBitmap* ScalePicture(const ISharedBitmap& bitmap, double factor);

} // namespace Velmo::Graphics
