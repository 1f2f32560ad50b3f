#pragma once

#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/Color.h"
#include "Velmo/Graphics/2DGraphicsBase.h"
#include "Velmo/Graphics/SVGGraphics.h"

#include <string>

namespace Velmo::Graphics
{

// A graphics object made from SVG markup (the skin's inline SVG element): the
// element's attributes become the root's, its inner markup the body. The document
// is written and parsed again lazily after any change. GUI thread only.
class CSVGSourceGraphics : public C2DGraphicsBase
{
public:
    void SetSource(const char* body, const Containers::IConstNamedAttributes* rootAttributes);
    void SetBody(const char* body);
    const char* GetBody() const { return m_body.c_str(); }
    void SetScale(double scale);
    void SetHorizontalMargin(double margin);
    void SetVerticalMargin(double margin);
    void SetCurrentColor(Core::CColor colour);
    Core::CColor GetCurrentColor() const { return m_currentColor; }
    // Sizes itself to the document's own size times the scale, plus the margins.
    void FitToContent();

    void SetSize(const Core::C2DSize& size) override;
    void Draw(IDrawSurface& surface) override;
    // The point goes to the inner picture without the margins.
    bool HitTest(const Core::C2DPoint& point) const override;
    bool SetOpacity(double opacity) override;
    bool IsTransparent() const override;

    // The document text of the last regeneration (for inspection).
    const std::string& GetDocument() const { return m_document; }

private:
    void Changed();
    void RegenerateDocument(bool withSize) const;

    Containers::CNamedAttributes m_rootAttributes;
    std::string m_body;
    mutable CSVGGraphics m_inner;
    double m_scale = 1.0;
    double m_horizontalMargin = 0.0;
    double m_verticalMargin = 0.0;
    Core::CColor m_currentColor;
    mutable bool m_documentDirty = false;
    mutable std::string m_document;
};

} // namespace Velmo::Graphics
