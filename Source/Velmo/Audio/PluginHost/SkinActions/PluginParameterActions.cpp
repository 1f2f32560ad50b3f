/*
 * Skin actions that link strings and params of the skin to the parameters of the plug-in held by a
 * custom property: one lists the parameter names, one turns typed text into a position, one turns
 * a position into text. Factories build a config of ids from the skin's attributes; Connect
 * resolves those ids to model objects and hooks listeners, and Execute does the work on the
 * pointers Connect left. With sync set, Connect and later change events also run Execute. A busy
 * flag stops the two text actions from re-entering themselves through the changes they cause.
 */
#include "Velmo/Audio/PluginHost/SkinActions/PluginParameterActions.h"

#include <cmath>
#include <limits>
#include <memory>

#include "Velmo/AppEngine/Actions/ActionLookup.h"
#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/Audio/PluginHost/SkinActions/PluginActionRules.h"
#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/Audio/PluginHost/AudioPluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/SkinActions/PluginLearningActions.h"
#include "Velmo/Audio/PluginHost/SkinActions/PluginPresetActions.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/Objects/ParamValueToText.h"

namespace Velmo::Audio::PluginHost
{

using HostedParams = Plugin::IAudioProcessor::Params;
using HostedParam = DataModel::TICaptureObject<double, DataModel::Objects::IConstParamInfo>;
using DataModel::Objects::PositionOfValue;
using DataModel::Objects::ValueOfPosition;

namespace
{

// The input params of the hosted plug-in's processor, or null without an instance.
HostedParams* ParamsOf(DataModel::IConstCaptureCustomProperty* property)
{
    // Looked up anew on each Execute instead of being kept, because the property can come to hold
    // another plug-in or none. The result points into the processor, so it must not outlive the
    // call that asked for it.
    Plugin::IAudioPlugin* plugin = GetHostedPlugin(property);
    Plugin::IAudioProcessor* processor = plugin ? plugin->GetAudioProcessor() : nullptr;
    return processor ? &processor->GetParams() : nullptr;
}

// Parameter i of `params` for the index param's value, or null when out of range.
HostedParam* ParamAt(HostedParams& params, DataModel::IConstCaptureParam& index)
{
    // The upper bound is the current plug-in's count, so an index left over from a plug-in with
    // more parameters yields null. The entry itself may also be null; callers test only the
    // returned pointer.
    const int i = ParameterIndexOf(index.GetValue());
    return i >= 0 && i < params.GetCount() ? params.GetAt(i) : nullptr;
}

// The plug-in parameter's own text, and unit, of the value that the position param's place
// stands for; "" when the parameter gives no text.
std::string TextAtPosition(const HostedParam& parameter, const DataModel::IConstCaptureParam& position)
{
    // The two params have ranges of their own, so the skin's value is first turned into a place
    // using the position param's info, then into a value using the hosted parameter's info.
    // Passing the raw value to the converter would give the text of a different setting.
    const DataModel::Objects::IConstParamInfo& info = parameter.GetInfo();
    const DataModel::Objects::IParamValueToText* converter = info.GetValueToText();
    if (!converter)
        return {};
    const double value = ValueOfPosition(info, PositionOfValue(position.GetInfo(), position.GetValue()));
    char* raw = nullptr;
    converter->ValueToText(value, &raw);
    // Takes over the converter's buffer at once, so that delete[] runs on the empty-text return as
    // well. The text is copied into a std::string before the buffer goes.
    const std::unique_ptr<char[]> owned(raw);
    if (!raw || !*raw)
        return {};
    std::string text = raw;
    const char* unit = info.GetUnit();
    // The unit follows after a space, and only behind a non-empty text: "3.5" with unit "dB" gives
    // "3.5 dB", while an empty text stays empty without a lone unit.
    if (unit && *unit)
        text.append(" ").append(unit);
    return text;
}

// Shared by both text factories, so the two directions take the same attribute names and can be
// given the same set of ids in a skin.
SParameterTextConfig ReadTextConfig(const Containers::IConstNamedAttributes& attributes)
{
    using AppEngine::ModelAttributes::ERead;
    using AppEngine::ModelAttributes::ReadString;
    constexpr AppEngine::ModelAttributes::SAttributeRule kPositionParamId{"param_position_param_id", ERead::kText};
    constexpr AppEngine::ModelAttributes::SAttributeRule kValueStringId{"param_value_string_id", ERead::kText};
    SParameterTextConfig config;
    config.propertyId = ReadString(attributes, PluginActionRules::kPluginPropertyId);
    config.indexParamId = ReadString(attributes, PluginActionRules::kParamIndexParamId);
    config.positionParamId = ReadString(attributes, kPositionParamId);
    config.valueStringId = ReadString(attributes, kValueStringId);
    config.sync = AppEngine::ModelAttributes::ReadAttribute(attributes, PluginActionRules::kSync).flag;
    return config;
}

// Clears a busy flag on every way out.
struct SBusyScope
{
    // Sets the flag unconditionally and clears it at the end, without restoring an earlier state.
    // Callers therefore have to test the flag before creating a scope; a nested one would clear it
    // too early.
    explicit SBusyScope(bool& flag) : flag(flag) { flag = true; }
    ~SBusyScope() { flag = false; }
    bool& flag;
};

} // namespace

// Rounds a param's double to the nearest index, halves away from zero, and gives -1 for what
// cannot be an index. For example 2.4 gives 2, 2.5 gives 3, -0.4 gives 0 and -0.5 gives -1. NaN
// and infinities are turned away first, and the upper limit is tested while still a double, since
// converting an out-of-range double to int is undefined.
int ParameterIndexOf(double value)
{
    if (!std::isfinite(value))
        return -1;
    const double rounded = value >= 0.0 ? std::trunc(value + 0.5) : std::trunc(value - 0.5);
    if (rounded < 0.0 || rounded > double(std::numeric_limits<int>::max()))
        return -1;
    return int(rounded);
}

// ----- ListPluginParameters -----

bool CListPluginParametersAction::Connect(AppEngine::IAppModelConnect& model)
{
    // Drops the listeners of an earlier Connect first; otherwise the pointers would be overwritten
    // and those listeners could no longer be removed.
    Disconnect();
    Core::IMessageLog* log = GetMessageLog();
    using AppEngine::GetObjectById;
    property = GetObjectById<DataModel::IConstCaptureCustomProperty>(model, config.propertyId, log, "custom property");
    list = GetObjectById<DataModel::ICaptureString>(model, config.listStringId, log, "string");
    if (!property)
        return false;
    // Hooked even when the list string was not found and Connect is about to return false;
    // OnPropertyChanged and Execute both test the list for that case.
    property->GetValueChangedEvent().AddListener(propertyChanged);
    if (config.sync)
        Execute();
    return list != nullptr;
}

void CListPluginParametersAction::Disconnect()
{
    // The listener has to come off while the pointer is still known. Nulling the pointers
    // afterwards makes a second Disconnect do nothing and turns Execute into a no-op.
    if (property)
        property->GetValueChangedEvent().RemoveListener(propertyChanged);
    property = nullptr;
    list = nullptr;
}

void CListPluginParametersAction::OnPropertyChanged()
{
    if (config.sync && list)
        Execute();
}

// Builds one string with the names in parameter order, separated by ";". Without a hosted plug-in
// the loop is skipped and the list is set to an empty string, so names of a removed plug-in do not
// linger.
void CListPluginParametersAction::Execute()
{
    if (!property || !list)
        return;
    std::string text;
    if (HostedParams* params = ParamsOf(property))
        for (int i = 0; i < params->GetCount(); ++i)
        {
            const HostedParam* param = params->GetAt(i);
            const char* name = param ? param->GetInfo().GetName() : nullptr;
            std::string entry = name ? name : "";
            // A ";" in a name would split its entry in two.
            for (char& c : entry)
                if (c == ';')
                    c = ' ';
            // The separator depends on the index, not on whether text is there yet, so a parameter
            // without a name still keeps its place: "Gain", no name, "Mix" becomes "Gain;;Mix".
            // Entry i of the list thus stays parameter i.
            if (i > 0)
                text += ';';
            text += entry;
        }
    list->SetValue(text.c_str());
}

// ----- StringToPosition -----

bool CPluginParameterStringToValueAction::Connect(AppEngine::IAppModelConnect& model)
{
    Disconnect();
    Core::IMessageLog* log = GetMessageLog();
    using AppEngine::GetObjectById;
    property = GetObjectById<DataModel::IConstCaptureCustomProperty>(model, config.propertyId, log, "custom property");
    index = GetObjectById<DataModel::IConstCaptureParam>(model, config.indexParamId, log, "param");
    position = GetObjectById<DataModel::ICaptureParam>(model, config.positionParamId, log, "param");
    text = GetObjectById<DataModel::ICaptureString>(model, config.valueStringId, log, "string");
    // Each object found gets its listener even if another is missing and Connect returns false.
    // Disconnect mirrors this with a null test per object.
    if (property)
        property->GetValueChangedEvent().AddListener(changed);
    if (index)
        index->GetValueChangedEvent().AddListener(changed);
    if (text)
    {
        text->GetValueChangedEvent().AddListener(changed);
        if (config.sync)
        {
            // While syncing, a capture on the text is passed on to the position param, so the
            // position changes made during an edit fall inside a capture of that param.
            // captureHooked records that these two listeners exist, for Disconnect to remove.
            text->GetCaptureBeginEvent().AddListener(captureBegin);
            text->GetCaptureEndEvent().AddListener(captureEnd);
            captureHooked = true;
        }
    }
    // Runs once for the state found at connect time. The existing text is tried first, so if it
    // parses it sets the position; if not, the position's value supplies the text.
    if (config.sync)
        Execute();
    return property && index && position && text;
}

void CPluginParameterStringToValueAction::Disconnect()
{
    if (property)
        property->GetValueChangedEvent().RemoveListener(changed);
    if (index)
        index->GetValueChangedEvent().RemoveListener(changed);
    if (text)
    {
        text->GetValueChangedEvent().RemoveListener(changed);
        if (captureHooked)
        {
            text->GetCaptureBeginEvent().RemoveListener(captureBegin);
            text->GetCaptureEndEvent().RemoveListener(captureEnd);
        }
    }
    captureHooked = false;
    property = nullptr;
    index = nullptr;
    position = nullptr;
    text = nullptr;
}

void CPluginParameterStringToValueAction::OnChanged()
{
    if (config.sync)
        Execute();
}

void CPluginParameterStringToValueAction::OnCaptureBegin()
{
    if (position)
        position->BeginCapture();
}

void CPluginParameterStringToValueAction::OnCaptureEnd()
{
    if (position)
        position->EndCapture();
}

// Parses the text with the hosted parameter's converter, moves the position param to match, and
// when syncing writes the text back in the parameter's own format. That last write raises the
// text's change event, which this action listens to; the busy flag ends the loop there.
void CPluginParameterStringToValueAction::Execute()
{
    if (busy || !property || !text || !position || !index)
        return;
    const SBusyScope scope(busy);
    HostedParams* params = ParamsOf(property);
    // No plug-in leaves both text and position untouched, unlike an index that is out of range,
    // which clears the text when syncing.
    if (!params)
        return;
    HostedParam* parameter = ParamAt(*params, *index);
    if (parameter)
    {
        const DataModel::Objects::IParamValueToText* converter = parameter->GetInfo().GetValueToText();
        const char* typed = text->GetValue();
        double value = 0.0;
        // The reverse of TextAtPosition: the parsed value is in the hosted parameter's range, and
        // its place there is carried over to the position param's range. The position is set
        // before the text is rewritten, because the rewrite reads the position back and so shows
        // what the param really holds.
        if (converter && converter->TextToValue(typed ? typed : "", &value))
            position->SetValue(ValueOfPosition(position->GetInfo(), PositionOfValue(parameter->GetInfo(), value)));
    }
    // A text that did not parse is replaced by the text of the current value.
    if (config.sync)
        text->SetValue(parameter ? TextAtPosition(*parameter, *position).c_str() : "");
}

// ----- PositionToString -----

bool CPluginParameterValueToStringAction::Connect(AppEngine::IAppModelConnect& model)
{
    Disconnect();
    Core::IMessageLog* log = GetMessageLog();
    using AppEngine::GetObjectById;
    property = GetObjectById<DataModel::IConstCaptureCustomProperty>(model, config.propertyId, log, "custom property");
    index = GetObjectById<DataModel::IConstCaptureParam>(model, config.indexParamId, log, "param");
    position = GetObjectById<DataModel::IConstCaptureParam>(model, config.positionParamId, log, "param");
    text = GetObjectById<DataModel::ICaptureString>(model, config.valueStringId, log, "string");
    if (property)
        property->GetValueChangedEvent().AddListener(changed);
    if (index)
        index->GetValueChangedEvent().AddListener(changed);
    // This direction listens to the position and not to the text, which it only writes.
    if (position)
        position->GetValueChangedEvent().AddListener(changed);
    if (config.sync)
        Execute();
    return property && index && position && text;
}

void CPluginParameterValueToStringAction::Disconnect()
{
    if (property)
        property->GetValueChangedEvent().RemoveListener(changed);
    if (index)
        index->GetValueChangedEvent().RemoveListener(changed);
    if (position)
        position->GetValueChangedEvent().RemoveListener(changed);
    property = nullptr;
    index = nullptr;
    position = nullptr;
    text = nullptr;
}

void CPluginParameterValueToStringAction::OnChanged()
{
    if (config.sync)
        Execute();
}

// Writes the text for the current position of the indexed parameter; an index out of range gives
// an empty text. Should a listener of the text move the position in response, as the opposite
// action does when given the same ids, the change comes back here and the busy flag drops it.
void CPluginParameterValueToStringAction::Execute()
{
    if (busy || !property || !text || !position || !index)
        return;
    const SBusyScope scope(busy);
    HostedParams* params = ParamsOf(property);
    if (!params)
        return;
    const HostedParam* parameter = ParamAt(*params, *index);
    text->SetValue(parameter ? TextAtPosition(*parameter, *position).c_str() : "");
}

// ----- factories -----

AppEngine::ICustomAction* CListPluginParametersActionFactory::CreateAction(
    const Containers::IConstNamedAttributes& attributes)
{
    using AppEngine::ModelAttributes::ReadString;
    constexpr AppEngine::ModelAttributes::SAttributeRule kListStringId{"params_list_string_id",
                                                                       AppEngine::ModelAttributes::ERead::kText};
    CListPluginParametersAction::SConfig config;
    config.propertyId = ReadString(attributes, PluginActionRules::kPluginPropertyId);
    config.listStringId = ReadString(attributes, kListStringId);
    config.sync = AppEngine::ModelAttributes::ReadAttribute(attributes, PluginActionRules::kSync).flag;
    return new CListPluginParametersAction(std::move(config));
}

AppEngine::ICustomAction* CPluginParameterStringToValueActionFactory::CreateAction(
    const Containers::IConstNamedAttributes& attributes)
{
    return new CPluginParameterStringToValueAction(ReadTextConfig(attributes));
}

AppEngine::ICustomAction* CPluginParameterValueToStringActionFactory::CreateAction(
    const Containers::IConstNamedAttributes& attributes)
{
    return new CPluginParameterValueToStringAction(ReadTextConfig(attributes));
}

// Each call stands to the left of "&& registered", so a name that is already taken does not
// short-circuit the registrations after it. The result is false if one of them failed, while the
// others remain registered. The preset and learning factories are registered here too, so this one
// call covers them.
bool RegisterPluginParameterActionFactories(AppEngine::ICustomAppModel& model)
{
    bool registered = model.RegisterActionFactory("PluginHost::LoadPluginPreset", new CLoadPluginPresetActionFactory,
                                                  true);
    registered = model.RegisterActionFactory("PluginHost::ListPluginParameters",
                                             new CListPluginParametersActionFactory, true) &&
                 registered;
    registered = model.RegisterActionFactory("PluginHost::PluginParameterStringToPosition",
                                             new CPluginParameterStringToValueActionFactory, true) &&
                 registered;
    registered = model.RegisterActionFactory("PluginHost::PluginParameterPositionToString",
                                             new CPluginParameterValueToStringActionFactory, true) &&
                 registered;
    return RegisterPluginLearningActionFactories(model) && registered;
}

} // namespace Velmo::Audio::PluginHost
