/*
 * Works out the settings a skin element starts with, sizes graphics from attributes and passes a
 * SKIN element's settings to its host. Plain start functions reach the parser through
 * RegisterStartHandler, which wraps each in a command bound to the elements handler. BeginElement
 * settles the scale first, publishes it to the parser, then derives font, text colour and
 * escapement from the handler's current ones. The state shared between elements lives in the
 * handler and parser; BeginElement itself replaces the handler's pixel scale factor only for
 * layout elements. ScaleLength and TruncatedLength keep lengths within int before any cast.
 */
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementFrame.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIFontAttributes.h"
#include "Velmo/AppEngine/SkinWidget.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/Color.h"
#include "Velmo/Core/CLocale.h"
#include "Velmo/Graphics/2DGraphics.h"
#include "Velmo/Graphics/Font.h"
#include "Velmo/Graphics/FontDescription.h"
#include "Velmo/Graphics/PNGDecoder.h"
#include "Velmo/Graphics/SharedFont.h"
#include "Velmo/Graphics/SimpleDrawers.h"

namespace Velmo::AppEngine::SkinUI
{

namespace
{

// Start handlers that are free functions, as the parser's commands.
class CStartFunctionCommand : public CSkinParser::StartCommand
{
public:
    CStartFunctionCommand(CSkinUIElementsHandler& handler, StartFunction function)
        : handler(handler), function(function)
    {
    }
    bool Execute(const Containers::IConstNamedAttributes& attributes) override
    {
        return function(handler, attributes);
    }

private:
    // Held by reference, so the handler must outlive the command registered with the parser.
    CSkinUIElementsHandler& handler;
    StartFunction function;
};

// Red goes into the lowest byte: red 1, green 2, blue 3 packs to 0x030201. UnpackColor must mirror
// this order, since BeginElement unpacks the inherited colour and packs the result again.
std::uint32_t PackColor(const Core::CColor& color)
{
    return static_cast<std::uint32_t>(color.red) | (static_cast<std::uint32_t>(color.green) << 8) |
           (static_cast<std::uint32_t>(color.blue) << 16);
}

Core::CColor UnpackColor(std::uint32_t packed)
{
    return Core::CColor(static_cast<unsigned char>(packed & 0xFF), static_cast<unsigned char>((packed >> 8) & 0xFF),
                        static_cast<unsigned char>((packed >> 16) & 0xFF));
}

} // namespace

// The fraction is dropped toward zero, so -12.9 becomes -12. NaN fails every comparison here and
// therefore ends as 0.
int TruncatedLength(double value)
{
    // Out-of-range texts ("1e300") must not reach an undefined conversion.
    if (!(value > -1e9 && value < 1e9))
        return value > 0 ? 1000000000 : (value < 0 ? -1000000000 : 0);
    return static_cast<int>(value);
}

// Adding half with the product's own sign before truncating makes rounding symmetric: 3 x 1.5 =
// 4.5 gives 5, and -3 x 1.5 gives -5. Negative font heights thus scale like positive ones.
int ScaleLength(double value, double factor)
{
    const double product = value * factor;
    // Infinity and NaN both give 0; only finite products saturate at the int limits below.
    if (!std::isfinite(product))
        return 0;
    const double rounded = std::trunc(product + (product < 0 ? -0.5 : 0.5));
    // The limits are compared as doubles, before the cast, because converting an out-of-range
    // double to int is undefined.
    if (rounded >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(rounded);
}

std::string FormatScaleFactor(double value)
{
    // Ample room: a sign, 20 digits, a point and a three-digit exponent need under 30 characters.
    char text[64];
    {
        // The C locale covers just the formatting, so the decimal separator is a point whatever
        // locale the process uses. Twenty digits are more than a double needs to survive the trip
        // through text; 1.5 still prints as "1.5".
        CoreUtilities::CScopedCLocale cLocale;
        std::snprintf(text, sizeof(text), "%.20g", value);
    }
    // %g already drops trailing zeros of the fraction.
    return text;
}

// The order matters: the scale feeds both the parser variable and the font height, and the
// variable must be in place before the font attributes are read.
SElementStyle BeginElement(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes,
                           EElementKind kind)
{
    const bool layout = kind == EElementKind::kLayout;
    const bool systemDefaults = kind == EElementKind::kSkin;
    if (layout)
        handler.SetPixelScaleFactor(1.0);
    // "scaling" is a number or a formula; a bad one keeps the default (the layout cell reports it).
    double scaling = 1.0;
    // Formulas need the parser; without one the attribute is read by its plain numeric rule.
    // Evaluation happens before PIXEL_SCALE_FACTOR is replaced below, so it does not depend on
    // this element's own factor.
    if (CSkinParser* parser = handler.GetParser(); parser != nullptr)
    {
        if (!ModelAttributes::IsEmptyText(
                UIAttributeTables::ReadText(attributes, UIAttributeTables::Rules::kScalingText)))
            if (double value = 1.0;
                parser->EvaluateNumberAttribute(attributes, UIAttributeTables::Rules::kScalingText.name, value))
                scaling = value;
    }
    else
        scaling = UIAttributeTables::ReadAttribute(attributes, UIAttributeTables::Rules::kScaling).real;
    // Zero, negative and non-finite scalings fall back to 1, so later products never flip a sign
    // or collapse to nothing because of them.
    if (!std::isfinite(scaling) || scaling <= 0)
        scaling = 1.0;
    scaling = std::min(scaling, 1000.0); // lengths and font sizes stay within integers
    SElementStyle style;
    // For a layout element the handler's factor was reset to 1 above, so this reads the enclosing
    // scale without a scaling left by an earlier element. With an enclosing scale of 1.5 and
    // "scaling" 2, layoutScale is 1.5 and scale is 3, while the handler is then given 2.
    style.layoutScale = handler.GetPixelScaleFactor();
    style.scale = style.layoutScale * scaling;
    // The handler keeps the element's own scaling: the current cell's scale (which carries
    // the skin's zoom) multiplies it again in GetPixelScaleFactor.
    if (layout)
        handler.SetPixelScaleFactor(scaling);
    const std::string factor = FormatScaleFactor(style.scale);
    if (CSkinParser* parser = handler.GetParser())
    {
        // The variable is set before the refresh, which would otherwise work from the old factor.
        parser->SetVariable("PIXEL_SCALE_FACTOR", factor.c_str());
        // The element's own attributes use its own factor, not the one its parent set.
        parser->RefreshElementVariables();
    }

    // The element's font: a copy of the enclosing one, so that its attributes stay its own.
    // Layout elements without an enclosing font start from the drawers' default font, and so
    // does the top-level SKIN (at the skin's zoom), whose font its elements inherit.
    const CSkinUIElementsHandler::SFontEntry enclosing = handler.GetCurrentFont();
    style.font.sizeMode = enclosing.sizeMode;
    const Graphics::IFont* base = systemDefaults              ? &Graphics::CSharedFont::GetDefaultFont()
                                  : enclosing.font != nullptr ? enclosing.font.get()
                                  : layout                    ? &Graphics::CSharedFont::GetDefaultFont()
                                                              : nullptr;
    // Cloning keeps the shared default font and the enclosing element's font untouched by the
    // height and attribute changes below. A widget with no enclosing font has no base, and its
    // font stays null.
    if (base != nullptr)
        style.font.font.reset(base->Clone());
    if (style.font.font != nullptr)
    {
        Graphics::IFontDescription& description = style.font.font->GetDescription();
        int size = description.GetHeight();
        // Each factor rounds separately: a default height of 13 at zoom 1.5 becomes 20, and a
        // "scaling" of 1.5 then makes it 30, where a single product of 29.25 would give 29.
        if (systemDefaults)
            size = ScaleLength(size, handler.GetPixelScaleFactor());
        if (scaling != 1.0)
            size = ScaleLength(size, scaling);
        // The skin's own font keeps the height mode of the default font it starts from.
        if (systemDefaults)
        {
            if (size != description.GetHeight())
                description.SetHeight(std::clamp(size, -99999, 99999), description.GetHeightMode());
        }
        else if (!layout || scaling != 1.0)
            description.SetHeight(std::clamp(size, -99999, 99999), style.font.sizeMode);
        // Applied after the inherited height is scaled, so the element's own font attributes act
        // on the scaled copy. They may change the height, which is why the limit is checked
        // afterwards.
        ApplyFontAttributes(handler, style.font, attributes);
        // A font taller than any paint would put the shared text measuring into error for the
        // whole process.
        const int height = description.GetHeight();
        if (height > Graphics::kMaxPictureSide || height < -Graphics::kMaxPictureSide)
            description.SetHeight(height > 0 ? Graphics::kMaxPictureSide : -Graphics::kMaxPictureSide,
                                  description.GetHeightMode());
    }
    else if (layout)
        style.font = enclosing;

    // Without the attribute a top-level SKIN takes black, other kinds the handler's current
    // colour.
    style.textColor = PackColor(UIAttributeTables::ReadColor(
        attributes, FrameRules::kTextColor, UnpackColor(systemDefaults ? 0u : handler.GetCurrentTextColor())));
    // The default is only known at run time, so the rule is copied with the handler's current
    // escapement as its fallback.
    style.escapement = UIAttributeTables::ReadAttribute(
                           attributes, UIAttributeTables::WithFallback(FrameRules::kFontEscapement,
                                                                       handler.GetCurrentFontEscapement()))
                           .real;
    return style;
}

bool ApplyGraphicsSize(Graphics::I2DGraphics& graphics, const Containers::IConstNamedAttributes& attributes,
                       double scale)
{
    using UIAttributeTables::ReadAttribute;
    // Absence is tested after truncation, so anything that truncates to -1 leaves that side
    // unchanged. Other negative lengths are clamped to 0; a width of 100 at scale 1.5 becomes 150.
    const int width = TruncatedLength(ReadAttribute(attributes, UIAttributeTables::Rules::kGivenWidth).real);
    const int height = TruncatedLength(ReadAttribute(attributes, UIAttributeTables::Rules::kGivenHeight).real);
    Core::C2DSize size = graphics.GetSize();
    if (width != -1)
        size.width = std::clamp(ScaleLength(width, scale), 0, Graphics::kMaxPictureSide);
    if (height != -1)
        size.height = std::clamp(ScaleLength(height, scale), 0, Graphics::kMaxPictureSide);
    graphics.SetSize(size);
    return true;
}

void ApplySkinHostAttributes(ISkinWidget& host, const Containers::IConstNamedAttributes& attributes, bool rootSkin)
{
    using UIAttributeTables::SAttributeValue;
    // The log's levels change only where the skin sets them.
    static constexpr UIAttributeTables::TAttribute<ISkinWidget> kLogLevels[] = {
        {UIAttributeTables::Rules::kShowInfo,
         [](ISkinWidget& skin, const SAttributeValue& value) {
             if (value.present)
                 skin.SetShowInfo(value.flag);
         }},
        {UIAttributeTables::Rules::kShowWarnings,
         [](ISkinWidget& skin, const SAttributeValue& value) {
             if (value.present)
                 skin.SetShowWarnings(value.flag);
         }},
        {UIAttributeTables::Rules::kShowMessages,
         [](ISkinWidget& skin, const SAttributeValue& value) {
             if (value.present)
                 skin.SetShowMessages(value.flag);
         }},
    };
    // These entries write straight to the host, while the remaining information is gathered in a
    // struct first so that absent values can be told apart.
    UIAttributeTables::ApplyAttributes(kLogLevels, attributes, host);
    SSkinHostInfo info;
    UIAttributeTables::ApplyAttributes(kSkinHostInfoAttributes, attributes, info);
    if (info.hasLogFilePath)
        host.SetLogFilePath(info.logFilePath.c_str());
    // These are set unconditionally, so an absent attribute clears the host's text. The pointers
    // refer to the local struct and are valid only until this function returns.
    host.SetName(info.name.c_str());
    host.SetAuthor(info.author.c_str());
    host.SetComment(info.comment.c_str());
    host.SetLanguageVersion(info.languageVersion.c_str());
    host.SetEngineVersion(SkinEngineVersion);
    if (info.refreshPriority != -1)
        host.SetRefreshPriority(info.refreshPriority);

    namespace Rules = UIAttributeTables::Rules;
    const bool noColor =
        ModelAttributes::IsEmptyText(UIAttributeTables::ReadText(attributes, Rules::kBackgroundColorText));
    // A given colour wins over "transparent". A root skin with neither gets a drawer in the colour
    // rule's default.
    if (noColor && (!rootSkin || UIAttributeTables::ReadFlag(attributes, FrameRules::kTransparent)))
        host.SetBackground(new Graphics::C2DEmptyGraphics(true, true));
    else
        host.SetBackground(new Graphics::CColorDrawer(
            UIAttributeTables::ReadAttribute(attributes, UIAttributeTables::Rules::kBackgroundColor).color, true));

    if (double opacity = 1; UIAttributeTables::ReadOpacity(attributes, FrameRules::kWindowOpacity, opacity))
    {
        // Checked before clamping because std::clamp would let NaN through. Infinity also becomes
        // fully opaque, whereas a finite 1.7 is clamped to 1.
        if (!std::isfinite(opacity))
            opacity = 1;
        host.SetSkinOpacity(std::clamp(opacity, 0.0, 1.0));
    }
}

namespace
{
using UIAttributeTables::SAttributeValue;

// Taking the member as a template argument yields a plain function for each field, as the table
// needs. The null check is required because a std::string cannot be assigned a null pointer.
template <auto Member>
void TextInto(SSkinHostInfo& info, const SAttributeValue& value)
{
    info.*Member = value.text != nullptr ? value.text : "";
}
} // namespace

// Entries also run for absent attributes, with a null text, so each one must handle that case.
const UIAttributeTables::TAttribute<SSkinHostInfo> kSkinHostInfoAttributes[6] = {
    {FrameRules::kLogFilePath,
     [](SSkinHostInfo& info, const SAttributeValue& value) {
         info.hasLogFilePath = value.text != nullptr;
         info.logFilePath = value.text != nullptr ? value.text : "";
     }},
    {ModelAttributes::Rules::kName, &TextInto<&SSkinHostInfo::name>},
    {FrameRules::kAuthor, &TextInto<&SSkinHostInfo::author>},
    {ModelAttributes::Rules::kComment, &TextInto<&SSkinHostInfo::comment>},
    {FrameRules::kLanguageVersion, &TextInto<&SSkinHostInfo::languageVersion>},
    {FrameRules::kRefreshPriority,
     [](SSkinHostInfo& info, const SAttributeValue& value) {
         info.refreshPriority = -1;
         if (value.text == nullptr)
             return;
         info.refreshPriority = 0;
         // The comparison is case-sensitive: "high" gives 2, but "High" matches nothing and stays
         // 0.
         for (const UIAttributeTables::SKeyword& keyword : FrameRules::kRefreshPriorities)
             if (std::strcmp(value.text, keyword.text) == 0)
                 info.refreshPriority = keyword.value;
     }},
};

void RegisterStartHandler(CSkinUIElementsHandler& handler, const char* tag, StartFunction function)
{
    // Without a parser nothing is registered and no command is allocated.
    if (CSkinParser* parser = handler.GetParser())
        parser->RegisterStartElementHandler(tag, new CStartFunctionCommand(handler, function));
}

} // namespace Velmo::AppEngine::SkinUI
