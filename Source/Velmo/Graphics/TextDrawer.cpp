/*
 * Measures and draws a text read from an observable source, with optional case change, shortening
 * and rotation. Changes that affect the measure set m_needsMeasuring, and the next GetTextBoxSize
 * or Draw that needs the extents measures again and keeps them. FitSize turns those extents into
 * the drawer's size for the sides that follow the text. Draw works on copies of the text, so
 * shortening never alters the source, and hands the kept extents on only when the source text is
 * drawn unchanged.
 */
#include "Velmo/Graphics/TextDrawer.h"

#include "Velmo/Core/DynamicVector.h"
#include "Velmo/CoreUtilities/AbbreviateName.h"
#include "Velmo/Graphics/DrawFont.h"
#include "Velmo/Graphics/DrawTransform.h"
#include "Velmo/Graphics/BitmapTransforms.h"
#include "Velmo/Graphics/DrawingHelpers.h"
#include "Velmo/Graphics/SharedBitmap.h"
#include "Velmo/Graphics/SharedFont.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/Utf16Converter.h"

#include <cmath>
#include <memory>

namespace Velmo::Graphics
{

namespace
{

int RoundHalfAway(double value)
{
    return int(std::lround(value));
}

// The bytes of text that end with a whole UTF-8 character.
size_t CompleteUtf8Length(const std::string& text)
{
    // Steps back over up to three continuation bytes to the lead byte, then compares the bytes it
    // calls for with those present. For "a" followed by E2 82, the lead E2 needs 3 bytes and has
    // 2, so the result is 1 and only "a" stays; with the third byte present the whole length is
    // returned.
    size_t end = text.size();
    size_t start = end;
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80 && end - start < 3)
        --start;
    if (start == 0)
        return end;
    const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
    const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    const size_t have = end - start + 1;
    return lead >= 0xC0 && have < need ? start - 1 : end;
}

// Shared 2 x 2 surface for measuring without a surface of one's own.
class CMeasuringSurface
{
public:
    static CMeasuringSurface& Get()
    {
        static CMeasuringSurface instance;
        return instance;
    }

    // To be held from the call of Surface until the measuring is done, since the surface and its
    // state are shared by all callers.
    System::CCriticalSection lock;

    // Made again when it can no longer reach its device context.
    IDrawSurface* Surface()
    {
        if (m_surface && !m_surface->GetInterface(DeviceContextInterfaceId))
            m_surface.reset();
        if (!m_surface)
            m_surface.reset(m_bitmap.CreateDrawSurface());
        return m_surface.get();
    }

private:
    CMeasuringSurface() : m_bitmap(Core::C2DSize(2, 2), 32) {}

    // Declared before the surface so that it is destroyed after it: the surface draws on this
    // bitmap.
    CDIBBitmap m_bitmap;
    std::unique_ptr<IDrawSurface> m_surface;
};

} // namespace

// Returns the length to keep, not the shortened text. For "a" followed by C3 A9 it steps back from
// A9 to the lead C3 and returns 1. For "a" followed by a stray 80 it lands on "a", which is no
// lead byte, and returns 1 as well, so just the stray byte goes.
size_t DropLastUtf8Character(const std::string& text)
{
    if (text.empty())
        return 0;
    const size_t last = text.size() - 1;
    size_t start = last;
    // Back over at most three continuation bytes to the lead byte.
    for (int i = 0; i < 3 && start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80; ++i)
        --start;
    const unsigned char lead = static_cast<unsigned char>(text[start]);
    if (lead >= 0xC0)
        return start; // a whole or cut multi-byte character
    if (lead < 0x80 && start == last)
        return start; // plain ASCII
    return last;      // a stray continuation byte goes alone
}

// Clones the default font so that the drawer owns one it can delete. The source is not owned, may
// be null, and must outlive the drawer, because the destructor removes the listener from it.
CTextDrawer::CTextDrawer(Core::TIConstValue<const char*>* source, bool fitToText)
    : m_source(source), m_font(CSharedFont::GetDefaultFont().Clone()), m_fitWidth(fitToText),
      m_fitHeight(fitToText), m_textListener(this, &CTextDrawer::OnTextChanged)
{
    if (m_source)
        m_source->GetValueChangedEvent().AddListener(m_textListener);
    FitSize();
}

CTextDrawer::~CTextDrawer()
{
    if (m_source)
        m_source->GetValueChangedEvent().RemoveListener(m_textListener);
    delete m_font;
}

std::string CTextDrawer::SourceText() const
{
    // A missing source and a null value both read as empty text.
    const char* text = m_source ? m_source->GetValue() : nullptr;
    return text ? text : "";
}

