/*
 * Turns eight button tags into light widgets: param buttons, toggle switches, menu buttons and
 * action buttons, each in a picture form and an invisible form. A start function opens the
 * element, creates the widget, configures its control from the attributes, sizes it from its
 * pictures or from the size attributes, exposes its state and hands it to AddLightWidget. Params
 * are connected through the handler, while actions and display descriptors are looked up by queued
 * link commands, with an undo left at the skin UI. Failures are collected in a bool instead of
 * ending the function, so one bad attribute does not keep the widget out of the layout.
 */
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIButtons.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "Velmo/AppEngine/ModelFactory/ObjectLookup.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/AttributeUse.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIConnections.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIParamControls.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUIParamTexts.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIElementFrame.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIExposures.h"
#include "Velmo/AppEngine/SkinUI/Elements/SkinUIRenderAttributes.h"
#include "Velmo/AppEngine/SkinUI/Elements/UIAttributeTables.h"
#include "Velmo/AppEngine/SkinUI/Layout/SkinUIPlacement.h"
#include "Velmo/AppEngine/SkinUI/SkinUIElementsHandler.h"
#include "Velmo/AppEngine/SkinUI/Controls/SkinUITextImage.h"
#include "Velmo/AppEngine/SkinUI/GUISkinData.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/GUIWidgets/CaptureValueWrapper.h"
#include "Velmo/GUIWidgets/GUIImageActionButton.h"
#include "Velmo/GUIWidgets/GUIImageParamButton.h"
#include "Velmo/GUIWidgets/GUIImageParamDropDownList.h"
#include "Velmo/GUIWidgets/GUIImageParamToggleSwitch.h"
#include "Velmo/GUIWidgets/GUIInvisibleActionButton.h"
#include "Velmo/GUIWidgets/GUIInvisibleParamButton.h"
#include "Velmo/GUIWidgets/GUIInvisibleParamDropDownList.h"
#include "Velmo/GUIWidgets/GUIInvisibleParamToggleSwitch.h"
#include "Velmo/GUIWidgets/GetValueConverter.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/EnumToText.h"
#include "Velmo/Graphics/PNGDecoder.h"
#include "Velmo/Graphics/SharedImageResource.h"

