/*
 * Draws a bitmap at a logical size and keeps a second copy matched to the device resolution. Draw
 * asks GetBitmap for that copy when the device size is a whole number of pixels, and otherwise
 * lets the surface scale the original. GetBitmap corrects the factor with EffectiveScale, then
 * takes the copy from the resources manager or makes it with ScalePicture. Hit tests go to the
 * original bitmap. The resource deletes both bitmaps, but not the manager.
 */
#include "Velmo/Graphics/SharedBitmapResource.h"

#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/Graphics/BitmapTransforms.h"
#include "Velmo/Graphics/DrawPath.h"
#include "Velmo/Graphics/DrawPattern.h"
#include "Velmo/Graphics/DrawPatternSelect.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/DrawTransform.h"
#include "Velmo/Graphics/GraphicResourcesManager.h"
#include "Velmo/Graphics/PNGDecoder.h"
#include "Velmo/Graphics/SharedBitmap.h"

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

double EffectiveScale(double scale, double deviceScale, const Core::C2DSize& bitmapSize,
                      const Core::C2DSize& logicalSize)
{
    if (logicalSize.width == 0 || logicalSize.height == 0 || bitmapSize.width == 0 || bitmapSize.height == 0)
        return scale;
    const int targetWidth = Round(logicalSize.width * deviceScale);
    const int targetHeight = Round(logicalSize.height * deviceScale);
    // The logical size was rounded already, so scaling the bitmap directly can miss the device
    // size by a pixel. A 33 x 10 bitmap shown at half size is 17 x 5; at device scale 2 the target
    // is 34 x 10, but a plain factor of 1 gives 33 x 10. The longer side then decides: 34 / 33
    // yields 34 x 10.
    if (Round(bitmapSize.width * scale) == targetWidth && Round(bitmapSize.height * scale) == targetHeight)
        return scale;
    return bitmapSize.height < bitmapSize.width ? double(targetWidth) / bitmapSize.width
                                                : double(targetHeight) / bitmapSize.height;
}

bool IsBrightPixel(const ISharedBitmap& bitmap, const Core::C2DPoint& point)
{
    const Core::C2DSize size = bitmap.GetSize();
    if (point.x < 0 || point.x >= size.width || point.y < 0 || point.y >= size.height)
        return false;
    const Core::CColor c = GetBitmapPixel(bitmap, point);
    // Green counts double, and the shift divides by the total weight of 4: (100, 200, 40) gives
    // 540 >> 2 = 135, which is bright.
    const int grey = (c.red + 2 * c.green + c.blue) >> 2;
    return grey * (1.0f / 255.0f) > 0.2f;
}

CSharedBitmapResource::CSharedBitmapResource(ISharedBitmap* bitmap, double scale, bool hasAlpha,
                                             IGraphicResourcesManager* manager, std::string keyPath)
    : m_bitmap(bitmap), m_scale(scale), m_hasAlpha(hasAlpha), m_manager(manager), m_keyPath(std::move(keyPath))
{
}

CSharedBitmapResource::~CSharedBitmapResource()
{
    delete m_deviceBitmap;
    delete m_bitmap;
}

Core::C2DSize CSharedBitmapResource::GetSize() const
{
    const Core::C2DSize pixels = m_bitmap ? m_bitmap->GetSize() : Core::C2DSize();
    return Core::C2DSize(Round(pixels.width * m_svgFactor * m_scale), Round(pixels.height * m_svgFactor * m_scale));
}

const void* CSharedBitmapResource::GetNativeObject() const
{
    return m_bitmap ? static_cast<const void*>(m_bitmap->GetHBITMAP()) : nullptr;
}

bool CSharedBitmapResource::SetOpacity(double opacity)
{
    // Stored for the next Draw; the pixels and the device copy stay as they are.
    m_opacity = opacity;
    return true;
}

