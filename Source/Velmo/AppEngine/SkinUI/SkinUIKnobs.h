#pragma once

// Knob and slider elements that make an area of the skin drive a writable param:
// INVISIBLE_PARAM_KNOB and INVISIBLE_PARAM_SLIDER. Loading thread only.

namespace Velmo::Containers
{
class IConstNamedAttributes;
}
namespace Velmo::AppEngine
{
class CSkinUIElementsHandler;
}
namespace Velmo::DataModel::GUIWidgets
{
class CParamKnobMouseControl;
class CParamKnobKeyboardControl;
} // namespace Velmo::DataModel::GUIWidgets

namespace Velmo::AppEngine::SkinUI
{

bool StartInvisibleParamKnob(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
bool StartInvisibleParamSlider(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes);
// Registers both with the handler's parser.
void RegisterKnobStartHandlers(CSkinUIElementsHandler& handler);

// The mouse settings every param control element reads the same way: "reset_modifier_key"
// (only "ctrl" gives Ctrl, else Alt), "reverse_mouse_wheel" (only "true"),
// "mouse_wheel_end_capture_delay_ms" (200) and "fine_edit_dialog_enabled" (off only when false).
// `keys` may be null.
void ApplyMouseControlAttributes(DataModel::GUIWidgets::CParamKnobMouseControl& mouse,
                                 DataModel::GUIWidgets::CParamKnobKeyboardControl* keys,
                                 const Containers::IConstNamedAttributes& attributes);

} // namespace Velmo::AppEngine::SkinUI
