/*
 * Turns SVG text or a file into a picture object and replays its shapes on a drawing surface. Both
 * loaders hand the text to ParseSVG at 96 DPI and wrap the result in a CNanoSVGImage. Its Draw
 * goes through the shapes in stored order, builds one path for each and has SelectPaint set the
 * source before the fill and before the stroke. The parsed document stays unchanged; what one
 * drawing leaves for the next is the shape limit, set when the time runs out.
 */
#include "Velmo/Graphics/SVGImage.h"

#include "Velmo/Graphics/DrawPath.h"
#include "Velmo/Graphics/DrawPattern.h"
#include "Velmo/Graphics/DrawPatternFactory.h"
#include "Velmo/Graphics/DrawPatternSelect.h"
#include "Velmo/Graphics/DrawSettings.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/GradientDrawPattern.h"
#include "Platform/SVG/SVGParser.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/System/RegularFile.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace Velmo::Graphics
{

using namespace Platform::SVG;

CNanoSVGImage::CNanoSVGImage(std::unique_ptr<SVGImage> image) : m_image(std::move(image)) {}

CNanoSVGImage::~CNanoSVGImage() = default;

double CNanoSVGImage::GetWidth() const
{
    return m_image ? m_image->width : 0.0;
}

double CNanoSVGImage::GetHeight() const
{
    return m_image ? m_image->height : 0.0;
}

namespace
{

// Red sits in the lowest byte and alpha in the highest. The opacity scales alpha alone, so the
// colours stay unpremultiplied: 0x80FF0000 at opacity 0.5 gives blue 1.0 and alpha 128 / 255 *
// 0.5, about 0.25.
void Channels(uint32_t color, double opacity, double& r, double& g, double& b, double& a)
{
    r = (color & 0xFF) / 255.0;
    g = ((color >> 8) & 0xFF) / 255.0;
    b = ((color >> 16) & 0xFF) / 255.0;
    a = ((color >> 24) & 0xFF) / 255.0 * opacity;
}

// Selects the paint as the source; a gradient pattern made for it is returned
// for the caller to delete after filling or stroking.
IDrawPattern* SelectPaint(IDrawSurface& surface, const SVGPaint& paint, double opacity)
{
    double r, g, b, a;
    if (paint.type == SVGPaintType::Color)
    {
        Channels(paint.color, opacity, r, g, b, a);
        surface.GetSource().SetRGBA(r, g, b, a);
        return nullptr;
    }
    const SVGGradient& gradient = paint.gradient;
    // The parsed transform maps into gradient space; its inverse t maps back.
    double m[6];
    for (int i = 0; i < 6; ++i)
        m[i] = gradient.xform[i];
    const double det = m[0] * m[3] - m[2] * m[1];
    if (std::fabs(det) < 1e-30)
        return nullptr;
    const double inv = 1.0 / det;
    // Inverse of a 2 x 3 affine matrix, with the translation in the last two places. For m =
    // {0.01, 0, 0, 0.01, 0, -0.5} the determinant is 0.0001 and t becomes {100, 0, 0, 100, 0, 50}.
    const double t[6] = {m[3] * inv,  -m[1] * inv, -m[2] * inv, m[0] * inv, (m[2] * m[5] - m[3] * m[4]) * inv,
                         (m[1] * m[4] - m[0] * m[5]) * inv};
    IGradientDrawPattern* pattern = nullptr;
    // In gradient space the axis runs from (0, 0) to (0, 1), so its ends are the translation of t
    // and that plus its y column. With t = {100, 0, 0, 100, 0, 50} the gradient goes from (0, 50)
    // to (0, 150).
    if (paint.type == SVGPaintType::LinearGradient)
        pattern = surface.GetPatterns().NewLinearGradient(t[4], t[5], t[2] + t[4], t[3] + t[5]);
    else
    {
        const double cx = t[4], cy = t[5];
        // The centre is the mapped origin, and the radius is the length of the mapped y unit
        // vector: t[2] = 0 and t[3] = 40 give 40.
        const double radius = std::sqrt(t[2] * t[2] + t[3] * t[3]);
        double fx = t[0] * gradient.fx + t[2] * gradient.fy + t[4];
        double fy = t[1] * gradient.fx + t[3] * gradient.fy + t[5];
        const double dx = fx - cx, dy = fy - cy, d2 = dx * dx + dy * dy;
        if (radius > 0.0 && d2 > radius * radius)
        {
            // A focus outside the circle moves onto the ray, just inside.
            const double k = std::sqrt(0.999 * radius * radius / d2);
            // With radius 10 and a focus 20 away, d2 is 400 and k about 0.49975, which puts the
            // focus 9.995 from the centre.
            fx = cx + dx * k;
            fy = cy + dy * k;
        }
        pattern = surface.GetPatterns().NewRadialGradient(fx, fy, 0.0, cx, cy, radius);
    }
    if (!pattern)
        return nullptr;
    for (const SVGGradientStop& stop : gradient.stops)
    {
        // The shape's opacity goes into every stop, because a gradient has no single alpha to
        // scale.
        Channels(stop.color, opacity, r, g, b, a);
        pattern->AddColorStopRGBA(stop.offset, r, g, b, a);
    }
    pattern->SetExtend(gradient.spread == SVGSpread::Reflect  ? kExtendReflect
                       : gradient.spread == SVGSpread::Repeat ? kExtendRepeat
                                                              : kExtendPad);
    pattern->SelectAsSource();
    return pattern;
}

} // namespace

void CNanoSVGImage::Draw(IDrawSurface& surface) const
{
    if (!m_image)
        return;
    IDrawPath& path = surface.GetPath();
    const auto deadline = std::chrono::steady_clock::now() + kMaxSVGDrawTime;
    // Relaxed order is enough: the limit is a lone number and no other data is published through
    // it.
    const size_t limit = m_shapeLimit.load(std::memory_order_relaxed);
    size_t drawn = 0;
    for (const SVGShape& shape : m_image->shapes)
    {
        if (drawn >= limit)
            break;
        // Hidden shapes are counted too, so the limit is a position in the shape list. The first
        // shape skips the clock, which keeps the stored limit at 1 or more. If time is up on
        // reaching shape 41, 40 is stored, and later drawings stop after 40 at the check above
        // without another log line.
        if (++drawn > 1 && std::chrono::steady_clock::now() >= deadline)
        {
            m_shapeLimit.store(drawn - 1, std::memory_order_relaxed);
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
                                         "SVG picture drawing stopped after %zu of %zu shapes: it takes longer than "
                                         "%lld ms",
                                         drawn - 1, m_image->shapes.size(),
                                         static_cast<long long>(kMaxSVGDrawTime.count()));
            break;
        }
        if (!shape.visible || (shape.fill.type == SVGPaintType::None && shape.stroke.type == SVGPaintType::None))
            continue;
        surface.GetSettings().SetFillRule(shape.fillRule == SVGFillRule::EvenOdd ? 1 : 0);
        path.Clear();
        for (const SVGPath& sub : shape.paths)
        {
            const std::vector<float>& p = sub.points;
            path.NewSubPath();
            path.MoveTo(p[0], p[1]);
            // After the start point come groups of six numbers: two control points and an end
            // point. With 14 numbers, i takes the values 2 and 8, giving two curves; an incomplete
            // last group is left out.
            for (size_t i = 2; i + 5 < p.size(); i += 6)
                path.CurveTo(p[i], p[i + 1], p[i + 2], p[i + 3], p[i + 4], p[i + 5]);
            if (sub.closed)
                path.Close();
        }
        if (shape.fill.type != SVGPaintType::None)
        {
            // The fill comes first so that the stroke lies over it. Both use the one path built
            // above, and the pattern must outlive the call that paints with it.
            IDrawPattern* pattern = SelectPaint(surface, shape.fill, shape.opacity);
            surface.FillPath();
            delete pattern;
        }
        if (shape.stroke.type != SVGPaintType::None)
        {
            surface.GetSettings().SetLineWidth(shape.strokeWidth);
            IDrawPattern* pattern = SelectPaint(surface, shape.stroke, shape.opacity);
            surface.StrokePath();
            delete pattern;
        }
        path.Clear();
    }
}

