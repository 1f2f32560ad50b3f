#pragma once

// Knob and slider elements that drive a writable param: IMAGE_PARAM_KNOB (a film strip),
// IMAGE_PARAM_SLIDER (track, selected part and thumb pictures), and INVISIBLE_PARAM_KNOB and
// INVISIBLE_PARAM_SLIDER, which draw nothing. Loading thread only.

#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementSteps.h"

namespace Velmo::DataModel::GUIWidgets
{
class CParamKnobMouseControl;
class CParamKnobKeyboardControl;
} // namespace Velmo::DataModel::GUIWidgets

namespace Velmo::AppEngine::SkinUI
{

bool StartImageParamKnob(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartImageParamSlider(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartInvisibleParamKnob(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartInvisibleParamSlider(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
// Registers the four with the handler's parser.
void RegisterKnobStartHandlers(CSkinUIElementsHandler& handler);

// The mouse settings every param control element reads the same way: "reset_modifier_key"
// (only "ctrl" gives Ctrl, else Alt), "reverse_mouse_wheel" (only "true"),
// "mouse_wheel_end_capture_delay_ms" (200) and "fine_edit_dialog_enabled" (off only when false).
// `keys` may be null.
void ApplyMouseControlAttributes(DataModel::GUIWidgets::CParamKnobMouseControl& mouse,
                                 DataModel::GUIWidgets::CParamKnobKeyboardControl* keys,
                                 const Containers::IConstNamedAttributes& attributes);

} // namespace Velmo::AppEngine::SkinUI