std::string CTextDrawer::ShownText() const
{
    std::string text = SourceText();
    if (m_textTransform == kTransformLower || m_textTransform == kTransformUpper)
    {
        System::CUtf16Converter converter;
        const char* changed =
            m_textTransform == kTransformLower ? ToLowerUTF8(text.c_str(), converter) : ToUpperUTF8(text.c_str(), converter);
        text = changed ? changed : "";
    }
    return text;
}

bool CTextDrawer::SetOpacity(double opacity)
{
    // Opacity is accepted only with a transparent background. Otherwise it is put back to 1, and
    // false tells the caller that it was not applied.
    if (m_transparentBackground)
    {
        m_opacity = opacity;
        return true;
    }
    m_opacity = 1.0;
    return false;
}

void CTextDrawer::SetScaleFactor(double factor)
{
    if (factor == m_scaleFactor)
        return;
    m_scaleFactor = factor;
    // Set before FitSize, which would otherwise reuse the extents of the old scale.
    m_needsMeasuring = true;
    FitSize();
}

void CTextDrawer::SetAutoSize(bool fitWidth, bool fitHeight)
{
    if (fitWidth == m_fitWidth && fitHeight == m_fitHeight)
        return;
    m_fitWidth = fitWidth;
    m_fitHeight = fitHeight;
    FitSize();
}

void CTextDrawer::SetAutoSizeBoth(bool fit)
{
    SetAutoSize(fit, fit);
}

void CTextDrawer::SetTextColor(const Core::CColor& colour)
{
    if (colour == m_textColour)
        return;
    m_textColour = colour;
    Invalidate();
}

void CTextDrawer::SetBackgroundColor(const Core::CColor& colour)
{
    if (colour == m_backgroundColour)
        return;
    m_backgroundColour = colour;
    Invalidate();
}

void CTextDrawer::SetTransparentBackground(bool transparent)
{
    if (transparent == m_transparentBackground)
        return;
    m_transparentBackground = transparent;
    Invalidate();
}

void CTextDrawer::SetFitMode(int mode)
{
    if (mode == m_fitMode)
        return;
    m_fitMode = mode;
    Invalidate();
}

void CTextDrawer::SetTextTransform(int transform)
{
    if (transform == m_textTransform)
        return;
    m_textTransform = transform;
    m_needsMeasuring = true;
    Invalidate();
}

void CTextDrawer::SetFont(const IFont& font)
{
    // Cloned before the old font is deleted, because the argument may be the drawer's own font.
    IFont* clone = font.Clone();
    delete m_font;
    m_font = clone;
    m_needsMeasuring = true;
    Invalidate();
    FitSize();
}

void CTextDrawer::SetTextFormat(const TextFormat& format)
{
    // The kept extents stay valid, since the format enters only when GetRotatedTextBoxSize turns
    // them into a box.
    m_format = format;
    Invalidate();
    FitSize();
}

void CTextDrawer::OnTextChanged()
{
    m_needsMeasuring = true;
    Invalidate();
    FitSize();
}

void CTextDrawer::FitSize()
{
    if (!m_fitWidth && !m_fitHeight)
        return;
    // A side that does not follow the text keeps its current length: with only the height fitted,
    // a measured 80 x 20 and a current 50 x 10 give 50 x 20.
    Core::C2DSize size = GetTextBoxSize();
    const Core::C2DSize current = GetSize();
    if (!m_fitWidth)
        size.width = current.width;
    if (!m_fitHeight)
        size.height = current.height;
    SetSize(size);
}

Core::C2DSize CTextDrawer::GetTextBoxSize()
{
    if (m_needsMeasuring)
    {
        m_needsMeasuring = false;
        m_extents = MeasureText(ShownText().c_str(), m_font, nullptr, m_scaleFactor);
    }
    return GetRotatedTextBoxSize(m_extents, m_format);
}

namespace
{

Geometry::Rectangle<double> MeasureOn(IDrawSurface& surface, const char* utf8, const IFont* font, double scale)
{
    // Saved and restored around the measuring, so that neither the scale nor the font stays behind
    // on a surface the caller goes on using. A null font measures with the one already set.
    surface.SaveState();
    surface.GetTransform().Scale(scale, scale);
    if (font)
        surface.GetFont().SetFont(font);
    const Geometry::Rectangle<double> extents = surface.GetFont().GetTextExtents(utf8 ? utf8 : "", kTextAsTypographicLine);
    surface.RestoreState();
    return extents;
}

} // namespace

