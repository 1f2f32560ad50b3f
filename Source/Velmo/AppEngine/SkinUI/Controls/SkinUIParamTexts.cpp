/*
 * Builds the skin elements that show a param as text, one read only and one that can be dragged to
 * edit. Both start functions take the element's style, create the widget, connect it to the param
 * by reference, style its text drawer, set the number format and refresh the viewer, and then size
 * the text and add the widget to the layout. The format passes through an overlay that fills in a
 * default content and bounds the widths, so the skin's own attributes stay unchanged.
 */
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIParamTexts.h"

#include <cstring>
#include <limits>

#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/AttributeUse.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIConnections.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIKnobs.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIParamControls.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementFrame.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinUI/Layout/SkinUIPlacement.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUITextImage.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/Color.h"
#include "Velmo/GUIWidgets/GUIParamTextControl.h"
#include "Velmo/GUIWidgets/GUIParamTextWidget.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/Graphics/Font.h"
#include "Velmo/Graphics/TextDrawer.h"

namespace Velmo::AppEngine::SkinUI
{

namespace
{

using Containers::IConstNamedAttributes;
using DataModel::Controls::CParamControl;
namespace Tables = UIAttributeTables;
namespace Rules = UIAttributeTables::Rules;

// Largest width or precision let through, and also the point at which BoundValueFormat stops
// adding digits to its running value.
constexpr int MaxFormatNumber = 64;

// A text control's colour per state; each defaults at load time to another state's.
constexpr Tables::SAttributeRule kTextColorDisabled{"text_color_disabled", Tables::ERead::kColor};
constexpr Tables::SAttributeRule kTextColorHover{"text_color_hover", Tables::ERead::kColor};
constexpr Tables::SAttributeRule kTextColorFocus{"text_color_focus", Tables::ERead::kColor};
constexpr Tables::SAttributeRule kTextColorPushed{"text_color_pushed", Tables::ERead::kColor};

// Takes the lowest byte as the first component: 0x00030201 becomes CColor(1, 2, 3). The top byte
// is dropped.
Core::CColor Unpack(std::uint32_t packed)
{
    return Core::CColor(static_cast<unsigned char>(packed & 0xFF), static_cast<unsigned char>((packed >> 8) & 0xFF),
                        static_cast<unsigned char>((packed >> 16) & 0xFF));
}

} // namespace

bool ApplyParamTextFormatAttributes(CSkinUIElementsHandler& handler, DataModel::Objects::CParamDataToText& formatter,
                                    const IConstNamedAttributes& attributes)
{
    // The overlay answers with the replaced values first and leaves the caller's attributes
    // untouched, as the start functions go on reading them.
    CAttributeOverlay adjusted(attributes);
    if (ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kContent) == nullptr)
        adjusted.SetValue("content", "{value}");
    if (const char* format = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kValueFormat))
        adjusted.SetValue("value_format", BoundValueFormat(format).c_str());
    return handler.GetModelFactory().ReadDataToTextAttributes(formatter, adjusted, "");
}

namespace
{

// Font, colour and scale of the element, and its background: transparent unless
// "background_color" gives one.
void ApplyTextStyle(Graphics::CTextDrawer& drawer, const SElementStyle& style, const IConstNamedAttributes& attributes)
{
    // The background colour is read only when the attribute is set, with the drawer's present
    // background as the fallback.
    const bool transparent = Tables::IsUnset(attributes, Rules::kBackgroundColorText);
    if (!transparent)
        drawer.SetBackgroundColor(Tables::ReadColor(attributes, Rules::kBackgroundColor, drawer.GetBackgroundColor()));
    drawer.SetTransparentBackground(transparent);
    // Without an inherited font the drawer keeps the one it was made with.
    if (style.font.font != nullptr)
        drawer.SetFont(*style.font.font);
    drawer.SetTextColor(Unpack(style.textColor));
    drawer.SetScaleFactor(style.layoutScale);
}

// Null when the factory has no skin model; the control is then constructed without a timer
// provider.
System::ITimerProvider* TextControlTimerProvider(CSkinUIElementsHandler& handler)
{
    ISkinModel* model = handler.GetModelFactory().GetSkinModel();
    return model != nullptr ? model->GetTimerProvider() : nullptr;
}

} // namespace

// Copies the text and rewrites just its digit runs: "8.100" becomes "8.64", "00100" becomes
// "0064", and "6.2" stays as it is. Null gives an empty string.
std::string BoundValueFormat(const char* text)
{
    if (text == nullptr)
        return {};
    // One character outside this set, a letter or a percent sign for example, makes the whole text
    // come back unchanged.
    if (std::strspn(text, ".#+- 0123456789") != std::strlen(text))
        return text;
    std::string out;
    for (const char* at = text; *at != '\0';)
    {
        if (*at < '0' || *at > '9')
        {
            out += *at++;
            continue;
        }
        // A width or precision; leading zeros are flags and stay.
        while (*at == '0' && at[1] >= '0' && at[1] <= '9')
            out += *at++;
        // Start of the run after its leading zeros. A lone "0" is not skipped above, because no
        // digit follows it, so it is handled here as the value 0.
        const char* start = at;
        long value = 0;
        while (*at >= '0' && *at <= '9')
        {
            // Growth stops once the value is past 64, so it cannot overflow however long the run
            // is: "999999" stops at 99. The largest value reached is 649, from 64 followed by a 9.
            if (value <= MaxFormatNumber)
                value = value * 10 + (*at - '0');
            // Digits are still consumed after the value stops growing, so that the whole run is
            // replaced and no tail of it is copied.
            ++at;
        }
        if (value > MaxFormatNumber)
            out += std::to_string(MaxFormatNumber);
        else
            out.append(start, static_cast<std::size_t>(at - start));
    }
    return out;
}

