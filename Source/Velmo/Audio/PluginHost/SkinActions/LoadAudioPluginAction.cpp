/*
 * Ties one plug-in slot of the application model to the user interface: it copies the slot to the
 * clipboard, edits its audio I/O map, and links hosted parameters to controls, with a learn mode
 * that makes such links. The constructor keeps ids as text; Connect turns them into model pointers
 * and listeners, and Disconnect undoes that. The I/O map is changed on a duplicate of the slot's
 * value, which is then stored whole. Mapping edits likewise store a changed table copy, and the
 * property's change event rebuilds the parameter listeners. Table row i belongs to control i, name
 * i and enabled flag i.
 */
#include "Velmo/Audio/PluginHost/SkinActions/LoadAudioPluginAction.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <list>

#include "Velmo/AppEngine/Actions/ActionLookup.h"
#include "Velmo/Audio/PluginHost/SkinActions/PluginActionRules.h"
#include "Velmo/AppEngine/SkinUI/Elements/ObjectDataTransfer.h"
#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/Audio/Plugin/AudioProcessor.h"
#include "Velmo/Audio/PluginHost/SkinActions/LoadAudioPluginActionDetail.h"
#include "Velmo/Audio/PluginHost/ParamsMappingTable.h"
#include "Velmo/Audio/PluginHost/PluginEditorWidget.h"
#include "Velmo/Audio/PluginHost/PluginEditorWindow.h"
#include "Velmo/Audio/PluginHost/PluginIOWindow.h"
#include "Velmo/DataModel/Controls/BaseStringViewer.h"
#include "Velmo/GUI/Dialogs/GUISysStringFineEditDialog.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/Lock.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/MessageBoxes.h"
#include "Velmo/GUI/WindowHelpers.h"
#include "Velmo/DataModel/Objects/CustomPropertyDelayLoadHandler.h"
#include "Velmo/DataModel/Objects/ConstCustomPropertyInfo.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/Objects/ConstStringInfo.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"
#include "Velmo/DataModel/Objects/ParamPositionMapper.h"
#include "Velmo/Runtime/DynamicObject.h"
#include "Velmo/Runtime/NamedObjectsFactory.h"
#include "Velmo/Runtime/ObjectsFactory.h"
#include "Velmo/Serialization/ContainerSerializers.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/Serialization/ObjectClipboard.h"
#include "Velmo/System/Clipboard.h"
#include "Velmo/System/ThreadInvoker.h"

