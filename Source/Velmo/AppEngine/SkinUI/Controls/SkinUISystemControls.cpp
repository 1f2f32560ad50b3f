/*
 * Creates native system controls for a skin: a button bound to an action, and a check box and a
 * drop-down list bound to a param. Each start function takes the element's style, creates the
 * control, connects it by reference, sets its size from the attributes and the layout scale, and
 * then attaches it. Attaching queues the command that opens the control with the skin, tells the
 * skin UI about it and gives it a layout cell. Failures are gathered in the result without cutting
 * the remaining steps short.
 */
#include "Velmo/AppEngine/SkinUI/Controls/SkinUISystemControls.h"

#include <algorithm>
#include <cmath>

#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/AttributeUse.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIConnections.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIParamControls.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIParamTexts.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementFrame.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIExposures.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinUI/Layout/SkinUIContainers.h"
#include "Velmo/AppEngine/SkinUI/Layout/SkinUIPlacement.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/AppEngine/SkinUI/SkinUIOpenCommands.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/GUIWidgets/GUISysControls.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/GUI/DefaultButtonManager.h"
#include "Velmo/Graphics/Font.h"
#include "Velmo/Graphics/PNGDecoder.h"

namespace Velmo::AppEngine::SkinUI
{

namespace
{

using Attributes = Containers::IConstNamedAttributes;
using DataModel::Controls::CParamControl;
using UIAttributeTables::ERead;

// The window's default button, and a check box drawn as a push button (each only when asked for).
constexpr UIAttributeTables::SAttributeRule kDefaultButton{"default_button", ERead::kOnWhenTrue};
constexpr UIAttributeTables::SAttributeRule kButtonStyle{"button_style", ERead::kOnWhenTrue};

// Drops the fraction, so 12.9 gives 12. Values beyond a thousand million are replaced first,
// because converting a double that does not fit an int is undefined. NaN fails the range test and
// the test for positive, and so gives -1000000000.
int WholeLength(double value)
{
    if (!(value > -1e9 && value < 1e9))
        return value > 0 ? 1000000000 : -1000000000;
    return static_cast<int>(value);
}

// The control joins the layout as a native widget, made under its host when the skin opens;
// its own size (in skin pixels) is its cell's base size.
bool AttachControl(CSkinUIElementsHandler& handler, GUI::IWidget* control, const Attributes& attributes)
{
    // The open command and the skin UI's entry are made before the layout cell. Without a skin UI
    // the control still gets its command and its cell.
    AddOpenWidgetCommand(handler, *control);
    if (ISkinUI* ui = handler.GetSkinUI())
        ui->AddNativeWidget(control);
    return AddNativeWidget(handler, control, nullptr, attributes, SCellOptions{false, true, true});
}

// The param binding and editing attributes of both param controls.
bool SetupParamControl(CSkinUIElementsHandler& handler, CParamControl& control, const Attributes& attributes)
{
    // Connects through the writable interface, since both controls change the param as well as
    // show it.
    handler.ConnectByRef<CParamControl, DataModel::ICaptureParam>(ModelAttributes::Rules::kParamId, control, attributes,
                                                                  "");
    return ApplyDraggableParamControlAttributes(handler, control, attributes, "");
}

} // namespace

// For a control whose own size is 75 by 23, a "width" of 80 and a scale of 1.5 give 120 by 35: the
// width is replaced, the height kept, and 34.5 is rounded up.
bool ApplyNativeWidgetSize(GUI::IWidget& widget, const Attributes& attributes, double scale)
{
    using UIAttributeTables::ReadAttribute;
    const int width = WholeLength(ReadAttribute(attributes, UIAttributeTables::Rules::kGivenWidth).real);
    const int height = WholeLength(ReadAttribute(attributes, UIAttributeTables::Rules::kGivenHeight).real);
    Core::C2DSize size = widget.GetSize();
    // The comparison comes after truncation and before scaling, while -1 still means absent. Other
    // negative lengths are taken over and end as 0 in the clamp below.
    if (width != -1)
        size.width = width;
    if (height != -1)
        size.height = height;
    size.width = std::clamp(ScaleLength(size.width, scale), 0, Graphics::kMaxPictureSide);
    size.height = std::clamp(ScaleLength(size.height, scale), 0, Graphics::kMaxPictureSide);
    widget.SetSize(size);
    return true;
}

bool StartSystemActionButton(CSkinUIElementsHandler& handler, const Attributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    auto* button = new DataModel::GUIWidgets::CGUISysActionButton();
    handler.ConnectByRef<DataModel::GUIWidgets::CGUISysActionButton, DataModel::Objects::IConstAction>(
        UIAttributeTables::Rules::kActionId, *button, attributes, "");
    // The window of the entry being built may be null, in which case the default state is set on
    // the button itself.
    GUI::IWindow* window = handler.GetCurrentWidgetEntry().window;
    const bool isDefault = UIAttributeTables::ReadFlag(attributes, kDefaultButton);
    if (window != nullptr)
    {
        GUI::CDefaultButtonManager& buttons = window->GetDefaultButtonManager();
        // The button is added to the window's manager whether or not it asks to be the default. If
        // several in one window ask, SetDefaultButton is called for each in document order.
        buttons.AddButton(button);
        if (isDefault)
            buttons.SetDefaultButton(button);
    }
    else if (isDefault)
        button->SetDefault(true);
    if (style.font.font != nullptr)
        button->SetFont(*style.font.font);
    // Comes after the font, so the size used for a side that is not given is the one the control
    // has with that font.
    ApplyNativeWidgetSize(*button, attributes, style.layoutScale);
    bool result = AttachControl(handler, button, attributes);
    // The font is exposed under the element's id after the control is attached, and also when
    // attaching failed, because the call stands left of the &&.
    if (const auto exposure = UIAttributeTables::OpenElementExposure(handler, attributes))
        result = ExposeFont(handler, style.layoutScale, exposure.id, attributes, *button) && result;
    return result;
}

bool StartSystemParamCheckbox(CSkinUIElementsHandler& handler, const Attributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    auto* box = new DataModel::GUIWidgets::CGUISysParamCheckBox();
    // Kept apart and joined at the return, so that a failure here still leaves the box styled,
    // sized and attached.
    const bool applied = SetupParamControl(handler, box->GetParamControl(), attributes);
    box->SetButtonStyle(UIAttributeTables::ReadFlag(attributes, kButtonStyle));
    ApplyNativeWidgetSize(*box, attributes, style.layoutScale);
    return AttachControl(handler, box, attributes) && applied;
}

bool StartSystemParamDropdownList(CSkinUIElementsHandler& handler, const Attributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    auto* list = new DataModel::GUIWidgets::CGUISysParamDropDownList();
    bool result = SetupParamControl(handler, list->GetParamControl(), attributes);
    // Item texts: "content" replaces the template, the value-text attributes format "{value}".
    CAttributeOverlay texts(attributes);
    // Replaces the format only when the skin gives one. Unlike PARAM_TEXT, no default "content" is
    // put in, so a missing one is left to the formatter's reader.
    if (const char* format = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kValueFormat))
        texts.SetValue("value_format", BoundValueFormat(format).c_str());
    result = handler.GetModelFactory().ReadDataToTextAttributes(list->GetTextFormatter(), texts, "") && result;
    // Set before the size is applied, which starts from the list's current size.
    if (style.font.font != nullptr)
        list->SetFont(*style.font.font);
    ApplyNativeWidgetSize(*list, attributes, style.layoutScale);
    result = AttachControl(handler, list, attributes) && result;
    if (const auto exposure = UIAttributeTables::OpenElementExposure(handler, attributes))
        result = ExposeFont(handler, style.layoutScale, exposure.id, attributes, *list) && result;
    return result;
}

// Ties the three tags to their start functions; the handler needs this before it parses a skin
// that uses them.
void RegisterSystemControlStartHandlers(CSkinUIElementsHandler& handler)
{
    RegisterStartHandler(handler, "SYSTEM_ACTION_BUTTON", &StartSystemActionButton);
    RegisterStartHandler(handler, "SYSTEM_PARAM_CHECKBOX", &StartSystemParamCheckbox);
    RegisterStartHandler(handler, "SYSTEM_PARAM_DROPDOWN_LIST", &StartSystemParamDropdownList);
}

} // namespace Velmo::AppEngine::SkinUI
