/*
 * Changes a font description according to an element's font attributes, leaving alone what the
 * attributes do not set. The size mode is chosen first, because the height is stored together with
 * it; then the size text is read as absolute, relative or percent, and the keyword attributes
 * follow. The remembered size mode is both input and output: it is the default for this element
 * and receives the mode chosen.
 */
#include "Velmo/AppEngine/SkinUI/Texts/SkinUIFontAttributes.h"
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
    if (text == nullptr)
        return false;
    // Checking for a digit here rejects leading blanks, which strtol would skip. Text after the
    // number is ignored, so "150%" gives 150 and "+2" gives 2.
    const char* digits = text + ((*text == '+' || *text == '-') ? 1 : 0);
    if (*digits < '0' || *digits > '9')
        return false;
    // strtol reports overflow only through errno and does not clear it on success, so an old error
    // would otherwise reject a good number.
    errno = 0;
    value = std::strtol(text, nullptr, 10);
    return errno == 0 && value > -100000 && value < 100000;
}

// Halves round away from zero: 10.5 gives 11 and -2.5 gives -3.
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

    static constexpr UIAttributeTables::SKeyword kSizeModes[] = {{"character", Graphics::kFontHeightCharacter},
                                                                 {"cell", Graphics::kFontHeightCell}};
    int mode = UIAttributeTables::ReadKeyword(attributes, "font_size_mode", kSizeModes, sizeMode);

    long n = 0;
    const char* sizeText = attributes.GetValue("font_size");
    // "font_height" counts only when "font_size" does not start with an integer; if neither does,
    // the height stays as it is.
    if (!LeadingInteger(sizeText, n))
    {
        sizeText = attributes.GetValue("font_height");
        if (!LeadingInteger(sizeText, n))
            sizeText = nullptr;
    }
    if (sizeText != nullptr)
    {
        const double scale = handler.GetPixelScaleFactor();
        // A sign makes the size relative and takes precedence over a percent sign, so "+10%" adds
        // 10 scaled units and not a tenth.
        const bool relative = std::strpbrk(sizeText, "+-") != nullptr;
        const bool percent = std::strchr(sizeText, '%') != nullptr;
        if (!relative && !percent)
            description.SetHeight(Rounded(static_cast<double>(n) * scale), mode);
        else
        {
            const int current = description.GetHeight();
            // With a height of 12 and a scale of 1.5, "+2" gives 3 + 12 = 15 and "-2" gives 9. A
            // percentage is not scaled and drops the fraction: 50% of 13 gives 6.
            int height = relative ? Rounded(static_cast<double>(n) * scale) + current
                                  : static_cast<int>(static_cast<long>(current) * n / 100);
            // A height of 0 would mean "the default size" to the font layer: the smallest a
            // relative size gives is 1.
            if (height < 1)
                height = 1;
            // The current height was set under the remembered mode, so computing from it under
            // another mode mixes two measures. The new height is still applied after the warning.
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
    // Stored only now because the comparison above needs the old mode; this happens even when no
    // size was given.
    sizeMode = mode;

    // Each of these changes the inherited font only when its text is one of the keywords.
    using UIAttributeTables::ReadKeyword;
    using UIAttributeTables::SKeyword;
    // Must differ from every value in the tables below, where 0 is a real choice such as "none" or
    // "normal".
    constexpr int kKept = -1;
    static constexpr SKeyword kWeights[] = {{"bold", 700}, {"normal", 400}};
    static constexpr SKeyword kDecorations[] = {{"underline", 1}, {"none", 0}};
    static constexpr SKeyword kStyles[] = {{"italic", 1}, {"normal", 0}};
    static constexpr SKeyword kQualities[] = {{"cleartype", 2}, {"anti_alias", 1}, {"no_anti_alias", 3}, {"default", 0}};
    if (const int weight = ReadKeyword(attributes, "font_weight", kWeights, kKept); weight != kKept)
        description.SetWeight(weight);
    if (const int underline = ReadKeyword(attributes, "text_decoration", kDecorations, kKept); underline != kKept)
        description.SetUnderline(underline != 0);
    if (const int italic = ReadKeyword(attributes, "font_style", kStyles, kKept); italic != kKept)
        description.SetItalic(italic != 0);
    if (const int quality = ReadKeyword(attributes, "font_quality", kQualities, kKept); quality != kKept)
        description.SetQuality(quality);
}

// A record without a font is left untouched, its size mode included.
void ApplyFontAttributes(CSkinUIElementsHandler& handler, CSkinUIElementsHandler::SFontEntry& record,
                         const Containers::IConstNamedAttributes& attributes)
{
    if (record.font == nullptr)
        return;
    ApplyFontAttributes(handler, record.font->GetDescription(), record.sizeMode, attributes);
}

} // namespace Velmo::AppEngine::SkinUI
