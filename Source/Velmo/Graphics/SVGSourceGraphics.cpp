/*
 * Keeps inline SVG markup with its scale, margins and current colour, and shows it through an
 * inner CSVGGraphics placed inside the margins. The setters mark the document dirty and invalidate
 * the graphics; nothing is parsed at that point. Draw, HitTest, SetOpacity and IsTransparent first
 * call RegenerateDocument, which writes the text, parses it and gives the picture to the inner
 * graphics. It works in const methods because the document, its flag and the inner graphics are
 * mutable.
 */
#include "Velmo/Graphics/SVGSourceGraphics.h"

#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/DrawTransform.h"
#include "Velmo/Graphics/SVGSourceDocument.h"

#include <algorithm>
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

void CSVGSourceGraphics::Changed()
{
    m_documentDirty = true;
    Invalidate();
}

void CSVGSourceGraphics::SetSource(const char* body, const Containers::IConstNamedAttributes* rootAttributes)
{
    m_body = body ? body : "";
    m_rootAttributes.Clear();
    if (rootAttributes)
        m_rootAttributes.CopyFrom(*rootAttributes);
    Changed();
}

void CSVGSourceGraphics::SetBody(const char* body)
{
    m_body = body ? body : "";
    Changed();
}

void CSVGSourceGraphics::SetScale(double scale)
{
    // An unchanged value is ignored, which saves writing and parsing the document again.
    if (scale != m_scale)
    {
        m_scale = scale;
        Changed();
    }
}

void CSVGSourceGraphics::SetHorizontalMargin(double margin)
{
    if (margin != m_horizontalMargin)
    {
        m_horizontalMargin = margin;
        Changed();
    }
}

void CSVGSourceGraphics::SetVerticalMargin(double margin)
{
    if (margin != m_verticalMargin)
    {
        m_verticalMargin = margin;
        Changed();
    }
}

void CSVGSourceGraphics::SetCurrentColor(Core::CColor colour)
{
    if (!(colour == m_currentColor))
    {
        m_currentColor = colour;
        Changed();
    }
}

void CSVGSourceGraphics::RegenerateDocument(bool withSize) const
{
    if (!m_documentDirty)
        return;
    const Core::C2DSize size = GetSize();
    double content[2] = {0.0, 0.0};
    if (m_scale > 0.0)
    {
        // Turns the outer size into document units: width 220 with margins of 10 and scale 2 gives
        // (220 - 20) / 2 = 100. A scale of 0 or less skips the division and leaves the content
        // size at 0.
        content[0] = (size.width - 2.0 * m_horizontalMargin) / m_scale;
        content[1] = (size.height - 2.0 * m_verticalMargin) / m_scale;
    }
    m_document = WriteSVGSourceDocument(&m_rootAttributes, m_body.c_str(), withSize ? content : nullptr);
    // The 1 makes the inner graphics owner of the new picture. Markup that fails to parse gives
    // null, and then nothing is drawn.
    m_inner.SetImage(ParseSVGImage(m_document.c_str(), m_currentColor), 1);
    m_inner.MarkRasterDirty();
    m_inner.Invalidate();
    m_documentDirty = false;
}

void CSVGSourceGraphics::SetSize(const Core::C2DSize& size)
{
    if (size == GetSize())
        return;
    m_documentDirty = true;
    // The doubled margin is rounded once: 2.5 takes off 5 pixels, where rounding each side would
    // take off 6. Margins wider than the size give 0, not a negative size.
    m_inner.SetSize(Core::C2DSize(std::max(0, size.width - Round(2.0 * m_horizontalMargin)),
                                  std::max(0, size.height - Round(2.0 * m_verticalMargin))));
    C2DGraphicsBase::SetSize(size);
    Invalidate();
}

void CSVGSourceGraphics::FitToContent()
{
    RegenerateDocument(false);
    m_inner.UpdateSizeFromImage();
    const Core::C2DSize inner = m_inner.GetSize();
    // A document of 24 x 24 at scale 2 with margins of 4 becomes 48 + 8 = 56 pixels on each side.
    SetSize(Core::C2DSize(Round(inner.width * m_scale) + Round(2.0 * m_horizontalMargin),
                          Round(inner.height * m_scale) + Round(2.0 * m_verticalMargin)));
}

void CSVGSourceGraphics::Draw(IDrawSurface& surface)
{
    RegenerateDocument(true);
    surface.SaveState();
    surface.GetTransform().Translate(m_horizontalMargin, m_verticalMargin);
    m_inner.Draw(surface);
    surface.RestoreState();
}

bool CSVGSourceGraphics::HitTest(const Core::C2DPoint& point) const
{
    RegenerateDocument(true);
    // Hit tests work on whole pixels, so the margins are rounded here, while Draw moves by their
    // exact values.
    return m_inner.HitTest(
        Core::C2DPoint(point.x - Round(m_horizontalMargin), point.y - Round(m_verticalMargin)));
}

bool CSVGSourceGraphics::SetOpacity(double opacity)
{
    RegenerateDocument(true);
    return m_inner.SetOpacity(opacity);
}

bool CSVGSourceGraphics::IsTransparent() const
{
    // The answer covers the inner picture alone; the margins around it are not considered.
    RegenerateDocument(true);
    return m_inner.IsTransparent();
}

} // namespace Velmo::Graphics