Geometry::Rectangle<double> CTextDrawer::MeasureText(const char* utf8, const IFont* font, IDrawSurface* surface,
                                                     double scale)
{
    if (surface)
        return MeasureOn(*surface, utf8, font, scale);
    // Without a surface from the caller the shared one serves, under its lock. If it cannot be
    // made, the extents are zero.
    CMeasuringSurface& shared = CMeasuringSurface::Get();
    Core::CLockScope locked(shared.lock);
    IDrawSurface* measuring = shared.Surface();
    return measuring ? MeasureOn(*measuring, utf8, font, scale) : Geometry::Rectangle<double>{};
}

Core::C2DSize CTextDrawer::GetRotatedTextBoxSize(const Geometry::Rectangle<double>& extents,
                                                 const TextFormat& format)
{
    // Adds 3 units to each extent, then takes the box around the turned rectangle. Extents of 97 x
    // 17 give 100 x 20 unrotated, 20 x 100 at 90 degrees and 85 x 85 at 45 degrees. The absolute
    // values of sine and cosine make turns in either direction give the same box.
    const int w = RoundHalfAway(extents.width + 3.0), h = RoundHalfAway(extents.height + 3.0);
    if (format.angle == 0.0)
        return Core::C2DSize(w, h);
    const float a = float(format.angle * M_PI / 180.0);
    const float c = std::fabs(std::cos(a)), s = std::fabs(std::sin(a));
    return Core::C2DSize(int(c * w + s * h + 0.5f), int(c * h + s * w + 0.5f));
}

void CTextDrawer::Draw(IDrawSurface& surface)
{
    surface.SaveState();
    if (!m_transparentBackground)
    {
        SetSourceColor(surface, m_backgroundColour, m_opacity);
        surface.Paint();
    }
    SetSourceColor(surface, m_textColour, m_opacity);
    surface.GetFont().SetFont(m_font);

    // Kept beside the shown text to tell at the end whether the case change or the shortening
    // altered anything.
    const std::string source = SourceText();
    std::string text = ShownText();
    if (m_fitMode != kFitNone)
    {
        IDrawFont& font = surface.GetFont();
        auto width = [&](const std::string& t) {
            double w = 0.0, h = 0.0;
            font.GetTextSize(t.c_str(), kTextAsTypographicLine, w, h);
            return w;
        };
        const int available = GetSize().width;
        // The full text is rounded up, so 50.2 counts as 51 and does not fit into 50. Shortened
        // candidates are rounded to the nearest unit, so there 50.2 counts as 50 and fits.
        int needed = int(std::ceil(width(text)));
        std::string candidate = text;
        // Shortened by whole characters, so cairo never sees a cut sequence.
        while (available < needed && !candidate.empty())
        {
            if (m_fitMode == kFitTruncate)
            {
                candidate.resize(DropLastUtf8Character(candidate));
                needed = int(width(candidate) + 0.5);
            }
            else if (m_fitMode == kFitEllipsis)
            {
                candidate.resize(DropLastUtf8Character(candidate));
                // The dots count towards the width but are not part of the candidate, so the next
                // pass removes a character of the text and not a dot. When no character fits, the
                // dots alone are drawn.
                needed = int(width(candidate + "...") + 0.5);
            }
            else if (m_fitMode == kFitAbbreviate)
            {
                Core::TNCDynamicVector<char, Core::CExpGrowthStrategy> shorter;
                // Starts from the full text each time, with a limit one byte below the current
                // candidate.
                CoreUtilities::AbbreviateName(shorter, text.c_str(), int(candidate.size()) - 1, true);
                std::string next = shorter.GetCString();
                // The limit counts bytes and may fall inside a character, so an incomplete last
                // one is removed.
                next.resize(CompleteUtf8Length(next));
                // Ensures progress: if the abbreviation came out no shorter than the candidate, it
                // is cut to the candidate's length less its last character. Each pass thus yields
                // fewer bytes, and the loop ends at the latest with an empty text.
                if (next.size() >= candidate.size())
                    next.resize(DropLastUtf8Character(candidate));
                candidate = next;
                needed = int(width(candidate) + 0.5);
            }
            else
                break;
        }
        if (candidate != text)
        {
            text = candidate;
            if (m_fitMode == kFitEllipsis)
                text += "...";
        }
    }

    // Stays null for a changed or shortened text, whose extents are not the kept ones.
    const Geometry::Rectangle<double>* extents = nullptr;
    if (text == source)
    {
        // Measured on the surface being drawn to, and kept for later calls until something marks
        // the text for measuring again.
        if (m_needsMeasuring)
        {
            m_needsMeasuring = false;
            m_extents = MeasureText(source.c_str(), m_font, &surface, 1.0);
        }
        extents = &m_extents;
    }
    const Core::C2DSize size = GetSize();
    DrawText(surface, text.c_str(), Core::C2DRectangle(0, 0, size.width, size.height), m_format, extents);
    surface.RestoreState();
}

} // namespace Velmo::Graphics
