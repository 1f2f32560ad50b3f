/*
 * Applies an element's font attributes to the font description it inherits. Face, height mode and
 * size are handled one by one, since a new height can depend on the current height, the mode and
 * the pixel scale. Weight, decoration, style and quality pass through a table into a settings
 * struct, where -1 leaves the font as it is. The size mode travels beside the description and is
 * written back, so the next call with the same record starts from it.
 */
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIFontAttributes.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/Graphics/Font.h"
#include "Velmo/Graphics/FontDescription.h"

namespace Velmo::AppEngine::SkinUI
{

namespace
{

// The integer a size text starts with (an optional sign, then digits).
bool LeadingInteger(const char* text, long& value)
{
    // "12", "+2", "-3" and "80%" pass, and text after the digits is ignored. An empty text, a lone
    // sign, a leading space or a word is refused.
    if (text == nullptr)
        return false;
    const char* digits = text + ((*text == '+' || *text == '-') ? 1 : 0);
    if (*digits < '0' || *digits > '9')
        return false;
    // strtol reports overflow through errno and does not clear it on success, so an older error
    // would otherwise be taken for this one.
    errno = 0;
    value = std::strtol(text, nullptr, 10);
    // The limits themselves are excluded. `value` may have been written even when the result is
    // false.
    return errno == 0 && value > -100000 && value < 100000;
}

int Rounded(double value)
{
    return static_cast<int>(std::lround(value));
}

} // namespace

// The setters only store what was read; whether a value reaches the font is decided by the -1
// tests in ApplyFontAttributes.
const UIAttributeTables::TAttribute<SFontStyleSettings> kFontStyleAttributes[4] = {
    {FontRules::kFontWeight, [](SFontStyleSettings& settings,
                                const UIAttributeTables::SAttributeValue& value) { settings.weight = value.integer; }},
    {FontRules::kTextDecoration,
     [](SFontStyleSettings& settings, const UIAttributeTables::SAttributeValue& value) {
         settings.underline = value.integer;
     }},
    {FontRules::kFontStyle, [](SFontStyleSettings& settings,
                               const UIAttributeTables::SAttributeValue& value) { settings.italic = value.integer; }},
    {FontRules::kFontQuality,
     [](SFontStyleSettings& settings, const UIAttributeTables::SAttributeValue& value) {
         settings.quality = value.integer;
     }},
};

void ApplyFontAttributes(CSkinUIElementsHandler& handler, Graphics::IFontDescription& description, int& sizeMode,
                         const Containers::IConstNamedAttributes& attributes)
{
    using UIAttributeTables::ReadText;
    if (const char* face = ReadText(attributes, FontRules::kFontFace); face != nullptr && *face != '\0')
        description.SetFaceName(face);

    // The remembered mode is the fallback, so without the attribute the two modes are equal and
    // the mixing warning below stays out.
    int mode =
        UIAttributeTables::ReadInt(attributes, UIAttributeTables::WithFallback(FontRules::kFontSizeMode, sizeMode));

    long n = 0;
    const char* sizeText = ReadText(attributes, FontRules::kFontSize);
    if (!LeadingInteger(sizeText, n))
    {
        // The second attribute counts only when the first gives no number: font_size "big" with
        // font_height "14" gives 14.
        sizeText = ReadText(attributes, FontRules::kFontHeight);
        if (!LeadingInteger(sizeText, n))
            sizeText = nullptr;
    }
    if (sizeText != nullptr)
    {
        const double scale = handler.GetPixelScaleFactor();
        // A sign makes the size a change to the current height, so "-3" shrinks the font by 3
        // units. The sign is tested before the percent mark.
        const bool relative = std::strpbrk(sizeText, "+-") != nullptr;
        const bool percent = std::strchr(sizeText, '%') != nullptr;
        if (!relative && !percent)
            description.SetHeight(Rounded(static_cast<double>(n) * scale), mode);
        else
        {
            const int current = description.GetHeight();
            // From a height of 20, "+2" at scale 1.5 gives 23 and "80%" gives 16. The percentage
            // is not scaled, as the current height already is, and its division drops the
            // fraction: 75% of 15 is 11.
            int height = relative ? Rounded(static_cast<double>(n) * scale) + current
                                  : static_cast<int>(static_cast<long>(current) * n / 100);
            // A height of 0 would mean "the default size" to the font layer: the smallest a
            // relative size gives is 1.
            if (height < 1)
                height = 1;
            // Only a size based on the current height can mix modes, because that height was set
            // under the old one. The warning does not stop the change.
            if (mode != sizeMode)
            {
                if (Core::IMessageLog* log = handler.GetModelFactory().GetMessageLog())
                {
                    CSkinParser* parser = handler.GetParser();
                    std::string text = parser != nullptr ? std::string("Element ") + parser->GetCurrentElementName() +
                                                               " (line " + std::to_string(parser->GetCurrentLine()) + ")"
                                                         : std::string("Element");
                    text += std::string(" font_size=") + sizeText +
                            ": mixing font size modes may result in unexpected font size";
                    log->LogMessage(Core::IMessageLog::MessageWarning, text.c_str(), 0);
                }
            }
            description.SetHeight(height, mode);
        }
    }
    // Stored even when no size was given: a mode alone leaves the height as it is here.
    sizeMode = mode;

    // Each of these changes the inherited font only when its text is one of the keywords.
    SFontStyleSettings style;
    UIAttributeTables::ApplyAttributes(kFontStyleAttributes, attributes, style);
    if (style.weight != -1)
        description.SetWeight(style.weight);
    if (style.underline != -1)
        description.SetUnderline(style.underline != 0);
    if (style.italic != -1)
        description.SetItalic(style.italic != 0);
    if (style.quality != -1)
        description.SetQuality(style.quality);
}

void ApplyFontAttributes(CSkinUIElementsHandler& handler, CSkinUIElementsHandler::SFontEntry& record,
                         const Containers::IConstNamedAttributes& attributes)
{
    // A record without a font is left unchanged, its size mode included.
    if (record.font == nullptr)
        return;
    ApplyFontAttributes(handler, record.font->GetDescription(), record.sizeMode, attributes);
}

} // namespace Velmo::AppEngine::SkinUI