namespace Velmo::AppEngine::SkinUI
{

namespace
{

using Containers::IConstNamedAttributes;
using DataModel::Controls::CParamControl;
namespace W = DataModel::GUIWidgets;
namespace Tables = UIAttributeTables;
namespace Rules = UIAttributeTables::Rules;

// A param button wraps around past its last position unless told not to; an action button
// acts on the release unless told to act on the press.
constexpr Tables::SAttributeRule kLoop{"loop", Tables::ERead::kOnUnlessFalse};
constexpr Tables::SAttributeRule kExecuteOnMouseDown{"execute_on_mouse_down", Tables::ERead::kOnWhenTrue};

// A deferred bind run in the linking phase, and its undoing when the skin unloads (at the
// latest when the skin lets go of it, before the widgets that own the targets).
class CLinkFunction : public Core::TIReturnCommand<bool>
{
public:
    // The function's return value becomes the result of the link command, so a bind that returns
    // false is a failed link.
    explicit CLinkFunction(std::function<bool()> link) : link(std::move(link)) {}
    bool Execute() override { return link(); }

private:
    std::function<bool()> link;
};

// Runs its function at most once, either through Execute or from the destructor. Copying is
// deleted because two copies would each carry out the same undo.
class CUnlinkFunction : public Core::ICommand
{
public:
    explicit CUnlinkFunction(std::function<void()> unlink) : unlink(std::move(unlink)) {}
    CUnlinkFunction(const CUnlinkFunction&) = delete;
    CUnlinkFunction& operator=(const CUnlinkFunction&) = delete;
    ~CUnlinkFunction() override { Execute(); }
    void Execute() override
    {
        // The member is emptied before the function is called. A second Execute, or the destructor
        // after an Execute, therefore finds nothing left to run.
        if (unlink)
            std::exchange(unlink, nullptr)();
    }

private:
    std::function<void()> unlink;
};

// Sends the bind to the model factory and the undo to the skin UI. Without a skin UI the bind is
// still queued and the undo is discarded without being run. The callers' functions capture
// references to parts of the widget, so the widget has to outlive both commands.
void QueueLink(CSkinUIElementsHandler& handler, std::function<bool()> link, std::function<void()> unlink)
{
    handler.GetModelFactory().AddLinkCommand(new CLinkFunction(std::move(link)));
    if (ISkinUI* ui = handler.GetSkinUI())
        ui->AddDisconnectCommand(new CUnlinkFunction(std::move(unlink)));
}

// The action named by `id` bound to `control` at link time; a missing one is reported there.
void ConnectAction(CSkinUIElementsHandler& handler, DataModel::Controls::CActionControl& control, const char* id)
{
    IAppObjectsDictionary* objects = handler.GetModelFactory().GetObjectsDictionary();
    // The id is copied into the function as a std::string, because the attribute text it points to
    // need not last until the link command runs.
    QueueLink(
        handler,
        [objects, &control, name = std::string(id)]() {
            auto* found = objects != nullptr ? dynamic_cast<DataModel::Objects::IAction*>(
                                                   GetActionById(*objects, name.c_str(), true))
                                             : nullptr;
            // Set even when nothing was found, which leaves the control with no action. The false
            // returned next marks the link as failed.
            control.SetAction(found);
            return found != nullptr;
        },
        [&control]() { control.SetAction(nullptr); });
}

// The list's display follows the param descriptor named by "display_param_info_id"; an
// empty id is looked up like any other, and reported as unknown.
void ConnectDisplayInfo(CSkinUIElementsHandler& handler, DataModel::Controls::CParamViewerConfig& config,
                        const char* id)
{
    IAppObjectsDictionary* objects = handler.GetModelFactory().GetObjectsDictionary();
    QueueLink(
        handler,
        [objects, &config, name = std::string(id)]() {
            DataModel::Objects::IConstParamInfo* info =
                objects != nullptr ? GetParamInfoById(*objects, name.c_str(), true) : nullptr;
            // Unlike ConnectAction, a failed lookup leaves the config untouched, so the display
            // settings read from the attributes stay in force.
            if (info == nullptr)
                return false;
            config.SetParamInfo(info);
            return true;
        },
        [&config]() { config.Disconnect(); });
}

// The skin follows the control's gestures as one capture of its own.
void AttachCapture(CSkinUIElementsHandler& handler, Core::IConstCapture& control)
{
    ISkinUI* ui = handler.GetSkinUI();
    if (ui == nullptr)
        return;
    ui->AttachCaptureSource(control);
    // The removal is queued together with the attach, so that the skin UI stops following the
    // control before the control goes away. Both capture the control by reference.
    ui->AddDisconnectCommand(new CUnlinkFunction([ui, &control]() { ui->RemoveCaptureSource(control); }));
}

// id + ".loop": the button's loop flag as a writable two-state param ("false;true").
template <class TButton>
bool ExposeLoop(CSkinUIElementsHandler& handler, TButton& button, const IConstNamedAttributes& attributes)
{
    std::string name;
    bool skip = false;
    ISkinModel* model = ElementExposureModel(handler, attributes, ".loop", name, skip);
    // A null model has two meanings, told apart by skip: true means there is nothing to expose,
    // which counts as success, and false means the exposure failed.
    if (model == nullptr)
        return skip;
    CSkinModelFactory& factory = handler.GetModelFactory();
    using Wrapper = DataModel::TCaptureValueWrapper<TButton, DataModel::Objects::IConstParamInfo,
                                                    DataModel::Objects::CParamInfo, bool, bool,
                                                    DataModel::DefaultGetValueConverter<bool, double, bool>>;
    // The wrapper reads and writes the button's flag through GetLoop and SetLoop, so the param
    // keeps no second copy that could drift from the button.
    auto* wrapper = new Wrapper(&button, &TButton::GetLoop, &TButton::SetLoop);
    DataModel::Objects::CParamInfo& info = wrapper->GetInfo();
    info.SetName("Loop");
    // Read after the name and before the range, default, texts and type. The attributes can thus
    // replace the name "Loop", but whatever they say about the other properties is overwritten
    // below.
    const bool described = factory.ReadDerivedInfoAttributes(info, attributes, "loop");
    info.SetMin(0);
    info.SetMax(1);
    // Takes the flag as it stands now, so the loop attribute must already have been applied by
    // SetupParamButton. With loop set to false the default is 0.
    info.SetDefault(button.GetLoop() ? 1 : 0);
    info.SetValueToText(new DataModel::Objects::CEnumToText("false;true", 0, false), 1);
    info.SetType(0);
    // The param is added even when its description could not be read completely; the failure only
    // shows in the result.
    return model->AddParam(name.c_str(), wrapper, factory.GetObjectFilter(), 1) && described;
}

// The button picture set into a pushable image drawer, which then takes its natural size.
bool LoadButtonStateImages(CSkinUIElementsHandler& handler, W::CPushableImageWidgetGraphics& graphics,
                           const IConstNamedAttributes& attributes)
{
    LoadStateImageSet(handler, attributes, {"image"}, 5,
                      [&graphics](int state, Graphics::ISharedImageResource* picture,
                                  Graphics::ISharedImageResource* mouseMask) {
                          delete mouseMask; // the drawer hit-tests its pictures
                          graphics.SetStateImage(state, picture, 1);
                      });
    // Done after the pictures are stored, because the size comes from them. The function then
    // returns true in every case, so an element without pictures does not fail here.
    graphics.UpdateSize();
    return true;
}

// The parts both param buttons share: loop flag, position mapping, default keys.
template <class TButton>
bool SetupParamButton(CSkinUIElementsHandler& handler, TButton& button, const IConstNamedAttributes& attributes)
{
    handler.ConnectByRef<CParamControl, DataModel::ICaptureParam>(ModelAttributes::Rules::kParamId,
                                                                  button.GetParamControl(), attributes, "");
    // Must come before ExposeLoop, which takes the button's current flag as the default of the
    // exposed param.
    button.SetLoop(Tables::ReadFlag(attributes, kLoop));
    return true;
}

// The second half of the param button setup, run after the widget's own settings such as the reset
// modifier key have been made. It applies the drag and control attributes, then the enabled state
// and default keys.
template <class TButton>
bool FinishParamButton(CSkinUIElementsHandler& handler, TButton& button, const IConstNamedAttributes& attributes)
{
    bool result = ApplyDraggableParamControlAttributes(handler, button.GetParamControl(), attributes, "");
    // The call comes first and the earlier result second, so && cannot skip it after a failure.
    // The same order is used throughout the start functions.
    result = handler.GetModelFactory().ProcessEnabledAttribute(button.GetUserControl(), attributes, "default_keys_") &&
             result;
    return result;
}

// Does in one go what the param buttons split into a setup and a finish step. A switch has no loop
// flag, and its param is connected last.
template <class TSwitch>
bool SetupSwitch(CSkinUIElementsHandler& handler, TSwitch& widget, const IConstNamedAttributes& attributes)
{
    bool result = ApplyDraggableParamControlAttributes(handler, widget.GetParamControl(), attributes, "");
    result = handler.GetModelFactory().ProcessEnabledAttribute(widget.GetUserControl(), attributes, "default_keys_") &&
             result;
    handler.ConnectByRef<CParamControl, DataModel::ICaptureParam>(ModelAttributes::Rules::kParamId,
                                                                  widget.GetParamControl(), attributes, "");
    return result;
}

template <class TList>
bool SetupMenuButton(CSkinUIElementsHandler& handler, TList& list, const IConstNamedAttributes& attributes)
{
    W::CDropDownListButtonAction& action = list.GetAction();
    bool result = ApplyDraggableParamControlAttributes(handler, list.GetParamControl(), attributes, "");
    result = handler.GetModelFactory().ProcessEnabledAttribute(list.GetDropDownControl(), attributes,
                                                               "default_keys_") &&
             result;
    // The entries' labels: "content" and the value format, bounded like a param text's.
    CAttributeOverlay adjusted(attributes);
    // Only the value format is replaced, by its bounded form, and only in the overlay. Other
    // attributes are read through it unchanged, and without a format nothing is overridden.
    if (const char* format = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kValueFormat))
        adjusted.SetValue("value_format", BoundValueFormat(format).c_str());
    handler.GetModelFactory().ReadDataToTextAttributes(action.GetTextViewer().GetFormatter(), adjusted, "");
    W::CSkinParamDropDownUserControl& control = list.GetDropDownControl();
    control.reverseWheel = Tables::ReadFlag(attributes, Rules::kReverseMouseWheel);
    // A negative delay is raised to 0, so -50 behaves like 0.
    control.wheelEndCaptureDelayMs = std::max(Tables::ReadInt(attributes, Rules::kWheelEndCaptureDelay), 0);
    handler.ConnectByRef<CParamControl, DataModel::ICaptureParam>(ModelAttributes::Rules::kParamId,
                                                                  list.GetParamControl(), attributes, "");
    // Tested for null, so only an absent attribute skips this block. The settings are applied to
    // the display config now, while the descriptor itself is looked up later, when the skin is
    // linked.
    if (const char* display = Tables::ReadText(attributes, Rules::kDisplayParamInfoId))
    {
        result = ApplyParamControlSettings(handler, action.GetDisplayConfig(), attributes, "", 0) && result;
        ConnectDisplayInfo(handler, action.GetDisplayConfig(), display);
    }
    return result;
}

template <class TButton>
void SetupActionButton(CSkinUIElementsHandler& handler, TButton& button, const IConstNamedAttributes& attributes)
{
    // kActionId is read only when kAction is absent, so with both given the first one wins. With
    // neither, the left control gets no link command and nothing is reported as missing.
    const char* left = Tables::ReadText(attributes, Rules::kAction);
    if (left == nullptr)
        left = Tables::ReadText(attributes, Rules::kActionId);
    if (left != nullptr)
        ConnectAction(handler, button.GetLeftActionControl(), left);
    if (const char* right = Tables::ReadText(attributes, Rules::kRightClickActionId))
        ConnectAction(handler, button.GetRightActionControl(), right);
}

// Takes the result gathered so far and returns it combined with its own, so the caller assigns it
// directly instead of adding && result.
template <class TButton>
bool FinishActionButton(CSkinUIElementsHandler& handler, TButton& button, const IConstNamedAttributes& attributes,
                        bool result)
{
    button.GetUserControl().SetExecuteOnMouseDown(Tables::ReadFlag(attributes, kExecuteOnMouseDown));
    result = handler.GetModelFactory().ProcessEnabledAttribute(button.GetUserControl(), attributes, "default_keys_") &&
             result;
    return result;
}

// The tail of an action button after its attach step.
template <class TButton>
void HandOverActionControl(CSkinUIElementsHandler& handler, TButton& button)
{
    // Only the left action control is followed as a capture source; the right one is not attached.
    button.UpdateEnabled();
    AttachCapture(handler, button.GetLeftActionControl());
}

// The two differ in the first flag alone: it is clear for widgets that take their size from
// pictures and set for those sized by attributes.
constexpr SCellOptions kImageCell{false, true, true};
constexpr SCellOptions kInvisibleCell{true, true, true};

} // namespace

