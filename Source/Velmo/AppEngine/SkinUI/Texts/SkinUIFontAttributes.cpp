#include "Velmo/AppEngine/SkinUI/Texts/SkinUIFontAttributes.h"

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
    if (text == nullptr)
        return false;
    const char* digits = text + ((*text == '+' || *text == '-') ? 1 : 0);
    if (*digits < '0' || *digits > '9')
        return false;
    errno = 0;
    value = std::strtol(text, nullptr, 10);
    return errno == 0 && value > -100000 && value < 100000;
}

int Rounded(double value)
{
    return static_cast<int>(std::lround(value));
}

} // namespace

void ApplyFontAttributes(CSkinUIElementsHandler& handler, Graphics::IFontDescription& description, int& sizeMode,
                         const Containers::IConstNamedAttributes& attributes)
{
    if (const char* face = attributes.GetValue("font_face"); face != nullptr && *face != '\0')
        description.SetFaceName(face);

    int mode = sizeMode;
    if (attributes.AttributeEquals("font_size_mode", "character"))
        mode = Graphics::kFontHeightCharacter;
    else if (attributes.AttributeEquals("font_size_mode", "cell"))
        mode = Graphics::kFontHeightCell;

    long n = 0;
    const char* sizeText = attributes.GetValue("font_size");
    if (!LeadingInteger(sizeText, n))
    {
        sizeText = attributes.GetValue("font_height");
        if (!LeadingInteger(sizeText, n))
            sizeText = nullptr;
    }
    if (sizeText != nullptr)
    {
        const double scale = handler.GetPixelScaleFactor();
        const bool relative = std::strpbrk(sizeText, "+-") != nullptr;
        const bool percent = std::strchr(sizeText, '%') != nullptr;
        if (!relative && !percent)
            description.SetHeight(Rounded(static_cast<double>(n) * scale), mode);
        else
        {
            const int current = description.GetHeight();
            int height = relative ? Rounded(static_cast<double>(n) * scale) + current
                                  : static_cast<int>(static_cast<long>(current) * n / 100);
            // A height of 0 would mean "the default size" to the font layer: the smallest a
            // relative size gives is 1.
            if (height < 1)
                height = 1;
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
    sizeMode = mode;

    if (attributes.AttributeEquals("font_weight", "bold"))
        description.SetWeight(700);
    else if (attributes.AttributeEquals("font_weight", "normal"))
        description.SetWeight(400);
    if (attributes.AttributeEquals("text_decoration", "underline"))
        description.SetUnderline(true);
    else if (attributes.AttributeEquals("text_decoration", "none"))
        description.SetUnderline(false);
    if (attributes.AttributeEquals("font_style", "italic"))
        description.SetItalic(true);
    else if (attributes.AttributeEquals("font_style", "normal"))
        description.SetItalic(false);
    static const struct
    {
        const char* name;
        int quality;
    } qualities[] = {{"cleartype", 2}, {"anti_alias", 1}, {"no_anti_alias", 3}, {"default", 0}};
    for (const auto& quality : qualities)
        if (attributes.AttributeEquals("font_quality", quality.name))
            description.SetQuality(quality.quality);
}

void ApplyFontAttributes(CSkinUIElementsHandler& handler, CSkinUIElementsHandler::SFontEntry& record,
                         const Containers::IConstNamedAttributes& attributes)
{
    if (record.font == nullptr)
        return;
    ApplyFontAttributes(handler, record.font->GetDescription(), record.sizeMode, attributes);
}

} // namespace Velmo::AppEngine::SkinUI