IConstSVGImage* ParseSVGImage(const char* text, Core::CColor currentColor)
{
    if (!text)
        return nullptr;
    std::string error;
    auto image = ParseSVG(text, PackColor(currentColor.red, currentColor.green, currentColor.blue), 96.0f, &error);
    if (!image)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "SVG text refused: %s", error.c_str());
        return nullptr;
    }
    // Ownership passes to the caller as a raw pointer, as CSVGSourceGraphics relies on when it
    // hands the result to its inner graphics as owned.
    return new CNanoSVGImage(std::move(image));
}

IConstSVGImage* LoadSVGImageFile(const char* path)
{
    if (!path)
        return nullptr;
    FILE* file = System::OpenRegularFileStream(path, "SVG file");
    if (!file)
        return nullptr;
    std::string text;
    char buffer[65536];
    size_t n;
    bool tooLarge = false;
    while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
    {
        // Checked before appending, so the text cannot grow past the cap: a file of exactly
        // 16777216 bytes is accepted, one byte more is refused.
        if (text.size() + n > size_t(kMaxSVGFileBytes))
        {
            tooLarge = true;
            break;
        }
        text.append(buffer, n);
    }
    // fread returns 0 at the end of the file and on an error alike; ferror tells them apart and
    // must be asked before the stream is closed.
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (tooLarge || failed)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "SVG file \"%s\" %s", path,
                                     tooLarge ? "is too large" : "cannot be read");
        return nullptr;
    }
    std::string error;
    auto image = ParseSVG(text.data(), text.size(), PackColor(0, 0, 0), 96.0f, &error);
    if (!image)
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "SVG file \"%s\" refused: %s", path,
                                     error.c_str());
        return nullptr;
    }
    return new CNanoSVGImage(std::move(image));
}

} // namespace Velmo::Graphics
