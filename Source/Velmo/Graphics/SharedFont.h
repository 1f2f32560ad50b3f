#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/Graphics/Font.h"
#include "Velmo/Graphics/FontDescription.h"

namespace Velmo::Graphics
{
class CFontManager;

// A font whose handle comes from the font manager, shared with every font of
// an equal description. GUI thread.
class CSharedFont : public virtual IFont
{
public:
    explicit CSharedFont(CFontManager* manager);
    CSharedFont(CFontManager* manager, const IFontDescription& description);
    CSharedFont(const CSharedFont& other);
    ~CSharedFont() override;
    CSharedFont& operator=(const CSharedFont&) = delete;

    virtual void Assign(const IFont& other);
    virtual void Assign(const IFontDescription& description);
    virtual void Assign(const CSharedFont& other);

    IFontDescription& GetDescription() override { return m_description; }
    const IFontDescription& GetDescription() const override { return m_description; }
    double GetCharacterHeight(Win32::HDC reference) const override;
    IFont* Clone() const override;
    Win32::HFONT GetHFONT() override;
    Win32::HFONT GetHFONT() const override;

    // The font of texts that name none, built once from the system's message font.
    static IFont& GetDefaultFont();
    static IFontDescription& GetDefaultFontDescription();

private:
    void SetDirty() { m_dirty = true; }
    void GiveBack() const;

    CFontDescription m_description;
    CFontManager* m_manager;
    mutable Win32::HFONT m_font = nullptr;
    mutable bool m_dirty = true;
    Core::TCommand<CSharedFont> m_changeListener;
    // The description the held handle was obtained for.
    mutable CFontDescription m_acquiredFor;
};
} // namespace Velmo::Graphics
