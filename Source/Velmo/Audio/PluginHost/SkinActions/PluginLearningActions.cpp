/*
 * Lets a user choose a plug-in parameter by touching it. Execute toggles learning; while it is on,
 * the common base holds a reference to the slot's plug-in and keeps one learner on each parameter
 * that may be learned, which passes the parameter's index to Report. One action writes slot and
 * parameter index into two params, the other adds them to a row of the mapping table. A new value
 * in the slot replaces the learners but keeps learning on. Connect has to find the model objects
 * first, and Disconnect drops them together with the learners.
 */
#include "Velmo/Audio/PluginHost/SkinActions/PluginLearningActions.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Velmo/AppEngine/Actions/ActionLookup.h"
#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/Audio/PluginHost/SkinActions/PluginActionRules.h"
#include "Velmo/Audio/Plugin/AudioPlugin.h"
#include "Velmo/Audio/PluginHost/AudioPluginPropertyValue.h"
#include "Velmo/Audio/PluginHost/ParamsMappingTable.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/DataModel/Objects/MetaAttributes.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/DataModel/Objects/ConstCustomPropertyInfo.h"

namespace Velmo::Audio::PluginHost
{

// Named so that these helpers stay apart from those of the other files of a unity batch.
namespace LearnAct
{

// Leading decimal digits (sign allowed) as strtol reads them; -1 when there are
// none or the number does not fit an int.
int LeadingInt(const char* text)
{
    if (!text)
        return -1;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would make
    // a valid number fail.
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
        return -1;
    // Text after the digits is ignored: "12abc" gives 12. A written "-1" cannot be told from a
    // failure.
    return int(parsed);
}

void Run(DataModel::Objects::IConstAction* action)
{
    // An action that is null or not a command is passed over silently.
    if (auto* command = dynamic_cast<Core::ICommand*>(action))
        command->Execute();
}

bool Holds(const DataModel::ICaptureParam& param, int value)
{
    const auto& info = param.GetInfo();
    return value >= info.GetMin() && value <= info.GetMax();
}

bool FlagSet(const Runtime::IClonableNamedObjectsFactory* metadata, const char* name)
{
    double value = 0.0;
    // A missing attribute reads the same as one set to 0.
    return DataModel::ReadParamAttribute(metadata, name, value) && value != 0.0;
}

CPluginParamLearningAction::SConfig ReadCommonConfig(const Containers::IConstNamedAttributes& attributes)
{
    using AppEngine::ModelAttributes::ReadString;
    constexpr AppEngine::ModelAttributes::SAttributeRule kStatusParamId{"learning_status_param_id",
                                                                        AppEngine::ModelAttributes::ERead::kText};
    CPluginParamLearningAction::SConfig config;
    config.propertyId = ReadString(attributes, PluginActionRules::kPluginPropertyId);
    config.statusParamId = ReadString(attributes, kStatusParamId);
    config.slotIndex = ReadLenientSlotIndex(
        AppEngine::ModelAttributes::ReadText(attributes, PluginActionRules::kPluginParamMappingIndex));
    return config;
}

} // namespace LearnAct

int ReadLenientSlotIndex(const char* text)
{
    // "true" and "false" count as 1 and 0 before any digits are tried; after that "3 x" gives 3
    // and "x" gives -1.
    if (!text)
        return -1;
    if (std::strcmp(text, "true") == 0)
        return 1;
    if (std::strcmp(text, "false") == 0)
        return 0;
    return LearnAct::LeadingInt(text);
}

// Unlike the lenient reader, this wants the whole text to be the number: "3x", " 3" and "" all
// give -1. A negative number such as "-5" passes through, so callers check the range themselves.
int ReadStrictIndex(const char* text)
{
    if (!text)
        return -1;
    if (std::strcmp(text, "true") == 0)
        return 1;
    if (std::strcmp(text, "false") == 0)
        return 0;
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    // strtol skips leading white space by itself, so the first character needs its own test.
    if (end == text || *end != '\0' || std::isspace(static_cast<unsigned char>(*text)) || errno == ERANGE ||
        parsed < INT_MIN || parsed > INT_MAX)
        return -1;
    return int(parsed);
}

// Strips the marker and reads what is left from its start: "dsp.input_property2" gives 2, the bare
// marker leaves "" and gives -1, and "x.dsp.input_property2" leaves "x.2", also -1.
int SlotIndexFromPropertyId(const std::string& id)
{
    static constexpr char Marker[] = "dsp.input_property";
    std::string rest = id;
    for (size_t at = rest.find(Marker); at != std::string::npos; at = rest.find(Marker))
        rest.erase(at, sizeof Marker - 1);
    return LearnAct::LeadingInt(rest.c_str());
}

// ----- common part -----

CPluginParamLearningAction::~CPluginParamLearningAction()
{
    // The derived part is already gone at this point, so this names the base version, which takes
    // the listener off and releases the plug-in.
    CPluginParamLearningAction::Disconnect();
}

// Goes through all lookups even when one fails, so that each missing object can be logged in one
// go. The status param is optional and does not affect the result.
bool CPluginParamLearningAction::ConnectCommon(AppEngine::IAppModelConnect& model)
{
    invoker = model.GetThreadInvoker();
    Core::IMessageLog* log = GetMessageLog();
    using AppEngine::GetObjectById;
    property = GetObjectById<DataModel::IConstCaptureCustomProperty>(model, config.propertyId, log, "custom property");
    if (property)
        property->GetValueChangedEvent().AddListener(propertyChanged);
    // An index of -1, whether absent, unreadable or written so, means it is derived from the
    // property's id. If that gives -1 as well, StartLearning does nothing.
    slotIndex = config.slotIndex == -1 ? SlotIndexFromPropertyId(config.propertyId) : config.slotIndex;
    status = AppEngine::GetOptionalObjectById<DataModel::ICaptureParam>(model, config.statusParamId, log, "param");
    guiBeginCapture = GetObjectById<DataModel::Objects::IConstAction>(model, "gui.BeginCapture", log, "action");
    guiEndCapture = GetObjectById<DataModel::Objects::IConstAction>(model, "gui.EndCapture", log, "action");
    return property && guiBeginCapture && guiEndCapture;
}

void CPluginParamLearningAction::Disconnect()
{
    if (property)
        property->GetValueChangedEvent().RemoveListener(propertyChanged);
    property = nullptr;
    status = nullptr;
    guiBeginCapture = nullptr;
    guiEndCapture = nullptr;
    learning = false;
    // Needs the invoker to dispose of the learners, which is why the invoker is cleared last.
    StopLearning();
    invoker = nullptr;
}

void CPluginParamLearningAction::Execute()
{
    if (!property)
        return;
    // Flips even when the slot holds no plug-in: learning is then armed, and OnPropertyChanged
    // starts it once a plug-in arrives.
    learning = !learning;
    // The param's own limits stand for on and off, so any range will do, not just 0 to 1.
    if (status)
        DataModel::SetInCapture(status, learning ? status->GetInfo().GetMax() : status->GetInfo().GetMin());
    // The status param's listeners may have disconnected the action.
    if (!property || !property->GetValue().GetInterface(IAudioPluginPropertyValue::InterfaceId))
        return;
    if (learning)
        StartLearning();
    else
        StopLearning();
}

void CPluginParamLearningAction::OnPropertyChanged()
{
    if (!property)
        return;
    // The learners hang on the old plug-in's parameters, so they are dropped and built anew for
    // the current one. `learning` is left as it is.
    StopLearning();
    if (learning)
        StartLearning();
}

void CPluginParamLearningAction::StartLearning()
{
    // A held plug-in means learning already runs; starting again would leak that reference and the
    // learners.
    if (plugin || !property || slotIndex == -1)
        return;
    const auto* value = static_cast<const IAudioPluginPropertyValue*>(
        property->GetValue().GetInterface(IAudioPluginPropertyValue::InterfaceId));
    PluginItem* item = value ? value->GetPlugin() : nullptr;
    if (!item)
        return;
    // Keeps the parameters alive while learners point at them. It is held even if there turns out
    // to be no processor; StopLearning gives it back either way.
    item->AddRef();
    plugin = item;
    Plugin::IAudioPlugin* instance = item->GetValue();
    Plugin::IAudioProcessor* processor = instance ? instance->GetAudioProcessor() : nullptr;
    if (!processor)
        return;
    // In the slot that hosts the plug-in itself, its own macro controls are not learnable.
    const bool self = LearnAct::FlagSet(property->GetInfo().GetMetadata(), "self_plugin");
    Plugin::IAudioProcessor::Params& params = processor->GetParams();
    const int count = params.GetCount();
    // Has one place per parameter, so position and parameter index agree. Skipped parameters leave
    // a null, which StopLearning hands on like the rest.
    learners.assign(size_t(count > 0 ? count : 0), nullptr);
    for (int i = 0; i < count; ++i)
    {
        DataModel::ICaptureParam* param = params.GetAt(i);
        if (!param || (self && LearnAct::FlagSet(param->GetInfo().GetMetadata(), "is_macro")))
            continue;
        learners[size_t(i)] = new CParamLearner(invoker, param, *this, i);
    }
}

void CPluginParamLearningAction::StopLearning()
{
    // The learners go before the reference is released, since they refer to parameters of that
    // plug-in. Calling this when nothing was started has no effect.
    for (CParamLearner* learner : learners)
        CParameterListener::DeleteThroughInvoker(invoker, learner);
    learners.clear();
    if (plugin)
        plugin->Release();
    plugin = nullptr;
}

void CPluginParamLearningAction::RunGUIBeginCapture()
{
    LearnAct::Run(guiBeginCapture);
}

void CPluginParamLearningAction::RunGUIEndCapture()
{
    LearnAct::Run(guiEndCapture);
}

// ----- learn -----

bool CLearnPluginParameterAction::Connect(AppEngine::IAppModelConnect& model)
{
    // Makes a repeated Connect start afresh, so the property's listener is not added twice.
    Disconnect();
    Core::IMessageLog* log = GetMessageLog();
    // Kept in a variable rather than returned on failure, so the lookups below still run and log
    // what they miss.
    const bool common = ConnectCommon(model);
    slotParam = AppEngine::GetOptionalObjectById<DataModel::ICaptureParam>(model, learn.slotIndexParamId, log, "param");
    indexParam = AppEngine::GetObjectById<DataModel::ICaptureParam>(model, learn.paramIndexParamId, log, "param");
    return common && indexParam;
}

void CLearnPluginParameterAction::Disconnect()
{
    slotParam = nullptr;
    indexParam = nullptr;
    CPluginParamLearningAction::Disconnect();
}

void CLearnPluginParameterAction::Report(int parameterIndex)
{
    // Both indices are tested before anything is written, so the pair is not left half updated:
    // with an index param of 0 to 127, parameter 200 changes neither. A missing param sets no
    // limit.
    if ((slotParam && !LearnAct::Holds(*slotParam, GetSlotIndex())) ||
        (indexParam && !LearnAct::Holds(*indexParam, parameterIndex)))
        return;
    // Params read before the first capture: its listeners may disconnect the
    // action.
    DataModel::ICaptureParam* slot = slotParam;
    DataModel::ICaptureParam* index = indexParam;
    const int slotIndex = GetSlotIndex();
    // The GUI capture encloses both writes, so slot and parameter index arrive as one step.
    RunGUIBeginCapture();
    if (slot)
        DataModel::SetInCapture(slot, slotIndex);
    if (index)
        DataModel::SetInCapture(index, parameterIndex);
    RunGUIEndCapture();
}

// ----- assign -----

bool CAssignPluginParametersAction::Connect(AppEngine::IAppModelConnect& model)
{
    Disconnect();
    Core::IMessageLog* log = GetMessageLog();
    const bool common = ConnectCommon(model);
    mapping = AppEngine::GetObjectById<DataModel::ICaptureCustomProperty>(model, assign.mappingPropertyId, log,
                                                                       "custom property");
    learnOnce =
        AppEngine::GetOptionalObjectById<DataModel::IConstCaptureParam>(model, assign.learnOnceParamId, log, "param");
    return common && mapping;
}

void CAssignPluginParametersAction::Disconnect()
{
    mapping = nullptr;
    learnOnce = nullptr;
    CPluginParamLearningAction::Disconnect();
}

void CAssignPluginParametersAction::Report(int parameterIndex)
{
    // A report may still come in after learning was switched off or the action disconnected; it
    // must not add a mapping then.
    if (!IsLearning() || !mapping)
        return;
    // Copied to locals because the captures below can run listeners that disconnect the action and
    // clear its members.
    DataModel::ICaptureCustomProperty* target = mapping;
    DataModel::IConstCaptureParam* once = learnOnce;
    const int slot = GetSlotIndex();
    const int row = assign.row;
    RunGUIBeginCapture();
    const auto* current =
        static_cast<const CParamsMappingTable*>(target->GetValue().GetInterface(CParamsMappingTable::ClassId));
    target->BeginCapture();
    // The work is done on a copy, and a property that holds no mapping table yet starts from an
    // empty one.
    CParamsMappingTable table;
    if (current)
        table = *current;
    bool present = false;
    // A row beyond the table has no entries, so it counts as not present. Touching an assigned
    // parameter again adds no duplicate and writes no value.
    if (row < table.GetRowsCount())
        for (const auto& entry : table.GetRow(row).entries)
            present = present || (entry.pluginPropIndex == slot && entry.paramIndex == parameterIndex);
    if (!present)
    {
        // Grows just far enough: row 4 in a table of 2 rows makes it 5 rows, with rows 2 and 3
        // left empty.
        if (row >= table.GetRowsCount())
            table.SetRowsCount(row + 1);
        table.GetRow(row).entries.push_back({slot, parameterIndex, 0.0, 1.0});
        target->SetValue(table);
    }
    target->EndCapture();
    // With learn-once at its maximum, Execute toggles learning off after this report, even if the
    // mapping was already there. It comes after EndCapture, so the new table is complete by then.
    if (once && once->GetValue() == once->GetInfo().GetMax())
        Execute();
    RunGUIEndCapture();
}

// ----- factories -----

AppEngine::ICustomAction* CLearnPluginParameterActionFactory::CreateAction(
    const Containers::IConstNamedAttributes& attributes)
{
    using AppEngine::ModelAttributes::ReadString;
    constexpr AppEngine::ModelAttributes::SAttributeRule kSlotIndexParamId{"plugin_index_param_id",
                                                                           AppEngine::ModelAttributes::ERead::kText};
    CLearnPluginParameterAction::SLearnConfig learn;
    learn.slotIndexParamId = ReadString(attributes, kSlotIndexParamId);
    learn.paramIndexParamId = ReadString(attributes, PluginActionRules::kParamIndexParamId);
    // Nothing is looked up here; the ids are only stored, and a wrong one shows when Connect runs.
    return new CLearnPluginParameterAction(LearnAct::ReadCommonConfig(attributes), std::move(learn));
}

AppEngine::ICustomAction* CAssignPluginParametersActionFactory::CreateAction(
    const Containers::IConstNamedAttributes& attributes)
{
    // The row must be one the table can hold: a huge index would grow the table
    // without bound, and a saved table with more rows than a reader accepts could
    // not be read back.
    using AppEngine::ModelAttributes::ERead;
    using AppEngine::ModelAttributes::ReadString;
    using AppEngine::ModelAttributes::SAttributeRule;
    constexpr SAttributeRule kMappedParameterIndex{"mapped_parameter_index", ERead::kText};
    constexpr SAttributeRule kMappingPropertyId{"param_mapping_property_id", ERead::kText};
    constexpr SAttributeRule kLearnOnceParamId{"learn_once_param_id", ERead::kText};
    // Read strictly, so "3x" is refused instead of becoming row 3. Row 0 is valid and MaxRows
    // itself is not; a missing attribute gives -1 and is refused too.
    const int row = ReadStrictIndex(AppEngine::ModelAttributes::ReadText(attributes, kMappedParameterIndex));
    if (row < 0 || row >= CParamsMappingTable::MaxRows)
    {
        if (Core::IMessageLog* log = GetMessageLog())
            log->LogMessage(Core::IMessageLog::MessageError,
                            "cannot create action: mapped_parameter_index attribute "
                            "should be a valid positive integer value",
                            0);
        return nullptr;
    }
    CAssignPluginParametersAction::SAssignConfig assign;
    assign.mappingPropertyId = ReadString(attributes, kMappingPropertyId);
    assign.learnOnceParamId = ReadString(attributes, kLearnOnceParamId);
    assign.row = row;
    return new CAssignPluginParametersAction(LearnAct::ReadCommonConfig(attributes), std::move(assign));
}

bool RegisterPluginLearningActionFactories(AppEngine::ICustomAppModel& model)
{
    bool registered =
        model.RegisterActionFactory("PluginHost::TogglePluginParamLearn", new CLearnPluginParameterActionFactory, true);
    // The call stands left of &&, so the second factory is registered even if the first one
    // failed; the result is true only when both succeeded.
    registered = model.RegisterActionFactory("PluginHost::TogglePluginParamsAssign",
                                             new CAssignPluginParametersActionFactory, true) &&
                 registered;
    return registered;
}

} // namespace Velmo::Audio::PluginHost
