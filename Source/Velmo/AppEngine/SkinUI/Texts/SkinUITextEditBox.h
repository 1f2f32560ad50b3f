#pragma once

// TEXT_EDIT_BOX and PARAM_TEXT_EDIT_BOX: native edit boxes bound to a writable string or to a
// param edited as text, with their colours, edges, font and change-on-type setting. Loading
// thread only.

#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementSteps.h"

namespace Velmo::DataModel::GUIWidgets
{
class CGUISysTextEditBox;
}

namespace Velmo::AppEngine::SkinUI
{

struct SElementStyle;

// The box's colours ("background_color", "background_edit_color", else "background_color"),
// edges ("show_edges"), the element's font and text colour, "change_on_type", its size, its
// native attach and the font objects under its id. Takes the box over.
bool ApplyTextEditBoxAttributes(CSkinUIElementsHandler& handler, DataModel::GUIWidgets::CGUISysTextEditBox& box,
                                const SElementStyle& style, const Containers::IConstNamedAttributes& attributes);

bool StartTextEditBox(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);

// "param_id" edited as text, shown with the text format attributes of the param texts.
bool StartParamTextEditBox(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);

// Registers both with the handler's parser.
void RegisterTextEditBoxStartHandler(CSkinUIElementsHandler& handler);

} // namespace Velmo::AppEngine::SkinUI
