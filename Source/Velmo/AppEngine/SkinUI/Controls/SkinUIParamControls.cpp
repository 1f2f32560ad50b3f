/*
 * Turns attributes into the settings of param viewers and controls, and exposes their state as
 * params of the skin model. Settings are applied first and work without an exposure; the exposures
 * follow only when the element can be opened for them. A draggable control passes through the
 * viewer steps, then gains its fine ratio, its capture links with the skin UI and its value and
 * capturing params. A curve viewer runs the viewer steps once for each of its two axes. The
 * capturing param relies on a small state object that the model owns and the skin UI's disconnect
 * cuts off from the control.
 */
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIParamControls.h"

#include <algorithm>
#include <memory>
#include <string>

#include "Velmo/AppEngine/ModelFactory/DerivedParams.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIExposures.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIPaintCounts.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/CoreUtilities/DestroyAdapter.h"
#include "Velmo/DataModel/Controls/ParamControl.h"
#include "Velmo/GUIWidgets/CaptureValueWrapper.h"
#include "Velmo/GUIWidgets/ConstCaptureValueWrapper.h"
#include "Velmo/GUIWidgets/CurveViewerControl.h"
#include "Velmo/GUIWidgets/GetValueConverter.h"
#include "Velmo/DataModel/Controls/ParamViewerConfig.h"

namespace Velmo::AppEngine::SkinUI
{

namespace
{

using DataModel::Controls::CParamControl;
using DataModel::Objects::CParamInfo;
using DataModel::Objects::IConstParamInfo;
using DataModel::Controls::IParamViewerConfig;
using UIAttributeTables::ERead;
using UIAttributeTables::SAttributeValue;

using ViewerExposure = UIAttributeTables::TExposure<IParamViewerConfig>;

// A param viewer's attributes beside its table, each also under the viewer's prefix: the
// largest zoom (the exposed zoom's range, 10 when not given), the response curve's name and
// the fine drag's ratio.
constexpr UIAttributeTables::SAttributeRule kMaxZoom{"max_zoom", ERead::kDouble};
constexpr UIAttributeTables::SAttributeRule kResponseCurve{"response_curve", ERead::kText};
constexpr UIAttributeTables::SAttributeRule kFineRatio{"fine_ratio", ERead::kInt, 10};

// id.<prefix>zoom: from 1 to the element's prefix + "max_zoom" (10 when not given).
bool ExposeZoom(CSkinUIElementsHandler& handler, const Containers::IConstNamedAttributes& attributes,
                const char* prefix, IParamViewerConfig& control, const ViewerExposure& exposure)
{
    // Works on a copy, because the exposure passed in belongs to a constant table shared by all
    // viewers.
    ViewerExposure bounded = exposure;
    // The table's own maximum is the fallback: with no "max_zoom" the range is 1 to 10, and
    // "x_max_zoom" of 25 under the prefix "x_" makes it 1 to 25.
    bounded.max = UIAttributeTables::ReadAttribute(attributes, UIAttributeTables::WithFallback(kMaxZoom, exposure.max),
                                                   prefix != nullptr ? prefix : "")
                      .real;
    return UIAttributeTables::ExposeThrough<IParamViewerConfig, &IParamViewerConfig::GetZoom,
                                            &IParamViewerConfig::SetZoom, &IParamViewerConfig::GetZoomChangedEvent>(
        handler, attributes, prefix, control, bounded);
}

// The zoom, offset, position zoom and mapping of a param viewer, each under the viewer's
// prefix ("x_zoom" ...); the zoom and the offset are exposed under it too (id.x_zoom ...).
constexpr UIAttributeTables::TAttribute<IParamViewerConfig> kViewerAttributes[] = {
    {{"zoom", ERead::kDouble, 1},
     [](IParamViewerConfig& c, const SAttributeValue& v) { c.SetZoom(v.real); },
     {.name = "zoom",
      .type = UIAttributeTables::EParamType::kReal,
      .min = 1,
      .max = 10,
      .rangeAttributes = true,
      .expose = &ExposeZoom}},
    {{"offset", ERead::kDouble, 0},
     [](IParamViewerConfig& c, const SAttributeValue& v) { c.SetOffset(v.real); },
     {.name = "offset",
      .type = UIAttributeTables::EParamType::kReal,
      .max = 1,
      .expose = &UIAttributeTables::ExposeThrough<IParamViewerConfig, &IParamViewerConfig::GetOffset,
                                                  &IParamViewerConfig::SetOffset,
                                                  &IParamViewerConfig::GetOffsetChangedEvent>}},
    {{"enable_positions_zoom", ERead::kOnWhenTrue},
     [](IParamViewerConfig& c, const SAttributeValue& v) { c.SetPositionsZoomEnabled(v.flag); }},
    {{"positions_zoom_base_factor", ERead::kInt, 1},
     [](IParamViewerConfig& c, const SAttributeValue& v) { c.SetPositionsZoomBaseFactor(v.integer); }},
    {{"max_positions_zoom", ERead::kInt, -1},
     [](IParamViewerConfig& c, const SAttributeValue& v) { c.SetMaxPositionsZoom(v.integer); }},
    {{"scale", ERead::kEquals, 0, "log"},
     [](IParamViewerConfig& c, const SAttributeValue& v) { c.SetLogScale(v.flag); }},
    {{"use_parameter_curve", ERead::kOnUnlessFalse},
     [](IParamViewerConfig& c, const SAttributeValue& v) { c.SetUseParamPositionMapper(v.flag); }},
};

using DataModel::Controls::CCurveViewer;

// A curve's orientation, exactly "vertical" or horizontal (exposed as id.orientation,
// "horizontal;vertical").
constexpr UIAttributeTables::TAttribute<CCurveViewer> kCurveViewerAttributes[] = {
    {UIAttributeTables::Rules::kVertical,
     [](CCurveViewer& viewer, const SAttributeValue& v) { viewer.SetVertical(v.flag); },
     {.name = "orientation",
      .type = UIAttributeTables::EParamType::kTwoState,
      .max = 1,
      .words = "horizontal;vertical",
      .expose = &UIAttributeTables::ExposeThrough<CCurveViewer, &CCurveViewer::IsVertical, &CCurveViewer::SetVertical,
                                                  &CCurveViewer::GetChangedEvent>}},
};

// Follows a control's capture as one state with one change event. The skin model keeps it,
// and the model may be cleared after the widgets that own the controls are gone: the skin
// UI's disconnect detaches it first (CCaptureStateDetach).
class CControlCaptureState
{
public:
    // The control's capture is watched, not owned. In the body `capture` means the parameter,
    // which hides the member of the same name. The listener member is already built when it is
    // added, since members are initialized before the body runs.
    explicit CControlCaptureState(Core::IConstCapture& capture) : capture(&capture)
    {
        capture.GetCaptureBeginEvent().AddListener(listener);
        capture.GetCaptureEndEvent().AddListener(listener);
    }
    // Takes the listener off the events before it is destroyed; otherwise a control that outlives
    // this object would call into freed memory.
    ~CControlCaptureState() { Detach(); }
    // A copy would carry a listener bound to the first object and not added to any event, so
    // copying is ruled out.
    CControlCaptureState(const CControlCaptureState&) = delete;
    CControlCaptureState& operator=(const CControlCaptureState&) = delete;
    // Reads as false once detached, so a param still held by the model can be read after the
    // control is gone.
    bool IsCapturing() const { return capture != nullptr && capture->IsCapturing(); }
    Core::IEventProvider& GetChangedEvent() { return changed; }
    // May be called repeatedly: the null pointer marks the work as done. Must first run while the
    // control still exists, since it reaches into the control's events. Listeners of the changed
    // event are not told.
    void Detach()
    {
        if (capture == nullptr)
            return;
        capture->GetCaptureBeginEvent().RemoveListener(listener);
        capture->GetCaptureEndEvent().RemoveListener(listener);
        capture = nullptr;
    }

private:
    // Begin and end arrive here alike; a listener learns which it was by calling IsCapturing.
    void OnChange() { changed.Notify(); }