bool StartParamText(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    // -1 stands for an absent side. Giving either side turns off the flag passed to the widget's
    // constructor below, and both answers go on to the layout cell.
    const bool widthGiven = Tables::ReadAttribute(attributes, Rules::kGivenWidth).real != -1;
    const bool heightGiven = Tables::ReadAttribute(attributes, Rules::kGivenHeight).real != -1;
    auto* text = new DataModel::GUIWidgets::CGUIParamTextWidget(nullptr, !widthGiven && !heightGiven);
    handler.ConnectByRef<DataModel::Controls::CParamTextViewer, DataModel::IConstCaptureParam>(
        ModelAttributes::Rules::kParamId, text->GetViewer(), attributes, "");
    ApplyTextStyle(text->GetTextDrawer(), style, attributes);
    ApplyParamTextFormatAttributes(handler, text->GetViewer().GetFormatter(), attributes);
    // Refreshes the text after the connection and the format are in place, and before the size is
    // applied.
    text->GetViewer().Update();
    ApplyGraphicsSize(text->GetTextDrawer(), attributes, style.layoutScale);
    return AddLightWidget(handler, text, attributes, SCellOptions{false, widthGiven, heightGiven}, 1);
}

bool StartParamTextControl(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    // Nothing here deletes the control; the raw pointer is passed on to AddLightWidget at the end.
    auto* control =
        new DataModel::GUIWidgets::CGUIParamTextControl(nullptr, TextControlTimerProvider(handler), true, false);
    // The same param attribute is connected twice: to the control through the writable interface,
    // for editing, and to the text viewer through the const one, for display.
    handler.ConnectByRef<CParamControl, DataModel::ICaptureParam>(ModelAttributes::Rules::kParamId,
                                                                  control->GetParamControl(), attributes, "");
    handler.ConnectByRef<DataModel::Controls::CParamTextViewer, DataModel::IConstCaptureParam>(
        ModelAttributes::Rules::kParamId, control->GetTextViewer(), attributes, "");
    DataModel::GUIWidgets::CTextControlGraphics& graphics = control->GetTextGraphics();
    ApplyTextStyle(graphics.GetTextDrawer(), style, attributes);
    ApplyParamTextFormatAttributes(handler, control->GetTextViewer().GetFormatter(), attributes);
    // The formatted text has to be in place before ApplyTextDrawerSize measures the text box
    // further down.
    control->GetTextViewer().Update();
    ApplyMouseControlAttributes(control->GetMouseControl(), &control->GetKeyboardControl(), attributes);

    // One colour per state: normal, disabled, hover, focus (default hover), pushed (default focus).
    const Core::CColor normal = Unpack(style.textColor);
    // Each fallback is a colour already read, so the order of these lines matters. With just
    // "text_color_hover" given, focus and pushed take the hover colour too, while disabled stays
    // normal.
    const Core::CColor disabled = Tables::ReadColor(attributes, kTextColorDisabled, normal);
    const Core::CColor hover = Tables::ReadColor(attributes, kTextColorHover, normal);
    const Core::CColor focus = Tables::ReadColor(attributes, kTextColorFocus, hover);
    const Core::CColor pushed = Tables::ReadColor(attributes, kTextColorPushed, focus);
    // The first argument is the state's index: 0 disabled, 1 normal, 2 focus, 3 hover, 4 pushed.
    // It differs from the order in which the colours are read above.
    graphics.SetStateTextColor(1, normal);
    graphics.SetStateTextColor(0, disabled);
    graphics.SetStateTextColor(3, hover);
    graphics.SetStateTextColor(2, focus);
    graphics.SetStateTextColor(4, pushed);

    // Any given range scales, -1 included; only an absent or unreadable one keeps the default.
    constexpr int kNoRange = std::numeric_limits<int>::min();
    constexpr Tables::SAttributeRule kAnyPixelRange{Rules::kPixelRange.name, Tables::ERead::kInt, kNoRange};
    if (const int pixelRange = Tables::ReadInt(attributes, kAnyPixelRange); pixelRange != kNoRange)
        control->SetPixelRange(ScaleLength(pixelRange, style.scale));
    control->SetHorizontal(Tables::ReadFlag(attributes, Rules::kHorizontal));
    bool result = ApplyDraggableParamControlAttributes(handler, control->GetParamControl(), attributes, "");
    // A side the skin does not give follows the control's text.
    bool widthGiven = false, heightGiven = false;
    // The call stands left of the && so that the size is applied even when an earlier step failed;
    // the return below adds the widget in the same way.
    result = ApplyTextDrawerSize(handler, graphics.GetTextDrawer(), attributes, widthGiven, heightGiven) && result;
    return AddLightWidget(handler, control, attributes, SCellOptions{false, widthGiven, heightGiven}, 1) && result;
}

// Has to run before the parser meets these tags, as it is what ties them to their start functions.
void RegisterParamTextStartHandlers(CSkinUIElementsHandler& handler)
{
    RegisterStartHandler(handler, "PARAM_TEXT", &StartParamText);
    RegisterStartHandler(handler, "PARAM_TEXT_CONTROL", &StartParamTextControl);
}

} // namespace Velmo::AppEngine::SkinUI
