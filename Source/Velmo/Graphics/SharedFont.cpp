/*
 * Supplies a GDI font handle on demand for a description that may change at any time. A change of
 * the description only marks the font dirty through the listener; the next GetHFONT gives the old
 * handle back to the manager and acquires one that fits. The default font is built once for the
 * process and is the one that others clone.
 */
#include "Velmo/Graphics/SharedFont.h"

#include "Velmo/Graphics/FontManager.h"

#include <cstring>
#include <mutex>

namespace Velmo::Graphics
{
namespace
{
// The system's message font: the sans-serif face of the desktop at its
// 96-DPI size.
Win32::HFONT CreateSystemMessageFont()
{
    Win32::LOGFONTW logFont{};
    Win32::GetObjectW(Win32::GetStockObject(Win32::DEFAULT_GUI_FONT), sizeof logFont, &logFont);
    return Win32::CreateFontIndirectW(&logFont);
}
} // namespace

CSharedFont::CSharedFont(CFontManager* manager) : m_manager(manager), m_changeListener(this, &CSharedFont::SetDirty)
{
    m_description.GetChangeEvent().AddListener(m_changeListener);
}

CSharedFont::CSharedFont(CFontManager* manager, const IFontDescription& description)
    : m_description(description), m_manager(manager), m_changeListener(this, &CSharedFont::SetDirty)
{
    m_description.GetChangeEvent().AddListener(m_changeListener);
}

// Copies the description but no handle: the copy starts dirty and acquires a share of its own when
// first asked.
CSharedFont::CSharedFont(const CSharedFont& other) : CSharedFont(other.m_manager, other.m_description) {}

CSharedFont::~CSharedFont()
{
    GiveBack();
    m_description.GetChangeEvent().RemoveListener(m_changeListener);
}

void CSharedFont::GiveBack() const
{
    // Released under the description it was acquired for, because m_description may have changed
    // since and would name another entry of the manager.
    if (m_font && m_manager)
        m_manager->ReleaseFont(m_acquiredFor);
    m_font = nullptr;
}

void CSharedFont::Assign(const IFont& other)
{
    m_description.Assign(other.GetDescription());
}

void CSharedFont::Assign(const IFontDescription& description)
{
    m_description.Assign(description);
}

void CSharedFont::Assign(const CSharedFont& other)
{
    m_description.Assign(static_cast<const IFontDescription&>(other.m_description));
}

double CSharedFont::GetCharacterHeight(Win32::HDC reference) const
{
    return GetFontCharacterHeight(GetHFONT(), reference);
}

IFont* CSharedFont::Clone() const
{
    return new CSharedFont(*this);
}

Win32::HFONT CSharedFont::GetHFONT()
{
    return static_cast<const CSharedFont*>(this)->GetHFONT();
}

Win32::HFONT CSharedFont::GetHFONT() const
{
    if (!m_dirty)
        return m_font;
    GiveBack();
    if (m_manager)
    {
        // Recorded together with the acquisition, after GiveBack has used the previous value.
        // Without a manager the handle stays null, and the font still counts as up to date.
        m_acquiredFor.Assign(static_cast<const IFontDescription&>(m_description));
        m_font = m_manager->AcquireFont(m_description);
    }
    m_dirty = false;
    return m_font;
}

IFont& CSharedFont::GetDefaultFont()
{
    // Held by pointer and never deleted, so the font outlives other static objects that may use it
    // while the process ends.
    static CSharedFont* font = [] {
        CFont system(CreateSystemMessageFont());
        return new CSharedFont(CFontManager::GetInstance(), system.GetDescription());
    }();
    // The manager's entry keeps one share for the life of the process.
    static std::once_flag acquired;
    std::call_once(acquired, [] { font->GetHFONT(); });
    return *font;
}

IFontDescription& CSharedFont::GetDefaultFontDescription()
{
    return GetDefaultFont().GetDescription();
}
} // namespace Velmo::Graphics