    // Null from Detach on, which is what IsCapturing and Detach itself test.
    Core::IConstCapture* capture;
    Core::CEventProvider changed;
    Core::TCommand<CControlCaptureState> listener{this, &CControlCaptureState::OnChange};
};

// What the model keeps of a capture state; the detach command only watches it.
struct SControlCaptureStateHolder
{
    // The lasting strong reference: the state lives as long as the model keeps this holder.
    std::shared_ptr<CControlCaptureState> state;
};

// Detaches a capture state from its control when the skin UI disconnects (or is destroyed).
class CCaptureStateDetach : public Core::ICommand
{
public:
    // The weak reference keeps the command from prolonging the state's life when the model is
    // cleared before the skin UI disconnects.
    explicit CCaptureStateDetach(std::weak_ptr<CControlCaptureState> state) : state(std::move(state)) {}
    // Covers a command destroyed without having been executed. After a normal run the second call
    // finds the state detached or gone and does nothing.
    ~CCaptureStateDetach() override { Execute(); }
    void Execute() override
    {
        // The lock fails once the model has dropped the state, whose destructor has then already
        // detached it. While it holds, the state cannot vanish in the middle of Detach.
        if (auto alive = state.lock())
            alive->Detach();
    }

private:
    std::weak_ptr<CControlCaptureState> state;
};

} // namespace

bool ExposeParamControlValue(CSkinUIElementsHandler& handler, CParamControl& control,
                             const Containers::IConstNamedAttributes& attributes, const char* prefix)
{
    const UIAttributeTables::SElementExposure exposure = UIAttributeTables::OpenElementExposure(handler, attributes);
    // Having nothing to expose counts as success, whereas the missing model below is a failure,
    // because an exposure was asked for and cannot be made.
    if (!exposure)
        return true;
    CSkinModelFactory& factory = *exposure.factory;
    ISkinModel* model = exposure.SkinModel();
    if (model == nullptr)
        return false;
    // For the id "pad" and the prefix "x_" the names become "pad.x_value" and "pad.x_capturing"; a
    // null prefix adds nothing.
    const std::string base = exposure.Name(".") + (prefix != nullptr ? prefix : "");
    bool result = true;

    const std::string valueName = base + "value";
    if (exposure.Wants(valueName))
    {
        using Wrapper = DataModel::TCaptureValueWrapper<CParamControl, IConstParamInfo, CParamInfo, double, double,
                                                        DataModel::DefaultGetValueConverter<double, double, double>>;
        // The exposed value is the control's position, not the param's own value. The control is
        // passed twice, as the object read and written and as the capture, so holding the exposed
        // param captures the control. The cast picks one overload of GetPosition.
        auto* wrapper = new Wrapper(&control, static_cast<double (CParamControl::*)() const>(&CParamControl::GetPosition),
                                    &CParamControl::SetPosition, control.GetPositionChangedEvent(), &control);
        CParamInfo& info = wrapper->GetInfo();
        info.SetType(2);
        info.SetName(valueName.c_str());
        // The "value" attributes are read in between on purpose: range, default and type are
        // written afterwards, so whatever the read left in them is replaced and the position keeps
        // its range of 0 to 1.
        const bool described = factory.ReadDerivedInfoAttributes(info, attributes, "value");
        info.SetMin(0);
        info.SetMax(1);
        info.SetDefault(control.GetPosition());
        info.SetType(1);
        // The param is added even when its attributes could not be read; that failure shows only
        // in the result.
        result = model->AddParam(valueName.c_str(), wrapper, exposure.filter, 1) && described;
    }

    const std::string capturingName = base + "capturing";
    if (exposure.Wants(capturingName))
    {
        auto shared = std::make_shared<CControlCaptureState>(control);
        // The plain pointer is taken now because `shared` is moved from below, and the wrapper
        // still needs the object.
        CControlCaptureState* state = shared.get();
        // Must come before the move: the command builds its weak reference from `shared`, which is
        // empty afterwards. Without a skin UI no command is added, and only the state's own
        // destructor detaches it.
        if (ISkinUI* ui = handler.GetSkinUI())
            ui->AddDisconnectCommand(new CCaptureStateDetach(shared));
        // From here the model's holder keeps the state alive, and the wrapper's plain pointer
        // depends on it.
        model->KeepObject(new CoreUtilities::TDestroyAdapter<SControlCaptureStateHolder>(
            new SControlCaptureStateHolder{std::move(shared)}));
        using Wrapper = DataModel::TConstCaptureValueWrapper<CControlCaptureState, IConstParamInfo, CParamInfo, bool,
                                                             DataModel::DefaultGetValueConverter<bool, double, bool>>;
        // Built as a const wrapper from a getter and a changed event without a setter, so skins
        // can read and follow the capture but not start one.
        auto* wrapper = new Wrapper(state, &CControlCaptureState::IsCapturing, &state->GetChangedEvent(), nullptr);
        CParamInfo& info = wrapper->GetInfo();
        info.SetType(0);
        // Read before the name: the capturing object keeps its id as its name.
        const bool described = factory.ReadDerivedInfoAttributes(info, attributes, "value");
        info.SetName(capturingName.c_str());
        info.SetMin(0);
        info.SetMax(1);
        info.SetDefault(0);
        info.SetType(0);
        // Again the add comes first, so neither a failed read nor a failure with the value param
        // above prevents it.
        result = model->AddConstParam(capturingName.c_str(), wrapper, exposure.filter, 1) && described && result;
    }
    return result;
}

bool ApplyParamControlSettings(CSkinUIElementsHandler& handler, DataModel::Controls::IParamViewerConfig& control,
                               const Containers::IConstNamedAttributes& attributes, const char* prefix,
                               int minimumPositions)
{
    // A null prefix becomes an empty string here, as constructing a std::string from null is
    // undefined.
    const std::string p = prefix != nullptr ? prefix : "";
    const int positions =
        UIAttributeTables::ReadAttribute(attributes, UIAttributeTables::Rules::kPositionsCount, p).integer;
    // With no count (-1) and a minimum of 0 the control keeps its own count. With a minimum of 2,
    // both -1 and 1 give 2. The cap is applied last, so it wins even over the minimum.
    if (positions != -1 || minimumPositions != 0)
        control.SetPositionsCount(std::min(std::max(positions, minimumPositions), DataModel::kMaxExposedPositionsCount));
    // Set on every call, so an element without the attribute gets whatever code stands for a
    // missing name rather than keeping an earlier curve.
    control.SetResponseCurve(
        DataModel::Controls::ResponseCurveCode(UIAttributeTables::ReadText(attributes, kResponseCurve, p)));
    // The reverse attribute alone decides the result; the other settings report no failure.
    const bool result = handler.GetModelFactory().ProcessReverseAttribute(control, attributes, p.c_str());
    UIAttributeTables::ApplyAttributes(kViewerAttributes, attributes, control, p);
    return result;
}

bool ApplyParamControlAttributes(CSkinUIElementsHandler& handler, DataModel::Controls::IParamViewerConfig& control,
                                 const Containers::IConstNamedAttributes& attributes, const char* prefix,
                                 int minimumPositions)
{
    const std::string p = prefix != nullptr ? prefix : "";
    bool result = ApplyParamControlSettings(handler, control, attributes, prefix, minimumPositions);
    // An element that cannot be opened for exposure is finished here, with its settings already
    // applied.
    if (!UIAttributeTables::OpenElementExposure(handler, attributes))
        return result;

    // Every position may be drawn: writes stay within what a paint can hold.
    result = ExposePaintCount<IParamViewerConfig>(handler, attributes, p.c_str(), "positions_count", control,
                                                  &IParamViewerConfig::GetPositionsCount,
                                                  &IParamViewerConfig::SetPositionsCount) &&
             result;

    // Uses the same table and prefix as the settings step, so a new row there with an exposure is
    // both read and exposed without a change here.
    return UIAttributeTables::ExposeAttributes(handler, kViewerAttributes, attributes, control, p.c_str()) && result;
}

bool ApplyDraggableParamControlAttributes(CSkinUIElementsHandler& handler, CParamControl& control,
                                          const Containers::IConstNamedAttributes& attributes, const char* prefix)
{
    const std::string p = prefix != nullptr ? prefix : "";
    // The outcome is kept for the end instead of returned at once, because the fine ratio, the
    // capture links and the value params must be set up even if a setting failed. A minimum of 0
    // leaves an ungiven positions count alone.
    const bool settings = ApplyParamControlAttributes(handler, control, attributes, prefix, 0);
    // Done here because the viewer steps see only the IParamViewerConfig interface, while the fine
    // ratio is set on the param control.
    control.SetFineFactor(UIAttributeTables::ReadAttribute(attributes, kFineRatio, p).integer);
    ISkinUI* ui = handler.GetSkinUI();
    // The capture source is added before the exposures and the capture end connected after them,
    // so the capturing state is already listening to the control when that connection is made.
    // Both steps are skipped without a skin UI, yet the exposures are still tried.
    if (ui != nullptr)
        AddCaptureSourceUntilDisconnect(*ui, control);
    const bool result = ExposeParamControlValue(handler, control, attributes, prefix);
    if (ui != nullptr)
        ui->ConnectCaptureEnd(control);
    return result && settings;
}

bool ApplyCurveViewerAxisAttributes(CSkinUIElementsHandler& handler, DataModel::Controls::CCurveViewer& viewer,
                                    const Containers::IConstNamedAttributes& attributes, const char* prefix)
{
    const std::string p = prefix != nullptr ? prefix : "";
    // The axis letter goes behind the viewer's prefix: with "c_" the x axis reads "c_x_zoom" and
    // the y axis "c_y_zoom", and without a prefix they read "x_zoom" and "y_zoom".
    bool result = ApplyParamControlAttributes(handler, viewer.GetXConfig(), attributes, (p + "x_").c_str(), 0);
    result = ApplyParamControlAttributes(handler, viewer.GetYConfig(), attributes, (p + "y_").c_str(), 0) && result;
    // The orientation is read without the prefix and exposed under it.
    UIAttributeTables::ApplyAttributes(kCurveViewerAttributes, attributes, viewer);
    // With the prefix "c_" the orientation appears as id.c_orientation, so two viewers of one
    // element can be told apart although they start from the same attribute.
    return UIAttributeTables::ExposeAttributes(handler, kCurveViewerAttributes, attributes, viewer, p.c_str()) && result;
}

bool ApplyCurveViewAttributes(CSkinUIElementsHandler& handler, DataModel::Controls::CCurveViewer& viewer,
                              const Containers::IConstNamedAttributes& attributes, const char* prefix)
{
    // Adds nothing of its own, so a change to the axis step reaches the callers of both functions.
    return ApplyCurveViewerAxisAttributes(handler, viewer, attributes, prefix);
}

} // namespace Velmo::AppEngine::SkinUI
