/*
 * Converts between font descriptions and GDI fonts, and keeps a description together with the
 * HFONT made from it. In CFont the description leads: its change event is wired to SetDirty, and
 * GetHFONT replaces the handle when it finds the dirty flag set, so several edits cost one new
 * font. CFont owns its handle and deletes it on replacement and destruction; Attach takes
 * ownership over and Detach gives it away.
 */
#include "Velmo/Graphics/Font.h"

#include "Velmo/CoreUtilities/StringFunctions.h"
#include "Velmo/System/Utf16Converter.h"

#include <cstring>

namespace Velmo::Graphics
{
namespace
{
Win32::BYTE QualityToGdi(int quality)
{
    switch (quality)
    {
    case kFontQualityAntialiased:
        return Win32::ANTIALIASED_QUALITY;
    case kFontQualityClearType:
        return Win32::CLEARTYPE_QUALITY;
    case kFontQualityNotAntialiased:
        return Win32::NONANTIALIASED_QUALITY;
    default:
        return Win32::DEFAULT_QUALITY;
    }
}

// GDI qualities without a counterpart here, such as draft and proof, become the default, so they
// are lost when a font is read and created again.
int QualityFromGdi(Win32::BYTE quality)
{
    switch (quality)
    {
    case Win32::ANTIALIASED_QUALITY:
        return kFontQualityAntialiased;
    case Win32::CLEARTYPE_QUALITY:
        return kFontQualityClearType;
    case Win32::NONANTIALIASED_QUALITY:
        return kFontQualityNotAntialiased;
    default:
        return kFontQualityDefault;
    }
}
} // namespace

Win32::HFONT CreateFontFromDescription(const IFontDescription& description)
{
    Win32::LOGFONTW logFont{};
    // The whole characters of the UTF-8 name that fit 31 bytes; they never take more
    // UTF-16 units than bytes.
    char name[Win32::LF_FACESIZE] = {};
    CoreUtilities::CopyWholeCharacters(description.GetFaceName(), name, Win32::LF_FACESIZE);
    System::CUtf16Converter converter;
    if (const char16_t* wide = converter.ToUtf16(name))
        for (int i = 0; i < Win32::LF_FACESIZE - 1 && wide[i]; ++i)
            logFont.lfFaceName[i] = wide[i];
    // GDI takes a negative lfHeight as character height and a positive one as cell height, so 16
    // in character mode is passed as -16.
    logFont.lfHeight = description.GetHeightMode() == kFontHeightCharacter ? -description.GetHeight()
                                                                           : description.GetHeight();
    logFont.lfQuality = QualityToGdi(description.GetQuality());
    logFont.lfWeight = description.GetWeight();
    logFont.lfItalic = description.IsItalic();
    logFont.lfUnderline = description.IsUnderline();
    logFont.lfStrikeOut = description.IsStrikeOut();
    return Win32::CreateFontIndirectW(&logFont);
}

void ReadFontDescription(Win32::HFONT font, IFontDescription& description)
{
    Win32::LOGFONTW logFont{};
    // A null handle, or an object that does not yield a full LOGFONTW, leaves the description as
    // it was.
    if (!font || Win32::GetObjectW(font, sizeof logFont, &logFont) != int(sizeof logFont))
        return;
    logFont.lfFaceName[Win32::LF_FACESIZE - 1] = 0;
    System::CUtf16Converter converter;
    const char* name = converter.ToUtf8(logFont.lfFaceName);
    description.SetFaceName(name ? name : "");
    const int height = logFont.lfHeight < 0 ? -logFont.lfHeight : logFont.lfHeight;
    // Height 0, GDI's default size, is recorded as a character height.
    description.SetHeight(height, logFont.lfHeight <= 0 ? kFontHeightCharacter : kFontHeightCell);
    description.SetQuality(QualityFromGdi(logFont.lfQuality));
    description.SetWeight(logFont.lfWeight);
    description.SetItalic(logFont.lfItalic == 1);
    description.SetUnderline(logFont.lfUnderline == 1);
    description.SetStrikeOut(logFont.lfStrikeOut == 1);
}

double GetFontCharacterHeight(Win32::HFONT font, Win32::HDC reference)
{
    Win32::LOGFONTW logFont{};
    if (!font || Win32::GetObjectW(font, sizeof logFont, &logFont) != int(sizeof logFont))
        return 0.0;
    if (logFont.lfHeight < 0)
        return -double(logFont.lfHeight);
    // A cell height, or 0 (the system's default size, which text drawn at size 0
    // would not show): measured through a DC.
    Win32::HDC dc = Win32::CreateCompatibleDC(reference);
    if (!dc)
        return double(logFont.lfHeight);
    Win32::HGDIOBJ old = Win32::SelectObject(dc, font);
    Win32::TEXTMETRICW metrics{};
    const bool measured = Win32::GetTextMetricsW(dc, &metrics);
    // The font must leave the DC before its owner can delete it.
    if (old)
        Win32::SelectObject(dc, old);
    Win32::DeleteDC(dc);
    if (!measured)
        return double(logFont.lfHeight);
    const Win32::LONG cell = logFont.lfHeight > 0 ? logFont.lfHeight : metrics.tmHeight;
    // Character height is cell height without the internal leading: a cell of 20 with a leading of
    // 4 gives 16.
    return double(cell - metrics.tmInternalLeading);
}

CFont::CFont(const IFontDescription& description) : m_changeListener(this, &CFont::SetDirty), m_description(description)
{
    m_description.GetChangeEvent().AddListener(m_changeListener);
}

// Copies the description and not the handle, so two objects never delete the same HFONT.
CFont::CFont(const CFont& other) : CFont(static_cast<const IFontDescription&>(other.m_description)) {}

CFont::CFont(Win32::HFONT font) : m_changeListener(this, &CFont::SetDirty)
{
    Attach(font);
    m_description.GetChangeEvent().AddListener(m_changeListener);
}

CFont::~CFont()
{
    if (m_font)
        Win32::DeleteObject(m_font);
    m_description.GetChangeEvent().RemoveListener(m_changeListener);
}

void CFont::Assign(const CFont& other)
{
    m_description.Assign(static_cast<const IFontDescription&>(other.m_description));
}

void CFont::Assign(const IFont& other)
{
    m_description.Assign(other.GetDescription());
}

void CFont::Attach(Win32::HFONT font)
{
    // Attaching the handle already held must not delete it; its description is just read again.
    if (m_font && m_font != font)
        Win32::DeleteObject(m_font);
    m_font = font;
    if (font)
        ReadFontDescription(font, m_description);
    else
        m_description.ResetToDefaults();
    // Comes last because filling in the description can raise the change event, which would mark
    // the attached handle as outdated. After Attach(nullptr), GetHFONT returns null until the
    // description changes.
    m_dirty = false;
}

Win32::HFONT CFont::Detach()
{
    // Goes through GetHFONT so that pending edits are in the font handed over. The caller must
    // delete it, and this object has no handle until its description changes again.
    Win32::HFONT font = GetHFONT();
    m_font = nullptr;
    m_dirty = false;
    return font;
}

double CFont::GetCharacterHeight(Win32::HDC reference) const
{
    return GetFontCharacterHeight(GetHFONT(), reference);
}

IFont* CFont::Clone() const
{
    return new CFont(*this);
}

Win32::HFONT CFont::GetHFONT()
{
    // The cast selects the const overload; without it this method would call itself.
    return static_cast<const CFont*>(this)->GetHFONT();
}

Win32::HFONT CFont::GetHFONT() const
{
    if (m_dirty)
    {
        // A handle fetched before an edit becomes invalid here, so callers should ask again rather
        // than store it.
        if (m_font)
            Win32::DeleteObject(m_font);
        m_font = CreateFontFromDescription(m_description);
        // Cleared even if creation failed: null is then returned, with no new attempt until the
        // next change.
        m_dirty = false;
    }
    return m_font;
}
} // namespace Velmo::Graphics
