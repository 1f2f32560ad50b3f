/*
 * Shows a picture in two ways: Draw replays its vectors onto the target surface, while HitTest and
 * IsTransparent look at a 32-bit raster of it. Both queries first call RenderRaster, which
 * repaints the raster when it is marked dirty or its size no longer matches the graphics. Draw
 * neither reads nor refreshes that raster.
 */
#include "Velmo/Graphics/SVGGraphics.h"

#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/DrawTransform.h"
#include "Velmo/Graphics/SVGRasterizer.h"
#include "Velmo/Graphics/SharedBitmap.h"

#include <cmath>

namespace Velmo::Graphics
{

CSVGGraphics::CSVGGraphics() : m_image(nullptr, 0), m_raster(std::make_unique<CDIBBitmap>(Core::C2DSize(0, 0), 32)) {}

CSVGGraphics::~CSVGGraphics() = default;

void CSVGGraphics::SetImage(const IConstSVGImage* image, int ownership)
{
    m_image.Set(image, ownership);
    m_rasterDirty = true;
}

void CSVGGraphics::UpdateSizeFromImage()
{
    if (!m_image.object)
    {
        SetSize(Core::C2DSize(0, 0));
        return;
    }
    SetSize(Core::C2DSize(int(std::lround(m_image.object->GetWidth())), int(std::lround(m_image.object->GetHeight()))));
}

void CSVGGraphics::Draw(IDrawSurface& surface)
{
    const IConstSVGImage* image = m_image.object;
    if (!image)
        return;
    // The picture is stretched to fill the size, each axis on its own: a 24 x 24 image in a 48 x
    // 12 graphics gets the factors 2 and 0.5.
    const Core::C2DSize size = GetSize();
    const double w = image->GetWidth(), h = image->GetHeight();
    surface.SaveState();
    if (w > 0.0 && h > 0.0)
        surface.GetTransform().Scale(size.width / w, size.height / h);
    image->Draw(surface);
    surface.RestoreState();
}

void CSVGGraphics::RenderRaster() const
{
    const Core::C2DSize size = GetSize();
    // Comparing sizes catches a resize, which need not set the dirty flag.
    if (!m_rasterDirty && m_raster->GetSize() == size)
        return;
    m_raster->SetSize(size);
    m_raster->Clear();
    if (std::unique_ptr<IDrawSurface> surface{m_raster->CreateDrawSurface()})
    {
        if (const IConstSVGImage* image = m_image.object)
        {
            const double w = image->GetWidth(), h = image->GetHeight();
            if (w > 0.0 && h > 0.0)
                surface->GetTransform().Scale(size.width / w, size.height / h);
            image->Draw(*surface);
        }
        // The pixels are read straight from memory below, so pending drawing must reach them
        // first.
        surface->Flush();
    }
    m_rasterDirty = false;
    m_transparent = HasTransparentPixel(m_raster->GetBits(), size.width, size.height);
}

bool CSVGGraphics::HitTest(const Core::C2DPoint& point) const
{
    RenderRaster();
    const Core::C2DSize size = GetSize();
    if (point.x < 0 || point.x >= size.width || point.y < 0 || point.y >= size.height)
        return false;
    const auto* bits = static_cast<const uint8_t*>(m_raster->GetBits());
    if (!bits || m_raster->GetSize() != size)
        return false;
    // Four bytes a pixel in unpadded rows: in a raster 10 wide, point (3, 2) starts at byte (2 *
    // 10 + 3) * 4 = 92.
    const uint8_t* p = bits + (int64_t(point.y) * size.width + point.x) * 4;
    const int grey = (p[0] + 2 * p[1] + p[2]) / 4;
    return grey / 255.0 > 0.2;
}

bool CSVGGraphics::IsTransparent() const
{
    RenderRaster();
    return m_transparent;
}

} // namespace Velmo::Graphics