namespace Velmo::Audio::PluginHost
{

using DataModel::Objects::IDynamicPropertyValue;

namespace
{

using ParamInfo = DataModel::Objects::IConstParamInfo;

// Normalized position (0..1) of `value` for a parameter described by `info`.
double ValueToPosition(const ParamInfo& info, double value)
{
    // A parameter with its own mapper (a non-linear scale, for instance) decides its position
    // itself; the linear formula below serves the others.
    if (const auto* mapper = info.GetPositionMapper())
        return mapper->ValueToPosition(value);
    // With a range of -20 to 20, the value 0 gives 20 / 40 = 0.5. A range of zero width would
    // divide by zero, so it answers position 0.
    const double range = info.GetMax() - info.GetMin();
    return range != 0.0 ? (value - info.GetMin()) / range : 0.0;
}

// The value at `position` (clamped to 0..1), kept inside the parameter's range whatever its
// mapper answers; NaN when the position is not a number.
double PositionToValue(const ParamInfo& info, double position)
{
    // Tested before the clamp, which would turn an infinite position into a valid-looking 0 or 1
    // and would let NaN through.
    if (!std::isfinite(position))
        return std::nan("");
    position = std::clamp(position, 0.0, 1.0);
    // The linear answer stands unless the parameter has a mapper, which then replaces it.
    double value = info.GetMin() + position * (info.GetMax() - info.GetMin());
    if (const auto* mapper = info.GetPositionMapper())
        value = mapper->PositionToValue(position);
    if (!std::isfinite(value))
        return std::nan("");
    // The limits are sorted because std::clamp has undefined behaviour when its low bound lies
    // above its high one, as it would for a parameter whose minimum exceeds its maximum.
    const double low = std::min(info.GetMin(), info.GetMax());
    const double high = std::max(info.GetMin(), info.GetMax());
    return std::clamp(value, low, high);
}

// Sets `control` to the value whose position equals the position of `source`'s value.
void SetToSourcePosition(DataModel::ICaptureParam& control, const DataModel::ICaptureParam& source)
{
    // The two parameters may have different ranges, so the normalized position is what carries
    // over. A source at 2.5 in 0..10 has position 0.25, which sets a linear control of -60..0 to
    // -45.
    const double value = PositionToValue(control.GetInfo(), ValueToPosition(source.GetInfo(), source.GetValue()));
    if (!std::isnan(value))
        control.SetValue(value);
}

// The ';' pieces of an attribute; none when it is absent or empty.
std::vector<std::string> SplitList(const char* text)
{
    // Null must not reach the splitter, and an empty attribute yields no pieces rather than one
    // empty id, so the id vectors get no entry for it.
    if (!text || !*text)
        return {};
    return AppEngine::SplitAll(text, ';');
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Listeners of hosted parameters

CLoadAudioPluginAction::CMappedParameter::CMappedParameter(System::IThreadInvoker* invoker, Param* source,
                                                           DataModel::ICaptureParam* target, double min, double max)
    : CParameterListener(invoker, source), target(target), source(source), min(min), max(max)
{
    // The user may already be holding the hosted parameter when the mapping is built, as happens
    // when a touch creates it. Its begin event has then passed, and OnValueChanged would drop the
    // rest of the gesture without this catch-up.
    if (source && target && source->IsCapturing())
    {
        capturing = true;
        target->BeginCapture();
    }
}

// Detaches from the hosted parameter and leaves no capture open on the control. Both pointers end
// up null, which the event handlers check for.
void CLoadAudioPluginAction::CMappedParameter::Disconnect()
{
    // The base listener goes first; the end of the source's gesture will then no longer be
    // reported here, so an open capture on the control has to be closed by hand below.
    CParameterListener::Disconnect();
    if (target && target->IsCapturing())
        OnCaptureEnd();
    target = nullptr;
    source = nullptr;
}

// Mirrors the start of the hosted gesture on the control. The flag is set even without a control,
// since it describes the source's state.
void CLoadAudioPluginAction::CMappedParameter::OnCaptureBegin()
{
    capturing = true;
    if (target)
        target->BeginCapture();
}

void CLoadAudioPluginAction::CMappedParameter::OnValueChanged()
{
    // Changes outside a gesture, such as those the plug-in makes by itself, do not move the
    // control.
    if (!capturing || !target || !source)
        return;
    // The entry's min..max part of the source's travel is stretched over the control's whole
    // travel. With min 0.25 and max 0.75, source position 0.5 gives 0.5 and 0.75 gives 1; a source
    // at 0.9 gives 1.3, which PositionToValue clamps to 1. An empty part (min equal to max) would
    // divide by zero, so the control takes that fixed position instead.
    double position = ValueToPosition(source->GetInfo(), source->GetValue());
    if (max != min)
        position = (position - min) / (max - min);
    else
        position = min;
    // NaN positions (a broken source) leave the control where it is.
    const double value = PositionToValue(target->GetInfo(), position);
    if (!std::isnan(value))
        target->SetValue(value);
}

void CLoadAudioPluginAction::CMappedParameter::OnCaptureEnd()
{
    if (target)
        target->EndCapture();
    capturing = false;
}

// Maps this learner's parameter to a free control. The armed check matters because AssignParam
// works as a toggle: running it again for a mapped parameter would remove the mapping just made.
void CLoadAudioPluginAction::CParamLearner::Learn()
{
    if (!armed || !owner)
        return;
    // Held over the assignment and the message, so both model writes happen under the same lock.
    Detail::CLockScope lock(owner->modelLock);
    // Success disarms the learner; failure leaves it armed, so a later attempt can still work once
    // a control has become free.
    armed = !owner->SetAssignment(index);
    if (armed && owner->messageString)
        DataModel::SetInCapture(owner->messageString, "Mapping failed: no control available.");
}

// ---------------------------------------------------------------------------------------------
// Creation, connection

CLoadAudioPluginAction::CLoadAudioPluginAction(const Containers::IConstNamedAttributes& source, Core::ILock* lock,
                                               Core::ICommand* changeCommand, GenericPluginEditorMaker makeGeneric)
    : modelLock(lock), changeCommand(changeCommand), makeGeneric(std::move(makeGeneric))
{
    // These attributes are copied as text here because the objects they name are looked up later,
    // in Connect, which may run more than once.
    static const char* const names[] = {
        "plugin_property_id", "sample_rate_param_id", "max_block_size_param_id", "plugin_name_string_id",
        "plugin_custom_name_string_id", "plugin_error_param_id", "plugin_bypass_param_id", "plugin_loaded_param_id",
        "plugin_show_editor_param_id", "plugin_editor_h_position_param_id", "plugin_editor_v_position_param_id",
        "track_plugin_undo_param_id", "plugin_color_id", "always_on_top_param_id", "vst_path_string_id",
        "param_mapping_property_id", "midi_routing_property_id", "message_string_id", "generic_editor_skin_path",
        "copy_paste_extra_object_id"};
    using AppEngine::ModelAttributes::ERead;
    using AppEngine::ModelAttributes::ReadText;
    using AppEngine::ModelAttributes::SAttributeRule;
    // An absent attribute adds no entry, and Attribute() then answers with an empty string.
    for (const char* name : names)
        if (const char* value = ReadText(source, SAttributeRule{name, ERead::kText}))
            attributes.emplace_back(name, value);
    // Both ids fall back on their defaults also when given empty.
    if (Attribute("sample_rate_param_id").empty())
        attributes.emplace_back("sample_rate_param_id", "dsp.sample_rate");
    if (Attribute("max_block_size_param_id").empty())
        attributes.emplace_back("max_block_size_param_id", "dsp.max_block_size");
    // A whole number from -1 to 2^20; anything else leaves the slot's own row.
    if (const char* index = ReadText(source, PluginActionRules::kPluginParamMappingIndex))
    {
        // The end pointer rejects text without digits and trailing characters: "7" is taken, "7a"
        // and "" are not. The range is checked while the number is still a long, so the cast to
        // int cannot lose anything; strtol's overflow results fall outside the range too.
        char* end = nullptr;
        const long parsed = std::strtol(index, &end, 10);
        if (end != index && *end == '\0' && parsed >= -1 && parsed <= 1 << 20)
            configuredMappingIndex = int(parsed);
    }
    constexpr SAttributeRule kEnableCopyPaste{"enable_copy_paste", ERead::kOnUnlessFalse};
    constexpr SAttributeRule kNoPluginString{"no_plugin_string", ERead::kText};
    constexpr SAttributeRule kDisplayPrefix{"display_prefix", ERead::kText};
    constexpr SAttributeRule kMappingParamIds{"mapping_parameters_ids", ERead::kText};
    constexpr SAttributeRule kMappingNameIds{"mapping_parameters_names_strings_ids", ERead::kText};
    constexpr SAttributeRule kMappingEnabledIds{"mapping_enabled_param_ids", ERead::kText};
    constexpr SAttributeRule kMidiInputPorts{"midi_input_ports", ERead::kText};
    constexpr SAttributeRule kMidiOutputPorts{"midi_output_ports", ERead::kText};
    enableCopyPaste = AppEngine::ModelAttributes::ReadAttribute(source, kEnableCopyPaste).flag;
    const char* noPlugin = ReadText(source, kNoPluginString);
    // Applies when the attribute reads as null.
    noPluginString = noPlugin ? noPlugin : "No Plug-in";
    displayPrefix = AppEngine::ModelAttributes::ReadString(source, kDisplayPrefix);
    mappingParamIds = SplitList(ReadText(source, kMappingParamIds));
    mappingNameIds = SplitList(ReadText(source, kMappingNameIds));
    mappingEnabledIds = SplitList(ReadText(source, kMappingEnabledIds));
    midiInputPorts = SplitList(ReadText(source, kMidiInputPorts));
    midiOutputPorts = SplitList(ReadText(source, kMidiOutputPorts));
    genericEditorSkinPath = Attribute("generic_editor_skin_path");
    CreateObjectFiles(source);
}

// The listeners are members of this object, so they must leave the model's events before the
// members are destroyed. The call is qualified because virtual dispatch does not reach a derived
// class from a destructor.
CLoadAudioPluginAction::~CLoadAudioPluginAction()
{
    CLoadAudioPluginAction::Disconnect();
}

std::string CLoadAudioPluginAction::Attribute(const char* name) const
{
    // The last entry wins: defaults are appended after an empty given value.
    for (auto it = attributes.rbegin(); it != attributes.rend(); ++it)
        if (it->first == name)
            return it->second;
    return {};
}

// Looks up the configured objects, attaches the listeners and brings the action in line with the
// current model state. Most objects are optional: a missing one leaves a null pointer, which its
// users check. The result is true when the slot property, the sample rate and the alive parameter
// were found and both the object files and the impulse capture connected.
bool CLoadAudioPluginAction::Connect(AppEngine::IAppModelConnect& model)
{
    // Makes a repeated Connect possible: without it the same listeners would be added to the
    // events a second time.
    Disconnect();
    invoker = model.GetThreadInvoker();
    Core::IMessageLog* log = GetMessageLog();
    // Looks up an object as the type of the pointer it is given. An empty id means "not
    // configured" and gives null without a log entry.
    auto find = [&](auto*& target, const std::string& id, bool quiet = false) {
        using T = std::remove_reference_t<decltype(*target)>;
        target = id.empty() ? nullptr : AppEngine::GetObjectById<T>(model, id.c_str(), quiet ? nullptr : log, "object");
    };

    const std::string slotId = Attribute("plugin_property_id");
    // The writable view is looked up quietly, because the read-only lookup of the same id right
    // after it reports a missing slot. Without the writable view the slot can still be read, but
    // StoreSlotValue does nothing.
    find(pluginProperty, slotId, true);
    find(pluginPropertyConst, slotId);
    mappingIndex = configuredMappingIndex;
    // Without a configured index the number is taken from the slot's id. "dsp.input_property3"
    // leaves "3" and gives index 3; a bare "dsp.input_property" leaves nothing and
    // "fx.dsp.input_property3" leaves "fx.3", so both stay at -1, which switches mapping off for
    // the slot.
    if (mappingIndex == -1 && !slotId.empty())
    {
        std::string rest = slotId;
        const std::string marker = "dsp.input_property";
        for (size_t at = rest.find(marker); at != std::string::npos; at = rest.find(marker))
            rest.erase(at, marker.size());
        char* end = nullptr;
        const long parsed = rest.empty() ? -1 : std::strtol(rest.c_str(), &end, 10);
        if (!rest.empty() && end && *end == '\0' && parsed >= 0 && parsed <= 1 << 20)
            mappingIndex = int(parsed);
    }
    find(sampleRate, Attribute("sample_rate_param_id"));
    find(maxBlockSize, Attribute("max_block_size_param_id"));
    find(connectedInputs, "dsp.connected_inputs_count");
    find(connectedOutputs, "dsp.connected_outputs_count");
    find(inputBusses, "dsp.input_busses_count");
    find(outputBusses, "dsp.output_busses_count");
    find(alive, "alive");
    if (Runtime::IDynamicObject* host = model.GetObject("velmoUI.widget"))
        widget = static_cast<GUI::IWidget*>(host->GetInterface(DataModel::InterfaceIds::Widget));
    global = model.GetObject("global");
    find(zoom, "gui.zoom", true);
    find(nameString, Attribute("plugin_name_string_id"));
    find(customNameString, Attribute("plugin_custom_name_string_id"));
    find(errorParam, Attribute("plugin_error_param_id"));
    find(loadedParam, Attribute("plugin_loaded_param_id"));
    find(bypassParam, Attribute("plugin_bypass_param_id"));
    find(showEditorParam, Attribute("plugin_show_editor_param_id"));
    find(hPositionParam, Attribute("plugin_editor_h_position_param_id"));
    find(vPositionParam, Attribute("plugin_editor_v_position_param_id"));
    find(undoParam, Attribute("track_plugin_undo_param_id"));
    // A colour is three parameters under one id: "gui.tint" stands for "gui.tint.r", "gui.tint.g"
    // and "gui.tint.b".
    if (const std::string color = Attribute("plugin_color_id"); !color.empty())
    {
        find(colorParams[0], color + ".r");
        find(colorParams[1], color + ".g");
        find(colorParams[2], color + ".b");
    }
    find(alwaysOnTop, Attribute("always_on_top_param_id"));
    find(vstPathString, Attribute("vst_path_string_id"));
    find(mappingProperty, Attribute("param_mapping_property_id"));
    find(midiRoutingProperty, Attribute("midi_routing_property_id"));
    find(messageString, Attribute("message_string_id"));
    // The vectors keep the length of the id lists, with null for an object that was not found.
    // Skipping missing ones would shift the later controls against the table rows.
    mappingControls.assign(mappingParamIds.size(), nullptr);
    for (size_t i = 0; i < mappingParamIds.size(); ++i)
        find(mappingControls[i], mappingParamIds[i]);
    mappingNames.assign(mappingNameIds.size(), nullptr);
    for (size_t i = 0; i < mappingNameIds.size(); ++i)
        find(mappingNames[i], mappingNameIds[i]);
    mappingEnabled.assign(mappingEnabledIds.size(), nullptr);
    for (size_t i = 0; i < mappingEnabledIds.size(); ++i)
        find(mappingEnabled[i], mappingEnabledIds[i]);

    // The handler works on the writable property, so a read-only slot gets none; users of
    // delayLoad must check for null.
    if (pluginProperty)
    {
        delayLoad = std::make_unique<DataModel::CCustomPropertyDelayLoadHandler<Property>>(*pluginProperty, invoker);
        delayLoad->GetDoneEvent().AddListener(delayedLoadDone);
    }

    if (pluginPropertyConst)
        pluginPropertyConst->GetValueChangedEvent().AddListener(slotChanged);
    if (mappingProperty)
        mappingProperty->GetValueChangedEvent().AddListener(mappingChanged);
    if (customNameString)
        customNameString->GetValueChangedEvent().AddListener(customNameChanged);
    if (alive)
        alive->GetValueChangedEvent().AddListener(aliveChanged);
    if (undoParam)
        undoParam->GetValueChangedEvent().AddListener(undoChanged);
    if (bypassParam)
        bypassParam->GetValueChangedEvent().AddListener(bypassChanged);
    if (showEditorParam)
        showEditorParam->GetValueChangedEvent().AddListener(showEditorChanged);
    // Both coordinates share one listener, so a move along either axis is handled alike.
    for (Param* position : {hPositionParam, vPositionParam})
        if (position)
            position->GetValueChangedEvent().AddListener(positionChanged);
    // The widget's events matter to the editor window, which depends on the top-level window the
    // widget lives in.
    if (widget)
    {
        widget->GetTopLevelChangedEvent().AddListener(widgetReattach);
        widget->GetCreatedEvent().AddListener(widgetReopen);
        widget->GetDestroyedEvent().AddListener(widgetClose);
    }
    // The listeners report later changes, so the present state is taken over by calling the
    // handlers once. This has to follow the lookups, as the handlers use the pointers found above.
    OnSlotValueChanged();
    OnMappingChanged();
    OnCustomNameChanged();
    const bool objectFilesConnected = ConnectObjectFiles(model);
    // Provider and receiver carry the same type name, so that data copied from the extra object of
    // one slot can be pasted into that of another.
    if (const std::string extraId = Attribute("copy_paste_extra_object_id"); !extraId.empty())
        if (Runtime::IDynamicObject* extra = model.GetObject(extraId.c_str()))
        {
            extraProvider = std::make_unique<AppEngine::CObjectDataProvider>();
            extraProvider->SetApplicativeType("AudioPluginExtraData");
            extraProvider->SetObject(extra);
            extraReceiver = std::make_unique<AppEngine::GUIActions::CObjectDataReceiver>();
            extraReceiver->SetApplicativeType("AudioPluginExtraData");
            extraReceiver->SetObject(extra);
            extraReceiver->SetMessageLog(log);
        }
    // The ids have to be set before the capture action connects. The constructor has already
    // filled in the default rate and block-size ids.
    impulseCapture.SetIds(slotId.c_str(), Attribute("sample_rate_param_id").c_str(),
                          Attribute("max_block_size_param_id").c_str());
    // Its lookups go unreported: the action reports the same ids itself.
    const bool captureConnected = impulseCapture.Connect(model);

    return pluginPropertyConst != nullptr && sampleRate != nullptr && alive != nullptr && objectFilesConnected &&
           captureConnected;
}

// Undoes Connect. The order counts: first the listeners go, so the teardown does not call back
// into this object through them; then whatever uses the plug-in; and the pointers last, because
// the steps before still need them.
void CLoadAudioPluginAction::Disconnect()
{
    if (widget)
    {
        widget->GetTopLevelChangedEvent().RemoveListener(widgetReattach);
        widget->GetCreatedEvent().RemoveListener(widgetReopen);
        widget->GetDestroyedEvent().RemoveListener(widgetClose);
    }
    if (showEditorParam)
        showEditorParam->GetValueChangedEvent().RemoveListener(showEditorChanged);
    for (Param* position : {hPositionParam, vPositionParam})
        if (position)
            position->GetValueChangedEvent().RemoveListener(positionChanged);
    if (pluginPropertyConst)
        pluginPropertyConst->GetValueChangedEvent().RemoveListener(slotChanged);
    if (mappingProperty)
        mappingProperty->GetValueChangedEvent().RemoveListener(mappingChanged);
    if (customNameString)
        customNameString->GetValueChangedEvent().RemoveListener(customNameChanged);
    if (alive)
        alive->GetValueChangedEvent().RemoveListener(aliveChanged);
    if (undoParam)
        undoParam->GetValueChangedEvent().RemoveListener(undoChanged);
    if (bypassParam)
        bypassParam->GetValueChangedEvent().RemoveListener(bypassChanged);
    // These helpers hold model objects or the plug-in in use, so they are torn down while the
    // model pointers are still valid.
    DisconnectObjectFiles();
    impulseCapture.Disconnect();
    extraProvider.reset();
    extraReceiver.reset();
    DeleteEditorWindow();
    renameDialog.reset();
    renameControl.reset();
    // Runs before the pointers are cleared: it deletes parameter listeners through the invoker and
    // switches the enabled flags of unused rows off through the mapping property's table.
    ReleasePlugin();
    // The handler was built on the slot property, so it goes before that pointer is dropped.
    if (delayLoad)
        delayLoad->GetDoneEvent().RemoveListener(delayedLoadDone);
    delayLoad.reset();
    pluginProperty = nullptr;
    pluginPropertyConst = nullptr;
    sampleRate = maxBlockSize = connectedInputs = connectedOutputs = inputBusses = outputBusses = nullptr;
    alive = zoom = alwaysOnTop = nullptr;
    widget = nullptr;
    global = nullptr;
    nameString = customNameString = vstPathString = messageString = nullptr;
    errorParam = loadedParam = bypassParam = showEditorParam = hPositionParam = vPositionParam = undoParam = nullptr;
    colorParams[0] = colorParams[1] = colorParams[2] = nullptr;
    mappingProperty = midiRoutingProperty = nullptr;
    mappingControls.clear();
    mappingNames.clear();
    mappingEnabled.clear();
    invoker = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Common helpers

const IAudioPluginPropertyValue* CLoadAudioPluginAction::GetSlotValue() const
{
    // The result is borrowed from the property: callers read it but do not delete it, and they
    // change the slot through a copy and StoreSlotValue.
    if (!pluginPropertyConst)
        return nullptr;
    return static_cast<const IAudioPluginPropertyValue*>(
        pluginPropertyConst->GetValue().GetInterface(IAudioPluginPropertyValue::InterfaceId));
}

// A slot without an alive parameter counts as alive.
bool CLoadAudioPluginAction::SlotIsAlive() const { return !alive || alive->GetValue() != 0.0; }

// The holder alone is not enough: it can exist without a plug-in value in it.
bool CLoadAudioPluginAction::InstanceRuns() const { return plugin && plugin->GetValue(); }

// Null is a normal answer here, for a slot without a running plug-in; the callers test for it
// before they touch hosted parameters.
Plugin::IAudioProcessor* CLoadAudioPluginAction::GetProcessor() const
{
    return InstanceRuns() ? plugin->GetValue()->GetAudioProcessor() : nullptr;
}

const CParamsMappingTable* CLoadAudioPluginAction::GetMappingTable() const
{
    // The table is read-only and belongs to the property. Edits are made on a copy that is then
    // set as the new value, which is what makes the change event fire.
    if (!mappingProperty)
        return nullptr;
    return static_cast<const CParamsMappingTable*>(
        mappingProperty->GetValue().GetInterface(CParamsMappingTable::ClassId));
}

// Replaces the slot's value. With gesture set, the write is enclosed in a capture of its own;
// without it, the caller is responsible for any capture around the call.
void CLoadAudioPluginAction::StoreSlotValue(const IDynamicPropertyValue& value, bool gesture)
{
    if (!pluginProperty)
        return;
    if (gesture)
        pluginProperty->BeginCapture();
    pluginProperty->SetValue(value);
    if (gesture)
        pluginProperty->EndCapture();
}

// Collects the audio set-up from the model for a plug-in that is about to be initialised. Missing
// parameters are marked rather than guessed: -1 for the connected channel counts, 0 for the rest.
DSP::CAudioInitRecord CLoadAudioPluginAction::GetAudioConfiguration() const
{
    DSP::CAudioInitRecord record;
    record.sampleRate = sampleRate ? sampleRate->GetValue() : 0.0;
    auto whole = [](ConstParam* param, int missing) {
        // Fractions are cut off, so 512.9 becomes 512. The limit of 1e9 keeps the value within
        // int, as casting a NaN or an out-of-range double to int is undefined behaviour.
        if (!param)
            return missing;
        const double value = param->GetValue();
        return std::isfinite(value) && std::fabs(value) < 1e9 ? int(value) : missing;
    };
    record.maxBlockSize = whole(maxBlockSize, 0);
    record.inputsCount = whole(connectedInputs, -1);
    record.outputsCount = whole(connectedOutputs, -1);
    record.inputBusesCount = whole(inputBusses, 0);
    record.outputBusesCount = whole(outputBusses, 0);
    return record;
}

// Gives a new value what it needs from its surroundings: the slot's metadata, the preferences and
// the audio set-up, in that order. A value that does not offer one of the interfaces simply skips
// that step.
void CLoadAudioPluginAction::ConnectNewValue(IDynamicPropertyValue& value) const
{
    if (pluginPropertyConst)
        if (auto* connect = static_cast<Plugin::IMetadataConnect*>(value.GetInterface(Plugin::IMetadataConnect::InterfaceId)))
            connect->Connect(pluginPropertyConst->GetInfo().GetMetadata());
    if (global)
        if (auto* preferences =
                static_cast<Plugin::IPreferencesConnect*>(value.GetInterface(Plugin::IPreferencesConnect::InterfaceId)))
            preferences->ConnectPreferences(
                static_cast<const Runtime::INamedObjectsFactory*>(global->GetInterface(Runtime::INamedObjectsFactory::InterfaceId)));
    if (auto* init = static_cast<DSP::IAudioInit*>(value.GetInterface(DSP::IAudioInit::InterfaceId)))
        init->Init(GetAudioConfiguration());
}

// Duplicates the slot's value through serialization: the state goes into memory and is read back
// by a new object of the same type. The caller owns the result. Null means an empty slot, a state
// that could not be written or read, or a type that could not be created.
IDynamicPropertyValue* CLoadAudioPluginAction::MakeFreshCopy() const
{
    const IAudioPluginPropertyValue* current = GetSlotValue();
    if (!current)
        return nullptr;
    Serialization::CMemDataObject data;
    if (!current->Serialize(data))
        return nullptr;
    auto* copy = static_cast<IDynamicPropertyValue*>(
        Runtime::CreateObject(current->GetTypeId(), IDynamicPropertyValue::InterfaceId));
    if (!copy)
        return nullptr;
    // Connected before the state is read, so that the plug-in being restored already has its
    // metadata, preferences and audio set-up.
    ConnectNewValue(*copy);
    if (!copy->DeSerialize(data))
    {
        delete copy;
        return nullptr;
    }
    return copy;
}

// ---------------------------------------------------------------------------------------------
// Release, clipboard, I/O map, editor centring

void CLoadAudioPluginAction::ReleasePlugin()
{
    // Lets go of the plug-in in dependency order: everything that listens to or shows its
    // parameters goes first, and the plug-in itself last. Learn mode ends as well, since its
    // learners belong to the parameters of this plug-in.
    learnMode = false;
    StopLearn();
    RemoveMappedParameters();
    // The window may still hold the generic editor: it lets go of it first.
    if (genericEditor)
    {
        if (editorWindow && editorWindow->GetEditor() == &genericEditor->GetEditor())
            editorWindow->AttachEditor(nullptr, nullptr, nullptr, false);
        genericEditor.reset();
    }
    // Must come before the release below, while the hosted parameters are still there to be
    // detached from.
    RemoveHostedListeners();
    if (plugin)
    {
        plugin->Release();
        plugin = nullptr;
    }
    // The gesture count and the pending change belong to the released plug-in. Left standing, an
    // unfinished gesture would be counted against the next one. Both are written under
    // trackingMutex.
    std::lock_guard<std::mutex> lock(trackingMutex);
    captureDepth = 0;
    changePending = false;
}

// Puts the slot on the clipboard in several formats side by side: the plug-in value, its custom
// name, the hosted parameters it has mapped, and the extra object's data. The later ones are
// optional and are left out when there is nothing to store.
void CLoadAudioPluginAction::CopyToClipboard()
{
    const IAudioPluginPropertyValue* value = GetSlotValue();
    System::IClipboard* clipboard = System::CClipboard::GetInstance();
    if (!value || !clipboard)
        return;
    Serialization::CObjectClipboard board(clipboard);
    // Cleared once, before the first format; a later clear would drop the formats already written.
    board.Clear();
    board.CopyTypedObject(*value, nullptr, IAudioPluginPropertyValue::InterfaceId);
    if (customNameString)
    {
        const char* text = customNameString->GetValue();
        Core::CCharString format;
        // The length includes the terminating zero, so "Lead" is stored as 5 bytes and can be read
        // back as a C string.
        if (text && Serialization::MakeClipboardFormatName("PluginName", PluginNameClipboardType, format))
            clipboard->SetData(text, int(std::strlen(text) + 1), format.GetCString());
    }
    // Collects the parameter indices of this slot alone, in row order; entries of other slots in
    // the same rows are passed over. The rows themselves are not stored.
    std::list<int> params;
    if (const CParamsMappingTable* table = GetMappingTable(); table && mappingIndex != -1)
        for (int row = 0; row < table->GetRowsCount(); ++row)
            for (const auto& entry : table->GetRow(row).entries)
                if (entry.pluginPropIndex == mappingIndex && entry.paramIndex >= 0)
                    params.push_back(entry.paramIndex);
    // Without mapped parameters the format is left out, and CanPasteParamsMap then answers false.
    if (!params.empty())
    {
        Serialization::TStdContainerSerializer<std::list<int>> serializer(params, "item");
        board.CopyObject(serializer, "PluginParamsMap", nullptr);
    }
    if (extraProvider)
        if (std::unique_ptr<Containers::IConstValueIterator<const char*>> types{extraProvider->BuildSupportedTypesIterator()})
            for (types->Begin(); !types->IsAtEnd(); types->Next())
                extraProvider->SaveDataForType(*clipboard, types->GetValue());
}

bool CLoadAudioPluginAction::CanPasteParamsMap()
{
    System::IClipboard* clipboard = System::CClipboard::GetInstance();
    if (!clipboard)
        return false;
    Serialization::CObjectClipboard board(clipboard);
    return board.HasObject("PluginParamsMap", nullptr);
}

// The larger of the connected input and output counts: 1 in and 2 out give 2. Missing, negative or
// non-finite counts become -1, and when both do, stereo is assumed. A count of 0 is kept as it is.
int CLoadAudioPluginAction::GetAudioIOChannelCount() const
{
    auto rounded = [](ConstParam* param) {
        const double value = param ? param->GetValue() : -1.0;
        return std::isfinite(value) && value >= 0.0 && value < 1e6 ? int(value + 0.5) : -1;
    };
    const int count = std::max(rounded(connectedInputs), rounded(connectedOutputs));
    return count >= 0 ? count : 2;
}

// Gives the slot a new I/O map by replacing its value with a duplicate that carries the map.
// Returns false when nothing was stored.
bool CLoadAudioPluginAction::ApplyAudioIOMap(const DSP::CProcessorIOMap& map)
{
    const IAudioPluginPropertyValue* current = GetSlotValue();
    // An unchanged map ends here, which spares the duplication of the plug-in and an empty capture
    // on the slot property.
    if (!current || current->GetIOMap() == map)
        return false;
    std::unique_ptr<IDynamicPropertyValue> copy(MakeFreshCopy());
    auto* value = copy ? static_cast<IAudioPluginPropertyValue*>(copy->GetInterface(IAudioPluginPropertyValue::InterfaceId))
                       : nullptr;
    if (!value)
        return false;
    value->SetIOMap(map);
    if (delayLoad)
        delayLoad->SetValue(copy.get());
    StoreSlotValue(*copy, true);
    return true;
}

// Lets the user edit a local copy of the I/O map in a modal window. The slot is changed when the
// window is confirmed; after a cancel the copy is dropped.
void CLoadAudioPluginAction::EditAudioIO()
{
    const IAudioPluginPropertyValue* value = GetSlotValue();
    if (!value)
        return;
    DSP::CProcessorIOMap map = value->GetIOMap();
    const int channels = GetAudioIOChannelCount();
    // A custom name that is not empty wins over the plug-in's own: "Vocal" gives the title "Vocal
    // Audio I/O".
    const char* custom = customNameString ? customNameString->GetValue() : nullptr;
    const std::string title =
        std::string(custom && *custom ? custom : value->GetPluginName().GetCString()) + " Audio I/O";
    Plugin::IAudioProcessor* processor = GetProcessor();
    // The window shows the processor's channels, so it cannot open for a plug-in that is not
    // running.
    if (!processor)
        return;
    CAudioPluginIOWindow window(map, *processor, channels, channels);
    window.SetTitle(title.c_str());
    if (window.DoModal(widget ? widget->GetTopLevelWindow() : nullptr))
        ApplyAudioIOMap(map);
}

void CLoadAudioPluginAction::CenterEditor()
{
    // A hidden editor is shown first, as there has to be a window to centre. Showing it can fail,
    // for an empty slot for example, hence the second check.
    if (!IsEditorWindowShown())
        ShowEditor(true, true);
    if (!editorWindow)
        return;
    GUI::CenterWindowOnOwner(*editorWindow);
    RaiseEditorWindow();
}

// ---------------------------------------------------------------------------------------------
// Mapping and learn

bool CLoadAudioPluginAction::AssignParam(CParamsMappingTable& table, int paramIndex)
{
    // Toggles the mapping of one hosted parameter in the given table. A mapped parameter is
    // removed from its rows; an unmapped one gets the first empty row, or a new row while there
    // are more controls than rows. A paramIndex of -1 removes everything of this slot. False means
    // that no row was free, and the table is then unchanged.
    const int s = mappingIndex;
    // Gives a control its default label back once it no longer stands for a hosted parameter.
    // There may be fewer names than rows.
    auto resetName = [&](int row) {
        if (row >= 0 && row < int(mappingNames.size()) && mappingNames[size_t(row)])
        {
            String* name = mappingNames[size_t(row)];
            DataModel::SetInCapture(name, name->GetInfo().GetDefaultValue());
        }
    };
    if (paramIndex == -1)
    {
        for (int row = 0; row < table.GetRowsCount(); ++row)
        {
            auto& entries = table.GetRow(row);
            // Looked at before the removal, while the row still shows that its single entry
            // belongs to this slot. Afterwards an emptied row looks the same as one that was empty
            // before.
            if (entries.GetCount() == 1 && entries.GetAt(0).pluginPropIndex == s)
                resetName(row);
            entries.RemovePluginParamIndexes(s);
        }
        return true;
    }
    // One pass does both jobs: it removes the parameter wherever it is found and remembers the
    // first row that was already empty, in case it was not found at all.
    bool removed = false;
    int emptyRow = -1;
    for (int row = 0; row < table.GetRowsCount(); ++row)
    {
        auto& entries = table.GetRow(row);
        if (entries.RemoveParamIndex(s, paramIndex))
        {
            if (entries.IsEmpty())
                resetName(row);
            removed = true;
        }
        else if (emptyRow == -1 && entries.IsEmpty())
            emptyRow = row;
    }
    if (removed)
        return true;
    // With 3 used rows and 8 controls the table grows to 4 rows and the parameter gets row 3. With
    // 8 used rows and 8 controls there is no control left for it.
    if (emptyRow == -1)
    {
        if (table.GetRowsCount() >= int(mappingControls.size()))
            return false;
        emptyRow = table.GetRowsCount();
        table.SetRowsCount(emptyRow + 1);
    }
    table.GetRow(emptyRow).AddParamIndex(s, paramIndex);
    // The table can have more rows than this skin has controls. The mapping is then still entered,
    // but there is no control to move or report.
    Param* control = emptyRow < int(mappingControls.size()) ? mappingControls[size_t(emptyRow)] : nullptr;
    Plugin::IAudioProcessor* processor = GetProcessor();
    Param* hosted = processor && paramIndex < processor->GetParams().GetCount() ? processor->GetParams().GetAt(paramIndex)
                                                                                 : nullptr;
    // The control jumps to the parameter's present position, so that the two agree from the start
    // and the first touch does not cause a leap.
    if (control && hosted)
    {
        control->BeginCapture();
        SetToSourcePosition(*control, *hosted);
        control->EndCapture();
        if (messageString)
        {
            // Names may be null, and building a std::string from a null pointer is undefined
            // behaviour.
            const std::string text = std::string(hosted->GetInfo().GetName() ? hosted->GetInfo().GetName() : "") +
                                     " mapped to " + (control->GetInfo().GetName() ? control->GetInfo().GetName() : "");
            DataModel::SetInCapture(messageString, text.c_str());
        }
    }
    return true;
}

// Applies AssignParam to a copy of the table and stores the copy when it succeeded; after a
// failure the property stays untouched. Storing it triggers OnMappingChanged, which builds the
// listeners for the new table.
bool CLoadAudioPluginAction::SetAssignment(int paramIndex)
{
    if (!mappingProperty || mappingIndex == -1)
        return false;
    const CParamsMappingTable* current = GetMappingTable();
    CParamsMappingTable copy = current ? *current : CParamsMappingTable();
    if (!AssignParam(copy, paramIndex))
        return false;
    DataModel::SetInCapture(mappingProperty, copy);
    return true;
}

void CLoadAudioPluginAction::AssignParameterFromMenu(int paramIndex)
{
    // The assignment itself happens inside this condition. The error box follows when it failed
    // and there is a widget to supply the parent window.
    if (!mappingProperty || SetAssignment(paramIndex) || !widget)
        return;
    GUI::Dialogs::ShowErrorMessageBox(widget->GetTopLevelWindow(), "Could not map parameter: all controls are already assigned.",
                             "Parameter Mapping Failed");
}

// Replaces this slot's mappings with one for each hosted parameter, as far as the controls reach.
// The whole operation is a single capture with a single table write.
void CLoadAudioPluginAction::MapAllParams()
{
    if (!mappingProperty)
        return;
    const CParamsMappingTable* current = GetMappingTable();
    CParamsMappingTable copy = current ? *current : CParamsMappingTable();
    mappingProperty->BeginCapture();
    // Clearing first is essential: AssignParam toggles, so a parameter that was still mapped would
    // lose its mapping in the loop below instead of gaining one.
    AssignParam(copy, -1);
    Plugin::IAudioProcessor* processor = GetProcessor();
    const int n = processor && pluginPropertyConst && mappingIndex != -1 ? processor->GetParams().GetCount() : 0;
    bool failed = false;
    // Stops at the first parameter without a free row and keeps those before it. With 10
    // parameters and 8 free controls, 0 to 7 are mapped and number 8 ends the loop.
    for (int p = 0; p < n && !failed; ++p)
        failed = !AssignParam(copy, p);
    if (failed)
    {
        // A skin with a message line gets the warning there; the modal box is the substitute for
        // skins without one.
        if (messageString)
            DataModel::SetInCapture(messageString, "Not enough controls for all parameters.");
        else if (widget)
            GUI::Dialogs::ShowWarningMessageBox(widget->GetTopLevelWindow(),
                                       "All parameters could not be mapped: not enough controls available.",
                                       "Not Enough Controls for All Parameters");
    }
    mappingProperty->SetValue(copy);
    mappingProperty->EndCapture();
}

// Creates one learner for each hosted parameter. It does nothing when learners exist already, when
// mapping is off for this slot or when no plug-in runs.
void CLoadAudioPluginAction::StartLearn()
{
    if (!learners.empty() || !pluginPropertyConst || !mappingProperty || mappingIndex == -1 || !GetSlotValue())
        return;
    Plugin::IAudioProcessor* processor = GetProcessor();
    if (!processor)
        return;
    auto& params = processor->GetParams();
    const int n = params.GetCount();
    // A negative count would turn into a huge size_t, hence the lower limit of 0.
    std::vector<bool> isMapped(size_t(std::max(n, 0)), false);
    if (const CParamsMappingTable* table = GetMappingTable())
        for (int row = 0; row < table->GetRowsCount(); ++row)
            for (const auto& entry : table->GetRow(row).entries)
                if (entry.pluginPropIndex == mappingIndex && entry.paramIndex >= 0 && entry.paramIndex < n)
                {
                    isMapped[size_t(entry.paramIndex)] = true;
                    break;
                }
    // A learner's position in the vector equals its parameter index; IsLearnerArmed and
    // RebuildMappedParameters rely on that. Learners of mapped parameters start disarmed, since
    // learning those would remove their mapping.
    for (int i = 0; i < n; ++i)
    {
        auto* learner = new CParamLearner(invoker, params.GetAt(i));
        learner->owner = this;
        learner->index = i;
        learner->armed = !isMapped[size_t(i)];
        learners.push_back(learner);
    }
}

// Deletion goes through the invoker rather than directly, and the vector is emptied at once, so
// the pointers are not used here again.
void CLoadAudioPluginAction::StopLearn()
{
    for (CParamLearner* learner : learners)
        CParameterListener::DeleteThroughInvoker(invoker, learner);
    learners.clear();
}

void CLoadAudioPluginAction::ToggleLearnMode()
{
    // The flag follows the user's wish even when StartLearn finds nothing to listen to, so
    // learnMode alone does not prove that learners exist.
    learnMode = !learnMode;
    if (learnMode)
        StartLearn();
    else
        StopLearn();
}

bool CLoadAudioPluginAction::IsLearnerArmed(int index) const
{
    // The index may come from a parameter list longer than the learners, or from a time when
    // learning is off; both answer false.
    return index >= 0 && index < int(learners.size()) && learners[size_t(index)]->armed;
}

void CLoadAudioPluginAction::RemoveMappedParameters()
{
    // Without mappings each parameter can be learned again. RebuildMappedParameters, which starts
    // with this method, disarms the mapped ones afterwards.
    for (CParamLearner* learner : learners)
        learner->armed = true;
    for (CMappedParameter* parameter : mapped)
        CParameterListener::DeleteThroughInvoker(invoker, parameter);
    mapped.clear();
    if (!mappingProperty)
        return;
    const CParamsMappingTable* table = GetMappingTable();
    // A flag is switched off when its row holds no entry at all. A row that another slot still
    // uses keeps its flag, because the control is still in use there.
    for (size_t i = 0; i < mappingEnabled.size(); ++i)
        if (mappingEnabled[i] && (!table || int(i) >= table->GetRowsCount() || table->GetRow(int(i)).IsEmpty()))
            DataModel::SetInCapture(mappingEnabled[i], 0.0);
}

// Builds the listeners for the current table from scratch, so it can be called after any change
// without leaving stale or double ones. When something it needs is missing, it ends with no
// mappings.
void CLoadAudioPluginAction::RebuildMappedParameters()
{
    RemoveMappedParameters();
    Plugin::IAudioProcessor* processor = GetProcessor();
    const CParamsMappingTable* table = GetMappingTable();
    if (!pluginPropertyConst || !mappingProperty || mappingIndex == -1 || !processor || !table)
        return;
    auto& params = processor->GetParams();
    const int n = params.GetCount();
    // Rows without a control and controls without a row are both left out: 5 controls and 3 rows
    // give 3.
    const int rows = std::min(int(mappingControls.size()), table->GetRowsCount());
    const bool enabled = SlotIsAlive();
    for (int i = 0; i < rows; ++i)
    {
        Param* control = mappingControls[size_t(i)];
        if (!control)
            continue;
        const auto& row = table->GetRow(i);
        for (const auto& entry : row.entries)
        {
            // Rows are shared between slots, and a stored table can name a parameter that the
            // present plug-in does not have; both kinds of entry are passed over but stay in the
            // table.
            const int q = entry.paramIndex;
            if (entry.pluginPropIndex != mappingIndex || q < 0 || q >= n)
                continue;
            auto* parameter = new CMappedParameter(invoker, params.GetAt(q), control, entry.min, entry.max);
            parameter->SetEnabled(enabled);
            mapped.push_back(parameter);
            // A mapped parameter must not be learned again, as that would toggle its mapping off.
            if (q < int(learners.size()))
                learners[size_t(q)]->armed = false;
            // A control takes the parameter's name when that is its single entry and its label is
            // still the default. A label the user has changed is kept, and a control with several
            // parameters has no one name to show.
            if (row.GetCount() == 1 && i < int(mappingNames.size()) && mappingNames[size_t(i)])
            {
                String* name = mappingNames[size_t(i)];
                const char* text = name->GetValue();
                const char* defaultText = name->GetInfo().GetDefaultValue();
                if (std::strcmp(text ? text : "", defaultText ? defaultText : "") == 0 && params.GetAt(q))
                    DataModel::SetInCapture(name, params.GetAt(q)->GetInfo().GetName());
            }
            // While connected, mappingEnabled has the same length as mappingEnabledIds, so
            // checking the index against the ids covers both vectors.
            if (i < int(mappingEnabledIds.size()) && !mappingEnabledIds[size_t(i)].empty() &&
                mappingEnabled[size_t(i)])
                DataModel::SetInCapture(mappingEnabled[size_t(i)], 1.0);
        }
    }
}

void CLoadAudioPluginAction::OnMappingChanged()
{
    // While the slot is not alive the old listeners are dropped at once and the rebuild is put
    // off. OnAliveChanged makes up for it when the slot comes back.
    if (alive && alive->GetValue() == 0.0)
    {
        RemoveMappedParameters();
        mappingsPending = true;
        return;
    }
    RebuildMappedParameters();
}

// Switches the mappings along with the slot. When it goes down the listeners stay but are
// disabled, so coming back up needs no rebuild unless the table changed in the meantime.
void CLoadAudioPluginAction::OnAliveChanged()
{
    if (!alive)
        return;
    const bool on = alive->GetValue() != 0.0;
    // An existing window is placed first and then shown, so it appears in its proper spot. It
    // stays hidden when the show-editor parameter is in use and says so.
    if (editorWindow && on)
    {
        PlaceEditorWindow();
        if (showEditorParam && showParamEcho && showEditorParam->GetValue() == 0.0)
            editorWindow->Show(false);
        else
            editorWindow->Show(true);
    }
    for (CMappedParameter* parameter : mapped)
        parameter->SetEnabled(on);
    // Runs after the loop above because it replaces those listeners; the new ones take their
    // enabled state from SlotIsAlive. The flag is cleared first, so one missed change causes one
    // rebuild.
    if (mappingsPending && on)
    {
        mappingsPending = false;
        RebuildMappedParameters();
    }
}

AppEngine::ICustomAction* CLoadAudioPluginActionFactory::CreateAction(const Containers::IConstNamedAttributes& attributes)
{
    // makeGeneric is handed over as a copy, so the factory can create further actions with it; the
    // lock and the change command are shared by the actions it makes.
    return new CLoadAudioPluginAction(attributes, lock, changeCommand, makeGeneric);
}

} // namespace Velmo::Audio::PluginHost
