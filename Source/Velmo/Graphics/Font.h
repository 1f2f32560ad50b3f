#pragma once

#include "Platform/Win32/Win32.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Graphics/FontDescription.h"

namespace Velmo::Graphics
{
class IFontDescription;

// A font description paired with the GDI font built from it, rebuilt after
// the description changes. GUI thread.
class IFont
{
public:
    // Changing the description changes the font.
    virtual IFontDescription& GetDescription() = 0;
    virtual const IFontDescription& GetDescription() const = 0;
    // The em height in pixels of the current handle (0 without one).
    virtual double GetCharacterHeight(Win32::HDC reference) const = 0;
    // A new font of the same class; the caller owns it.
    virtual IFont* Clone() const = 0;
    // The current handle, built first when the description changed; null when it cannot be made.
    virtual Win32::HFONT GetHFONT() = 0;
    virtual Win32::HFONT GetHFONT() const = 0;
    virtual ~IFont() = default;
};

// A font that owns its GDI handle.
class CFont : public virtual IFont
{
public:
    // No handle until first asked for.
    explicit CFont(const IFontDescription& description);
    CFont(const CFont& other);
    // Takes the handle over and reads the description from it.
    explicit CFont(Win32::HFONT font);
    ~CFont() override;
    CFont& operator=(const CFont&) = delete;

    virtual void Assign(const CFont& other);
    virtual void Assign(const IFont& other);
    // Deletes the current handle and takes `font` over (null resets the description to defaults).
    virtual void Attach(Win32::HFONT font);
    // Hands the (built) handle to the caller; the font then has none until its description changes.
    virtual Win32::HFONT Detach();

    IFontDescription& GetDescription() override { return m_description; }
    const IFontDescription& GetDescription() const override { return m_description; }
    double GetCharacterHeight(Win32::HDC reference) const override;
    IFont* Clone() const override;
    Win32::HFONT GetHFONT() override;
    Win32::HFONT GetHFONT() const override;

private:
    void SetDirty() { m_dirty = true; }

    mutable Win32::HFONT m_font = nullptr;
    mutable bool m_dirty = true;
    Core::TCommand<CFont> m_changeListener;
    CFontDescription m_description;
};

// The GDI font of a description (a new handle the caller deletes), or null.
Win32::HFONT CreateFontFromDescription(const IFontDescription& description);
// Fills a description from a font handle.
void ReadFontDescription(Win32::HFONT font, IFontDescription& description);
// The em height in pixels of a font handle; a DC compatible with `reference` measures cell heights.
double GetFontCharacterHeight(Win32::HFONT font, Win32::HDC reference);
} // namespace Velmo::Graphics