// Loads one picture per button state and passes the ones found to store. The table gives the order
// of loading, which is not the order of the state numbers: a stateCount of 2 loads the plain
// picture into state 1 and the "_disabled" one into state 0. A state without a picture is passed
// over, so store must not expect a call for every state.
void LoadStateImageSet(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes,
                       const std::vector<const char*>& parts, int stateCount, const StateImageStore& store)
{
    static constexpr std::pair<int, const char*> states[] = {
        {1, nullptr}, {0, "_disabled"}, {3, "_hover"}, {2, "_focus"}, {4, "_pushed"}};
    // The table has five rows, so the count is held between 0 and 5: 7 loads five states, and -1
    // loads none.
    const int count = std::clamp(stateCount, 0, 5);
    for (int i = 0; i < count; ++i)
    {
        // A fresh copy for each state, since a suffix appended to a shared list would carry over
        // to the next one. With parts {"image"}, the third pass looks up {"image", "_hover"} for
        // state 3.
        std::vector<const char*> names = parts;
        if (states[i].second != nullptr)
            names.push_back(states[i].second);
        std::unique_ptr<Graphics::ISharedImageResource> picture, mouseMask;
        LoadImageAttribute(handler, attributes, names, picture, mouseMask);
        // store receives ownership of both objects, and the mask may be null. A mask that comes
        // without a picture is not passed on and is destroyed here with its unique_ptr.
        if (picture != nullptr)
            store(states[i].first, picture.release(), mouseMask.release());
    }
}

