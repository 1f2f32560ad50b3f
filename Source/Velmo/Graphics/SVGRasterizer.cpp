/*
 * Paints an SVG picture into a new 32-bit bitmap and reports whether the result has pixels that
 * are not opaque. LoadSVGFileAsBitmap parses a file and passes the picture to RasterizeSVGImage,
 * which checks the size, draws, and hands the handle to the caller. HasTransparentPixel scans
 * finished pixels and also serves CSVGGraphics.
 */
#include "Velmo/Graphics/SVGRasterizer.h"

#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/DrawTransform.h"
#include "Velmo/Graphics/GDIHelpers.h"
#include "Velmo/Graphics/PNGDecoder.h"
#include "Velmo/Graphics/SVGImage.h"
#include "Velmo/Graphics/SharedBitmap.h"

#include <cmath>
#include <memory>

namespace Velmo::Graphics
{

bool HasTransparentPixel(const void* bits, int width, int height)
{
    if (!bits)
        return true;
    const auto* p = static_cast<const uint8_t*>(bits);
    // The pixel count is formed in 64 bits, so a large width times height does not overflow int.
    for (int64_t i = 0, n = int64_t(width) * height; i < n; ++i)
        if (p[i * 4 + 3] != 255)
            return true;
    return false;
}

Win32::HBITMAP RasterizeSVGImage(const IConstSVGImage& image, double scale, bool* hasTransparency)
{
    const double w = std::round(image.GetWidth() * scale), h = std::round(image.GetHeight() * scale);
    // Written as negated comparisons so that a NaN size is refused as well.
    if (!(w >= 1.0) || !(h >= 1.0))
    {
        if (hasTransparency)
            *hasTransparency = true;
        return nullptr;
    }
    // Capped before the conversion, because casting a double beyond the int64_t range is
    // undefined.
    if (!IsPictureSizeAllowed(w > 1e9 ? int64_t(1e9) : int64_t(w), h > 1e9 ? int64_t(1e9) : int64_t(h)))
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                     "SVG picture of %g x %g pixels refused: too large", w, h);
        if (hasTransparency)
            *hasTransparency = true;
        return nullptr;
    }
    const Core::C2DSize size{int(w), int(h)};
    CBitmapAdapter bitmap(CreateDIBSectionBitmap(size, 32));
    if (!bitmap.GetHBITMAP())
        return nullptr;
    bitmap.Clear();
    if (std::unique_ptr<IDrawSurface> surface{bitmap.CreateDrawSurface()})
    {
        // Uses the rounded size instead of the scale, so the picture fills the bitmap exactly: a
        // width of 10.4 at scale 1 gives 10 pixels and a factor of 10 / 10.4.
        surface->GetTransform().Scale(size.width / image.GetWidth(), size.height / image.GetHeight());
        image.Draw(*surface);
        surface->Flush();
    }
    if (hasTransparency)
        *hasTransparency = HasTransparentPixel(bitmap.GetBits(), size.width, size.height);
    // Detaching keeps the adapter's destructor from deleting the bitmap that is returned.
    return bitmap.DetachHBITMAP();
}

Win32::HBITMAP LoadSVGFileAsBitmap(const char* path, double scale, bool* hasTransparency)
{
    std::unique_ptr<IConstSVGImage> image(LoadSVGImageFile(path));
    return image ? RasterizeSVGImage(*image, scale, hasTransparency) : nullptr;
}

} // namespace Velmo::Graphics
