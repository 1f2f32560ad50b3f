/*
 * Holds the look of a font as plain fields and tells listeners when it changes. The setters
 * compare first and write only a differing value, then notify m_changeEvent, so a listener such as
 * a font can rebuild exactly when needed. Both Assign overloads, the assignment operator and the
 * reset end in one field-by-field copy that notifies once for the whole set. Equality and hash
 * agree with each other, which lets a description serve as a key in a hash map.
 */
#include "Velmo/Graphics/FontDescription.h"

#include <cstring>

namespace Velmo::Graphics
{
CFontDescription::CFontDescription() = default;

CFontDescription::CFontDescription(const CFontDescription& other)
    : m_faceName(other.m_faceName), m_height(other.m_height), m_quality(other.m_quality), m_weight(other.m_weight),
      m_italic(other.m_italic), m_underline(other.m_underline), m_strikeOut(other.m_strikeOut),
      m_heightMode(other.m_heightMode)
{
}

// Starts from the member defaults, so when `other` equals them Assign returns early and the fields
// are already right.
CFontDescription::CFontDescription(const IFontDescription& other)
{
    Assign(other);
}

// Goes through Assign, which leaves m_changeEvent out: the listeners of this object stay attached
// and hear about the new values.
CFontDescription& CFontDescription::operator=(const CFontDescription& other)
{
    Assign(other);
    return *this;
}

void CFontDescription::Assign(const CFontDescription& other)
{
    Assign(static_cast<const IFontDescription&>(other));
}

void CFontDescription::Assign(const IFontDescription& other)
{
    if (&other == this || FontDescriptionEquals(*this, other))
        return;
    const char* name = other.GetFaceName();
    m_faceName = name ? name : "";
    m_height = other.GetHeight();
    m_heightMode = other.GetHeightMode();
    m_quality = other.GetQuality();
    m_weight = other.GetWeight();
    m_italic = other.IsItalic();
    m_underline = other.IsUnderline();
    m_strikeOut = other.IsStrikeOut();
    // Comes after the last field, so a listener that reads the description back sees the complete
    // new state, never a mix of old and new.
    m_changeEvent.Notify();
}

// Compares against a fresh description (empty face name, height 0, weight 400), so resetting one
// that is already at its defaults notifies nobody.
void CFontDescription::ResetToDefaults()
{
    Assign(CFontDescription());
}

void CFontDescription::SetFaceName(const char* name)
{
    const char* text = name ? name : "";
    if (m_faceName == text)
        return;
    m_faceName = text;
    m_changeEvent.Notify();
}

const char* CFontDescription::GetFaceName() const
{
    return m_faceName.c_str();
}

void CFontDescription::SetHeight(int height, int mode)
{
    // Height and mode are tested as a pair: 12 as cell height and 12 as character height are
    // different fonts, so a change of mode alone must notify too.
    if (height == m_height && mode == m_heightMode)
        return;
    m_height = height;
    m_heightMode = mode;
    m_changeEvent.Notify();
}

int CFontDescription::GetHeight() const
{
    return m_height;
}

int CFontDescription::GetHeightMode() const
{
    return m_heightMode;
}

namespace
{
// Writes and notifies only on a difference. Setting weight 700 on a default description (400)
// notifies; setting 700 again does not.
template <class T>
bool Change(T& field, T value, Core::CEventProvider& event)
{
    if (field == value)
        return false;
    field = value;
    event.Notify();
    return true;
}
} // namespace

void CFontDescription::SetQuality(int quality)
{
    Change<int32_t>(m_quality, quality, m_changeEvent);
}

int CFontDescription::GetQuality() const
{
    return m_quality;
}

void CFontDescription::SetWeight(int weight)
{
    Change<int32_t>(m_weight, weight, m_changeEvent);
}

int CFontDescription::GetWeight() const
{
    return m_weight;
}

void CFontDescription::SetItalic(bool italic)
{
    Change(m_italic, italic, m_changeEvent);
}

bool CFontDescription::IsItalic() const
{
    return m_italic;
}

void CFontDescription::SetUnderline(bool underline)
{
    Change(m_underline, underline, m_changeEvent);
}

bool CFontDescription::IsUnderline() const
{
    return m_underline;
}

void CFontDescription::SetStrikeOut(bool strikeOut)
{
    Change(m_strikeOut, strikeOut, m_changeEvent);
}

bool CFontDescription::IsStrikeOut() const
{
    return m_strikeOut;
}

bool FontDescriptionEquals(const IFontDescription& a, const IFontDescription& b)
{
    // A null name counts as empty, as in Assign, so a copy always compares equal to its source.
    const char* nameA = a.GetFaceName();
    const char* nameB = b.GetFaceName();
    return std::strcmp(nameA ? nameA : "", nameB ? nameB : "") == 0 && a.GetHeight() == b.GetHeight() &&
           a.GetHeightMode() == b.GetHeightMode() && a.GetWeight() == b.GetWeight() &&
           a.GetQuality() == b.GetQuality() && a.IsStrikeOut() == b.IsStrikeOut() &&
           a.IsUnderline() == b.IsUnderline() && a.IsItalic() == b.IsItalic();
}

// Hashing the face name alone is enough for correctness, since equal descriptions have equal
// names. Arial 12 and Arial 14 collide, and the equality test tells them apart.
uint64_t FontDescriptionHash(const IFontDescription& description)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (const char* c = description.GetFaceName(); c && *c; ++c)
    {
        hash ^= static_cast<unsigned char>(*c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}
} // namespace Velmo::Graphics