int FilmStripFrames(const IConstNamedAttributes& attributes)
{
    // Never less than 1, so an images count of 0 or -3 still gives one frame. Anything above
    // kMaxPictureSide is cut to that limit.
    return std::clamp(Tables::ReadInt(attributes, Rules::kImagesCount), 1, Graphics::kMaxPictureSide);
}

bool StartImageParamButton(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    // The returned style is not needed, because this widget takes its size from its pictures and
    // not from scaled size attributes.
    BeginElement(handler, attributes, EElementKind::kWidget);
    auto* button = new W::CGUIImageParamButton(nullptr);
    bool result = SetupParamButton(handler, *button, attributes);
    W::CParamKnobGraphics& graphics = button->GetKnobGraphics();
    graphics.SetFramesCount(FilmStripFrames(attributes));
    graphics.SetStripOrientation(Tables::ReadFlag(attributes, Rules::kHorizontalStrip) ? 0 : 1);
    button->GetUserControl().SetResetModifierKey(Tables::ReadFlag(attributes, Rules::kResetModifierKey) ? 3 : 0);
    result = FinishParamButton(handler, *button, attributes) && result;
    // The knob graphics is given the picture alone. The mask arrives with ownership as well, so
    // the function has to delete it.
    LoadStateImageSet(handler, attributes, {"image"}, 5,
                      [&graphics](int state, Graphics::ISharedImageResource* picture,
                                  Graphics::ISharedImageResource* mouseMask) {
                          delete mouseMask;
                          graphics.SetImage(state, picture, 1);
                      });
    // Comes after the frame count, the orientation and the pictures are set, so the size is worked
    // out from their final values.
    graphics.SizeToImages();
    result = ExposePushedState(handler, button->GetWidgetState(), attributes) && result;
    // Relies on SetupParamButton having run above, as the exposed default is the button's current
    // loop flag.
    result = ExposeLoop(handler, *button, attributes) && result;
    return AddLightWidget(handler, button, attributes, kImageCell, 1) && result;
}