ISharedBitmap* CSharedBitmapResource::GetBitmap(double deviceScale)
{
    if (!m_bitmap)
        return nullptr;
    // The first factor goes from bitmap pixels to device pixels, and GetSize already contains the
    // picture's own factors, so both arguments describe the same target.
    const double a = EffectiveScale(m_svgFactor * m_scale * deviceScale, deviceScale, m_bitmap->GetSize(), GetSize());
    // Draw keeps the returned bitmap and later deletes it, so each call has to give the caller a
    // bitmap of its own, from either source.
    if (m_manager)
        return m_manager->GetScaledBitmap(m_keyPath.c_str(), a, m_fromMaskCache);
    return ScalePicture(*m_bitmap, a);
}

void CSharedBitmapResource::Draw(IDrawSurface& surface)
{
    if (!m_bitmap)
        return;
    const Core::C2DSize logical = GetSize();
    const ISharedBitmap* q = m_bitmap;
    double sx = 1.0, sy = 1.0;
    surface.GetDeviceScale(sx, sy);
    const double w = logical.width * sx, h = logical.height * sy;
    // A copy is worthwhile only if it can match device pixels exactly: a logical side of 15 at
    // scale 1.5 would need 22.5 pixels, so the original is used. The upper bound also keeps the
    // conversions to int in range.
    if (sx == sy && w == std::floor(w) && h == std::floor(h) && w <= 32767.0 && h <= 32767.0)
    {
        const Core::C2DSize wanted{int(w), int(h)};
        // The size alone tells whether the kept copy still fits. If making a new one fails, the
        // pointer is null, the original is drawn, and the next Draw tries again.
        if (!m_deviceBitmap || m_deviceBitmap->GetSize() != wanted)
        {
            delete m_deviceBitmap;
            m_deviceBitmap = GetBitmap(sx);
        }
        if (m_deviceBitmap)
            q = m_deviceBitmap;
    }
    const Core::C2DSize pixels = q->GetSize();
    if (pixels.width == 0 || pixels.height == 0)
        return;
    surface.SaveState();
    // Maps bitmap pixels to the logical size. A copy of 30 pixels for a logical side of 20 gets 20
    // / 30, which the device scale of 1.5 cancels, so pixels land one to one.
    surface.GetTransform().Scale(double(logical.width) / pixels.width, double(logical.height) / pixels.height);
    surface.GetSource().SetBitmap(*q, 0, 0, m_padEdges ? kExtendPad : kExtendNone, kFilterBilinear);
    IDrawPath& path = surface.GetPath();
    path.Clear();
    // In bitmap pixels, because the scale above is already in force. The clip stops padded edges
    // from painting beyond the picture, and RestoreState removes it again.
    path.Rectangle(0, 0, pixels.width, pixels.height);
    surface.ClipWithPath();
    if (m_opacity != 1.0)
        surface.PaintWithAlpha(m_opacity);
    else
        surface.Paint();
    surface.RestoreState();
}

bool CSharedBitmapResource::HitTest(const Core::C2DPoint& point) const
{
    if (!m_bitmap)
        return false;
    Core::C2DPoint p = point;
    // Goes back from the shown size to bitmap pixels: at scale 2, point (30, 8) tests pixel (15,
    // 4). A scale of 0 is left out because it would divide by zero.
    if (m_scale != 1.0 && m_scale != 0.0)
        p = Core::C2DPoint(Round(point.x / m_scale), Round(point.y / m_scale));
    return IsBrightPixel(*m_bitmap, p);
}

ISharedBitmap* ScalePicture(const ISharedBitmap& bitmap, double factor)
{
    const Core::C2DSize size = bitmap.GetSize();
    const double w = std::round(size.width * factor), h = std::round(size.height * factor);
    // The inner test is phrased positively and then negated, so a NaN fails it. The side limits
    // come first, which keeps the conversions to int64_t in range.
    if (!(w >= 1.0 && h >= 1.0 && w <= kMaxPictureSide && h <= kMaxPictureSide) ||
        !IsPictureSizeAllowed(int64_t(w), int64_t(h)))
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "picture of %d x %d pixels not scaled by %g: the result would be too large or empty",
                                     size.width, size.height, factor);
        return nullptr;
    }
    return ScaleBitmap(bitmap, factor);
}

} // namespace Velmo::Graphics
