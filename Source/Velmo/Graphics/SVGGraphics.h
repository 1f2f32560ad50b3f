#pragma once

#include "Velmo/Core/Ownership.h"
#include "Velmo/Graphics/2DGraphicsBase.h"
#include "Velmo/Graphics/SVGImage.h"

#include <memory>

namespace Velmo::Graphics
{

class CDIBBitmap;

// Shows one SVG image scaled to its size, drawn as vectors; a raster copy at the
// graphics' size serves hit tests and the transparency query. GUI thread only.
class CSVGGraphics : public C2DGraphicsBase
{
public:
    CSVGGraphics();
    ~CSVGGraphics() override;

    // A new image replaces the old one (deleted when owned and different).
    void SetImage(const IConstSVGImage* image, int ownership);
    const IConstSVGImage* GetImage() const { return m_image.object; }
    // The image's own size rounded half away from zero; (0, 0) without an image.
    void UpdateSizeFromImage();
    void MarkRasterDirty() { m_rasterDirty = true; }

    void Draw(IDrawSurface& surface) override;
    // Opaque, light enough pixels of the raster hit: grey / 255 > 0.2.
    bool HitTest(const Core::C2DPoint& point) const override;
    bool IsTransparent() const override;

private:
    void RenderRaster() const;

    Core::TOwnership<const IConstSVGImage> m_image;
    std::unique_ptr<CDIBBitmap> m_raster;
    mutable bool m_rasterDirty = false;
    mutable bool m_transparent = true;
};

} // namespace Velmo::Graphics
