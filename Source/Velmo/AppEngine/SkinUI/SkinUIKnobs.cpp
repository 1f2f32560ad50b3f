/*
 * Builds the knob and slider elements that turn an area of the skin into a control for a param.
 * Registration ties each tag name to a start function, which begins the element to get its scales,
 * creates the widget, applies the shared settings, sizes it, publishes its pushed state and
 * finally adds it to the skin. Failures are collected in a flag and do not stop the later steps,
 * so an element with a bad attribute is still built. The mouse settings are a separate function
 * because other param controls read them too.
 */
#include "Velmo/AppEngine/SkinUI/SkinUIKnobs.h"

#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/SkinUIConnections.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementFrame.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/AppEngine/SkinUI/SkinUIExposures.h"
#include "Velmo/AppEngine/SkinUI/SkinUIParamControls.h"
#include "Velmo/AppEngine/SkinUI/SkinUIPlacement.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/DataModel/GUIWidgets/GUIInvisibleParamKnob.h"
#include "Velmo/DataModel/GUIWidgets/GUIInvisibleParamLinearSlider.h"
#include "Velmo/DataModel/GUIWidgets/SkinLinearParamSlider.h"
#include "Velmo/DataModel/InterfaceIds.h"

namespace Velmo::AppEngine::SkinUI
{

namespace
{

using Containers::IConstNamedAttributes;
using DataModel::Controls::CParamControl;

System::ITimerProvider* TimerProvider(CSkinUIElementsHandler& handler)
{
    // Null without a skin model, and the widgets are then constructed with a null provider.
    ISkinModel* model = handler.GetModelFactory().GetSkinModel();
    return model != nullptr ? model->GetTimerProvider() : nullptr;
}

// The settings shared by the controls of both elements, in the order they are applied:
// param binding, fine ratio and value exposures, default keys, pixel range, mouse settings,
// drag orientation.
template <class TWidget>
bool SetupControl(CSkinUIElementsHandler& handler, TWidget& widget, const IConstNamedAttributes& attributes,
                  double scale)
{
    handler.ConnectByRef<CParamControl, DataModel::ICaptureParam>("param_id", widget.GetParamControl(), attributes,
                                                                   "");
    bool result = ApplyDraggableParamControlAttributes(handler, widget.GetParamControl(), attributes, "");
    // The call stands left of "&& result" so that the key settings are processed even if the step
    // before failed.
    result = handler.GetModelFactory().ProcessEnabledAttribute(widget.GetKeyboardControl(), attributes,
                                                               "default_keys_") &&
             result;
    // -1 doubles as "not given": the widget then keeps the range it already has. Other values are
    // scaled from skin units first.
    const int pixelRange = attributes.GetInt("pixel_range", -1);
    if (pixelRange != -1)
        widget.SetPixelRange(ScaleLength(pixelRange, scale));
    ApplyMouseControlAttributes(widget.GetMouseControl(), &widget.GetKeyboardControl(), attributes);
    // Only "horizontal" selects the horizontal drag; a missing or different value sets it to
    // false.
    widget.GetMouseControl().SetHorizontal(attributes.AttributeEquals("orientation", "horizontal"));
    return result;
}

} // namespace

void ApplyMouseControlAttributes(DataModel::GUIWidgets::CParamKnobMouseControl& mouse,
                                 DataModel::GUIWidgets::CParamKnobKeyboardControl* keys,
                                 const IConstNamedAttributes& attributes)
{
    // This can only switch the dialog off. Without the attribute, both flags keep the values they
    // had, whereas the settings below are written on each call.
    if (attributes.IsFalse("fine_edit_dialog_enabled"))
    {
        mouse.fineEditEnabled = false;
        if (keys != nullptr)
            keys->fineEditEnabled = false;
    }
    mouse.SetResetModifierKey(attributes.AttributeEquals("reset_modifier_key", "ctrl")
                                  ? DataModel::GUIWidgets::CParamKnobMouseControl::kControl
                                  : DataModel::GUIWidgets::CParamKnobMouseControl::kAlt);
    mouse.SetReverseMouseWheel(attributes.AttributeEquals("reverse_mouse_wheel", "true"));
    const int delay = attributes.GetInt("mouse_wheel_end_capture_delay_ms", 200);
    // Negative delays become 0: a missing attribute gives 200, "-50" gives 0.
    mouse.wheelEndCaptureDelayMs = delay < 0 ? 0 : delay;
}

bool StartInvisibleParamKnob(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    // Comes first because the style supplies both scales: scale for the pixel range, layoutScale
    // for the widget's size.
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    auto* knob = new DataModel::GUIWidgets::CGUIInvisibleParamKnob(nullptr, TimerProvider(handler));
    bool result = SetupControl(handler, *knob, attributes, style.scale);
    ApplyGraphicsSize(*knob->GetGraphics(), attributes, style.layoutScale);
    result = ExposePushedState(handler, knob->GetWidgetState(), attributes) && result;
    // AddLightWidget is the left operand, so the new knob is handed over even when an earlier step
    // failed; otherwise nothing would take it.
    return AddLightWidget(handler, knob, attributes, SCellOptions{true, true, true}, 1) && result;
}

// Same steps as the knob, except that the pixel range has to be applied a second time.
bool StartInvisibleParamSlider(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    auto* slider = new DataModel::GUIWidgets::CGUIInvisibleParamLinearSlider(nullptr, TimerProvider(handler));
    bool result = SetupControl(handler, *slider, attributes, style.scale);
    ApplyGraphicsSize(*slider->GetGraphics(), attributes, style.layoutScale);
    // The size just set gave the drag range; a given "pixel_range" wins over it.
    const int pixelRange = attributes.GetInt("pixel_range", -1);
    // SetupControl has already set this range, but sizing the graphics replaced it, so it must be
    // set again here, after ApplyGraphicsSize.
    if (pixelRange != -1)
        slider->SetPixelRange(ScaleLength(pixelRange, style.scale));
    result = ExposePushedState(handler, slider->GetPushableState(), attributes) && result;
    return AddLightWidget(handler, slider, attributes, SCellOptions{true, true, true}, 1) && result;
}

// Must run before a skin is parsed, or the parser has no start function for these two tags.
void RegisterKnobStartHandlers(CSkinUIElementsHandler& handler)
{
    RegisterStartHandler(handler, "INVISIBLE_PARAM_KNOB", &StartInvisibleParamKnob);
    RegisterStartHandler(handler, "INVISIBLE_PARAM_SLIDER", &StartInvisibleParamSlider);
}

} // namespace Velmo::AppEngine::SkinUI
