#pragma once

// The elements that show native system controls bound to the model: a push button that runs
// an action (SYSTEM_ACTION_BUTTON), a check box (SYSTEM_PARAM_CHECKBOX) and a drop-down list
// (SYSTEM_PARAM_DROPDOWN_LIST) that set a param. Loading thread only.

#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementSteps.h"

namespace Velmo::GUI
{
class IWidget;
}

namespace Velmo::AppEngine::SkinUI
{

// "width" and "height" (reals, -1 absent) replace the control's size where given, then both
// dimensions are multiplied by the scale (rounded half away from zero, at most the largest
// picture side). True.
bool ApplyNativeWidgetSize(GUI::IWidget& widget, const Containers::IConstNamedAttributes& attributes, double scale);

bool StartSystemActionButton(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartSystemParamCheckbox(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartSystemParamDropdownList(CSkinUIElementsHandler& handler,
                                  const Containers::IConstNamedAttributes& attributes);

// Registers the three with the handler's parser.
void RegisterSystemControlStartHandlers(CSkinUIElementsHandler& handler);

} // namespace Velmo::AppEngine::SkinUI
