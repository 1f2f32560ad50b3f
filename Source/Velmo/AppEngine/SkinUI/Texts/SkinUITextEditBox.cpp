/*
 * Builds native edit boxes for a writable string or for a param edited as text. Each start handler
 * opens the element, creates its box and connects it to the model, then passes it to
 * ApplyTextEditBoxAttributes, which does the shared work: look, size, open command and attachment
 * to the skin. The handlers do not delete the box themselves, so that shared step must be reached
 * on every path.
 */
#include "Velmo/AppEngine/SkinUI/Texts/SkinUITextEditBox.h"

#include <string>

#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIConnections.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIParamTexts.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUISystemControls.h"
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

namespace Velmo::AppEngine::SkinUI
{

namespace
{
using UIAttributeTables::ERead;
using UIAttributeTables::SAttributeRule;
// The background while editing: its own colour, else the background colour, else the box's.
constexpr SAttributeRule kEditColorText{"background_edit_color", ERead::kText};
// Names the same attribute as the rule above: the text form tells whether it was given, the colour
// form reads its value.
constexpr SAttributeRule kEditColor{"background_edit_color", ERead::kColor};
// Edges shown unless turned off; the string changes on each key only when asked for.
constexpr SAttributeRule kShowEdges{"show_edges", ERead::kOnUnlessFalse};
constexpr SAttributeRule kChangeOnType{"change_on_type", ERead::kOnWhenTrue};
} // namespace

bool ApplyTextEditBoxAttributes(CSkinUIElementsHandler& handler, DataModel::GUIWidgets::CGUISysTextEditBox& box,
                                const SElementStyle& style, const Containers::IConstNamedAttributes& attributes)
{
    box.SetTextColor(ColorFromRef(style.textColor));
    namespace Rules = UIAttributeTables::Rules;
    // Remembered because it decides twice: whether the box's background changes, and whether that
    // colour also serves while editing.
    const bool hasBackground = !UIAttributeTables::IsUnset(attributes, Rules::kBackgroundColorText);
    if (hasBackground)
        box.SetBackgroundColor(
            UIAttributeTables::ReadColor(attributes, Rules::kBackgroundColor, box.GetBackgroundColor()));
    // With only "background_color" given, both states get that colour; with only
    // "background_edit_color", the normal background stays the box's own. With neither, the
    // pointer is null and both colours stay.
    const SAttributeRule* editColor = !UIAttributeTables::IsUnset(attributes, kEditColorText) ? &kEditColor
                                      : hasBackground                                         ? &Rules::kBackgroundColor
                                                                                              : nullptr;
    if (editColor != nullptr)
        box.SetEditBackgroundColor(UIAttributeTables::ReadColor(attributes, *editColor, box.GetEditBackgroundColor()));
    box.SetShowEdges(UIAttributeTables::ReadFlag(attributes, kShowEdges));
    // Without a font in the style, the box keeps the one it has.
    if (style.font.font != nullptr)
        box.SetFont(*style.font.font);
    box.SetChangeOnType(UIAttributeTables::ReadFlag(attributes, kChangeOnType));

    ApplyNativeWidgetSize(box, attributes, style.layoutScale);
    AddOpenWidgetCommand(handler, box);
    if (ISkinUI* ui = handler.GetSkinUI())
        ui->AddNativeWidget(&box);
    bool result = AddNativeWidget(handler, &box, nullptr, attributes, SCellOptions{false, true, true});
    // ExposeFont stands first in the condition so that it runs even when attaching the widget
    // failed; a failure of either makes the result false.
    if (const auto exposure = UIAttributeTables::OpenElementExposure(handler, attributes))
        result = ExposeFont(handler, style.layoutScale, exposure.id, attributes, box) && result;
    return result;
}

bool StartTextEditBox(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    auto* box = new DataModel::GUIWidgets::CGUISysStringEditBox();
    // The string is connected by reference through its id, before the shared attributes are
    // applied.
    handler.ConnectByRef<DataModel::GUIWidgets::CGUISysStringEditBox, DataModel::ICaptureString>(
        UIAttributeTables::Rules::kStringId, *box, attributes, "");
    return ApplyTextEditBoxAttributes(handler, *box, style, attributes);
}

bool StartParamTextEditBox(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    auto* box = new DataModel::GUIWidgets::CGUISysParamTextEditBox();
    // The connection goes to the param text control inside the box, not to the box itself as with
    // the string version.
    handler.ConnectByRef<DataModel::Controls::CParamTextControl, DataModel::ICaptureParam>(
        ModelAttributes::Rules::kParamId, box->GetParamTextControl(), attributes, "");
    // The result is kept and not returned at once: a format failure must not stop the shared step,
    // which takes the box over. For the same reason the call stands before "formatted" in the
    // condition below, where the reverse order would skip it.
    const bool formatted = ApplyParamTextFormatAttributes(handler, box->GetTextFormatter(), attributes);
    return ApplyTextEditBoxAttributes(handler, *box, style, attributes) && formatted;
}

void RegisterTextEditBoxStartHandler(CSkinUIElementsHandler& handler)
{
    RegisterStartHandler(handler, "TEXT_EDIT_BOX", &StartTextEditBox);
    RegisterStartHandler(handler, "PARAM_TEXT_EDIT_BOX", &StartParamTextEditBox);
}

} // namespace Velmo::AppEngine::SkinUI
