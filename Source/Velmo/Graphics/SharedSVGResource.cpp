/*
 * Shows an SVG image at a fixed logical size, as vectors when drawn and as a bitmap when pixels
 * are needed. GetBitmap asks the manager first and rasterises the image itself otherwise. Probe
 * calls it once at device scale 1, and both the transparency answer and the hit test rest on that
 * one bitmap.
 */
#include "Velmo/Graphics/SharedSVGResource.h"

#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/DrawTransform.h"
#include "Velmo/Graphics/GraphicResourcesManager.h"
#include "Velmo/Graphics/SVGRasterizer.h"
#include "Velmo/Graphics/SharedBitmap.h"
#include "Velmo/Graphics/SharedBitmapResource.h"

#include <cmath>

namespace Velmo::Graphics
{

namespace
{

int Round(double value)
{
    return int(std::lround(value));
}

} // namespace

CSharedSVGResource::CSharedSVGResource(SVGImageItem* item, double scale, IGraphicResourcesManager* manager,
                                       std::string path)
    : m_item(item), m_scale(scale), m_manager(manager), m_path(std::move(path))
{
    m_item->AddRef();
    const IConstSVGImage& image = m_item->GetValue();
    // Rounded to whole units: a 15 x 10 image at scale 1.5 gives 22.5 x 15, stored as 23 x 15.
    m_size = Core::C2DSize(Round(image.GetWidth() * scale), Round(image.GetHeight() * scale));
}

CSharedSVGResource::~CSharedSVGResource()
{
    delete m_probe;
    m_item->Release();
}

void CSharedSVGResource::Draw(IDrawSurface& surface)
{
    const IConstSVGImage& image = m_item->GetValue();
    const double w = image.GetWidth(), h = image.GetHeight();
    // Each axis has its own factor so that the image fills the rounded size: for 15 x 10 shown as
    // 23 x 15 they are 23/15 and 1.5. The test keeps an empty image from dividing by zero.
    if (w > 0.0 && h > 0.0)
        surface.GetTransform().Scale(m_size.width / w, m_size.height / h);
    image.Draw(surface);
}

ISharedBitmap* CSharedSVGResource::GetBitmap(double scale)
{
    // The two scales multiply: a resource at 1.5 on a device at 2 asks for factor 3. A null result
    // from the manager falls through to rasterising here.
    if (m_manager)
        if (ISharedBitmap* bitmap = m_manager->GetScaledBitmap(m_path.c_str(), scale * m_scale, false))
            return bitmap;
    Win32::HBITMAP handle = RasterizeSVGImage(m_item->GetValue(), scale * m_scale, nullptr);
    return handle ? new CSharedBitmap(handle) : nullptr;
}

const ISharedBitmap* CSharedSVGResource::Probe() const
{
    if (!m_probed)
    {
        // Set before the attempt, so a failed rasterisation is not tried again; the resource then
        // counts as transparent and is never hit.
        m_probed = true;
        m_probe = const_cast<CSharedSVGResource*>(this)->GetBitmap(1.0);
        m_transparent = true;
        if (m_probe && m_probe->GetBits())
        {
            const Core::C2DSize size = m_probe->GetSize();
            m_transparent = HasTransparentPixel(m_probe->GetBits(), size.width, size.height);
        }
    }
    return m_probe;
}

bool CSharedSVGResource::HasTransparency()
{
    Probe();
    return m_transparent;
}

bool CSharedSVGResource::HitTest(const Core::C2DPoint& point) const
{
    if (point.x < 0 || point.x >= m_size.width || point.y < 0 || point.y >= m_size.height)
        return false;
    const ISharedBitmap* probe = Probe();
    if (!probe)
        return false;
    // The probe is rasterised at this resource's scale, so it has the resource's
    // size and the point reads its own pixel at any scale.
    return IsBrightPixel(*probe, point);
}

} // namespace Velmo::Graphics
