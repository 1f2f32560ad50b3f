#pragma once

#include "Velmo/Core/Color.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/Value.h"
#include "Velmo/Graphics/2DGraphicsBase.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/Rectangle.h"
#include "Velmo/Graphics/TextFormat.h"

#include <string>

namespace Velmo::Graphics
{

class IFont;

// Shows one line of text from a text source (UTF-8; null reads as empty): font,
// colours, alignment and rotation, case change, shortening when too wide (cut,
// ellipsis, abbreviation, always by whole characters) and optional sizing to the
// text. The source must outlive the drawer. GUI thread only. Not copyable.
class CTextDrawer : public C2DGraphicsBase
{
public:
    enum EFitMode
    {
        kFitNone = 0,
        kFitTruncate = 1,
        kFitEllipsis = 2,
        kFitAbbreviate = 3,
    };
    enum ETextTransform
    {
        kTransformNone = 0,
        kTransformLower = 1,
        kTransformUpper = 2,
    };

    CTextDrawer(Core::TIConstValue<const char*>* source, bool fitToText);
    ~CTextDrawer() override;

    void Draw(IDrawSurface& surface) override;
    bool HitTest(const Core::C2DPoint& point) const override { return true; }
    // Applied here only with a transparent background; otherwise the caller applies it.
    bool SetOpacity(double opacity) override;
    bool IsTransparent() const override { return m_transparentBackground; }
    void SetScaleFactor(double factor) override;

    void SetAutoSize(bool fitWidth, bool fitHeight);
    void SetAutoSizeBoth(bool fit);
    void SetTextColor(const Core::CColor& colour);
    Core::CColor GetTextColor() const { return m_textColour; }
    void SetBackgroundColor(const Core::CColor& colour);
    Core::CColor GetBackgroundColor() const { return m_backgroundColour; }
    void SetTransparentBackground(bool transparent);
    void SetFitMode(int mode);
    void SetTextTransform(int transform);
    // Keeps a clone of the font.
    void SetFont(const IFont& font);
    // The font in use; never null.
    const IFont& GetFont() const { return *m_font; }
    void SetTextFormat(const TextFormat& format);
    TextFormat GetTextFormat() const { return m_format; }
    void OnTextChanged();
    void FitSize();
    // The measured text plus a 3-pixel margin, turned by the format's angle.
    Core::C2DSize GetTextBoxSize();

    // Text extents in the font at scale; on the shared measuring surface when
    // surface is null (under its lock). All zero when no surface can be made.
    static Geometry::Rectangle<double> MeasureText(const char* utf8, const IFont* font, IDrawSurface* surface,
                                                   double scale);
    static Core::C2DSize GetRotatedTextBoxSize(const Geometry::Rectangle<double>& extents, const TextFormat& format);

private:
    std::string SourceText() const;
    std::string ShownText() const;

    Core::TIConstValue<const char*>* m_source;
    IFont* m_font;
    TextFormat m_format;
    Core::CColor m_textColour;
    Core::CColor m_backgroundColour;
    bool m_transparentBackground = false;
    bool m_fitWidth;
    bool m_fitHeight;
    int m_fitMode = kFitNone;
    int m_textTransform = kTransformNone;
    Core::TCommand<CTextDrawer> m_textListener;
    double m_opacity = 1.0;
    double m_scaleFactor = 1.0;
    Geometry::Rectangle<double> m_extents{};
    bool m_needsMeasuring = true;
};

// The byte length of text without its last UTF-8 character (a stray continuation
// byte counts as one character).
size_t DropLastUtf8Character(const std::string& text);

} // namespace Velmo::Graphics
