#pragma once

#include <string>
#include "Velmo/Core/EventProvider.h"

#include <cstdint>

namespace Velmo::Graphics
{
// Font rendering quality codes.
constexpr int kFontQualityDefault = 0;
constexpr int kFontQualityAntialiased = 1;
constexpr int kFontQualityClearType = 2;
constexpr int kFontQualityNotAntialiased = 3;

// Font height modes: the em height of the glyphs, or the character cell's height.
constexpr int kFontHeightCell = 0;
constexpr int kFontHeightCharacter = 1;

// What a font looks like: face name (UTF-8), height and how it is meant,
// quality, weight (400 normal, 700 bold), italic, underline, strike-out.
class IFontDescription
{
public:
    virtual void SetFaceName(const char* name) = 0;
    virtual const char* GetFaceName() const = 0;
    // Sets both together.
    virtual void SetHeight(int height, int mode) = 0;
    virtual int GetHeight() const = 0;
    virtual int GetHeightMode() const = 0;
    virtual void SetQuality(int quality) = 0;
    virtual int GetQuality() const = 0;
    virtual void SetWeight(int weight) = 0;
    virtual int GetWeight() const = 0;
    virtual void SetItalic(bool italic) = 0;
    virtual bool IsItalic() const = 0;
    virtual void SetUnderline(bool underline) = 0;
    virtual bool IsUnderline() const = 0;
    virtual void SetStrikeOut(bool strikeOut) = 0;
    virtual bool IsStrikeOut() const = 0;
    virtual ~IFontDescription() = default;
};

// A font description value; its change event is notified once after every
// effective change (setting a field to its value changes nothing).
class CFontDescription : public virtual IFontDescription
{
public:
    CFontDescription();
    // Copies the fields; the copy's event starts without listeners.
    CFontDescription(const CFontDescription& other);
    explicit CFontDescription(const IFontDescription& other);
    CFontDescription& operator=(const CFontDescription& other);

    virtual void Assign(const CFontDescription& other);
    // Copies every field and notifies once, unless the descriptions are equal.
    virtual void Assign(const IFontDescription& other);
    void ResetToDefaults();

    void SetFaceName(const char* name) override;
    const char* GetFaceName() const override;
    void SetHeight(int height, int mode) override;
    int GetHeight() const override;
    int GetHeightMode() const override;
    void SetQuality(int quality) override;
    int GetQuality() const override;
    void SetWeight(int weight) override;
    int GetWeight() const override;
    void SetItalic(bool italic) override;
    bool IsItalic() const override;
    void SetUnderline(bool underline) override;
    bool IsUnderline() const override;
    void SetStrikeOut(bool strikeOut) override;
    bool IsStrikeOut() const override;

    Core::CEventProvider& GetChangeEvent() { return m_changeEvent; }

private:
    std::string m_faceName;
    int32_t m_height = 0;
    int32_t m_quality = kFontQualityAntialiased;
    int32_t m_weight = 400;
    bool m_italic = false;
    bool m_underline = false;
    bool m_strikeOut = false;
    int32_t m_heightMode = kFontHeightCharacter;
    Core::CEventProvider m_changeEvent;
};

// Face names equal byte for byte, and every other field equal.
bool FontDescriptionEquals(const IFontDescription& a, const IFontDescription& b);
// 64-bit FNV-1a of the face name alone.
uint64_t FontDescriptionHash(const IFontDescription& description);
} // namespace Velmo::Graphics
