#pragma once

#include "Platform/Win32/Win32.h"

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

// The GDI font of a description (a new handle the caller deletes), or null.
Win32::HFONT CreateFontFromDescription(const IFontDescription& description);
// Fills a description from a font handle.
void ReadFontDescription(Win32::HFONT font, IFontDescription& description);
// The em height in pixels of a font handle; a DC compatible with `reference` measures cell heights.
double GetFontCharacterHeight(Win32::HFONT font, Win32::HDC reference);
} // namespace Velmo::Graphics