bool StartInvisibleParamButton(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    auto* button = new W::CGUIInvisibleParamButton(nullptr);
    bool result = SetupParamButton(handler, *button, attributes);
    result = FinishParamButton(handler, *button, attributes) && result;
    // There is no picture to measure, so the size comes from the attributes, multiplied by the
    // element's layout scale.
    ApplyGraphicsSize(*button->GetGraphics(), attributes, style.layoutScale);
    result = ExposePushedState(handler, button->GetWidgetState(), attributes) && result;
    result = ExposeLoop(handler, *button, attributes) && result;
    return AddLightWidget(handler, button, attributes, kInvisibleCell, 1) && result;
}

bool StartImageParamToggleSwitch(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    BeginElement(handler, attributes, EElementKind::kWidget);
    auto* toggle = new W::CGUIImageParamToggleSwitch(nullptr);
    // Unlike the param buttons, a switch is fully configured and connected here, before its
    // pictures are loaded.
    bool result = SetupSwitch(handler, *toggle, attributes);
    result = LoadButtonStateImages(handler, toggle->GetImageGraphics(), attributes) && result;
    result = ExposePushedState(handler, toggle->GetWidgetState(), attributes) && result;
    return AddLightWidget(handler, toggle, attributes, kImageCell, 1) && result;
}

bool StartInvisibleParamToggleSwitch(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    auto* toggle = new W::CGUIInvisibleParamToggleSwitch(nullptr);
    bool result = SetupSwitch(handler, *toggle, attributes);
    ApplyGraphicsSize(*toggle->GetGraphics(), attributes, style.layoutScale);
    result = ExposePushedState(handler, toggle->GetWidgetState(), attributes) && result;
    return AddLightWidget(handler, toggle, attributes, kInvisibleCell, 1) && result;
}

bool StartImageParamMenuButton(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    BeginElement(handler, attributes, EElementKind::kWidget);
    ISkinModel* model = handler.GetModelFactory().GetSkinModel();
    // The timer provider belongs to the skin model, so without a model the list is created with a
    // null one.
    auto* list = new W::CGUIImageParamDropDownList(nullptr, model != nullptr ? model->GetTimerProvider() : nullptr);
    bool result = SetupMenuButton(handler, *list, attributes);
    result = LoadButtonStateImages(handler, list->GetImageGraphics(), attributes) && result;
    result = ExposePushedState(handler, list->GetWidgetState(), attributes) && result;
    return AddLightWidget(handler, list, attributes, kImageCell, 1) && result;
}

bool StartInvisibleParamMenuButton(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    ISkinModel* model = handler.GetModelFactory().GetSkinModel();
    auto* list =
        new W::CGUIInvisibleParamDropDownList(nullptr, model != nullptr ? model->GetTimerProvider() : nullptr);
    bool result = SetupMenuButton(handler, *list, attributes);
    // Gives the closed button its size. The menu's labels and display settings were already
    // handled in SetupMenuButton.
    ApplyGraphicsSize(*list->GetGraphics(), attributes, style.layoutScale);
    result = ExposePushedState(handler, list->GetWidgetState(), attributes) && result;
    return AddLightWidget(handler, list, attributes, kInvisibleCell, 1) && result;
}

bool StartImageActionButton(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    BeginElement(handler, attributes, EElementKind::kWidget);
    auto* button = new W::CGUIImageActionButton(nullptr, nullptr);
    // Only queues the action lookups. An unknown action id therefore does not affect the result
    // returned here, but shows up later as a failed link.
    SetupActionButton(handler, *button, attributes);
    bool result = LoadButtonStateImages(handler, button->GetImageGraphics(), attributes);
    result = ExposePushedState(handler, button->GetWidgetState(), attributes) && result;
    result = FinishActionButton(handler, *button, attributes, result);
    // The widget is added to the layout before HandOverActionControl, which updates the enabled
    // state and attaches the capture.
    result = AddLightWidget(handler, button, attributes, kImageCell, 1) && result;
    HandOverActionControl(handler, *button);
    return result;
}

bool StartInvisibleActionButton(CSkinUIElementsHandler& handler, const IConstNamedAttributes& attributes)
{
    const SElementStyle style = BeginElement(handler, attributes, EElementKind::kWidget);
    auto* button = new W::CGUIInvisibleActionButton(nullptr, nullptr);
    SetupActionButton(handler, *button, attributes);
    ApplyGraphicsSize(*button->GetGraphics(), attributes, style.layoutScale);
    // The first step here that can fail, so the result starts with it; setting up the actions and
    // the size reports nothing.
    bool result = ExposePushedState(handler, button->GetWidgetState(), attributes);
    result = FinishActionButton(handler, *button, attributes, result);
    result = AddLightWidget(handler, button, attributes, kInvisibleCell, 1) && result;
    HandOverActionControl(handler, *button);
    return result;
}

// Binds the tags to their start functions. The image and invisible forms of a control have
// separate tags, so a new form needs its own start function and a line here.
void RegisterButtonStartHandlers(CSkinUIElementsHandler& handler)
{
    RegisterStartHandler(handler, "IMAGE_PARAM_BUTTON", &StartImageParamButton);
    RegisterStartHandler(handler, "INVISIBLE_PARAM_BUTTON", &StartInvisibleParamButton);
    RegisterStartHandler(handler, "IMAGE_PARAM_TOGGLE_SWITCH", &StartImageParamToggleSwitch);
    RegisterStartHandler(handler, "INVISIBLE_PARAM_TOGGLE_SWITCH", &StartInvisibleParamToggleSwitch);
    RegisterStartHandler(handler, "IMAGE_PARAM_MENU_BUTTON", &StartImageParamMenuButton);
    RegisterStartHandler(handler, "INVISIBLE_PARAM_MENU_BUTTON", &StartInvisibleParamMenuButton);
    RegisterStartHandler(handler, "IMAGE_ACTION_BUTTON", &StartImageActionButton);
    RegisterStartHandler(handler, "INVISIBLE_ACTION_BUTTON", &StartInvisibleActionButton);
}

} // namespace Velmo::AppEngine::SkinUI
