// ACTION, ACTION_TRIGGER and FUNCTION_INVOKE_ACTION: model actions (scripts or registered
// types), the triggers that run them on events, and the OpenUrl invoke action.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Velmo/AppEngine/Actions/CustomActionWrapper.h"
#include "Velmo/AppEngine/ModelFactory/ActionTrigger.h"
#include "Velmo/AppEngine/AttributeReaders.h"
#include "Velmo/AppEngine/ModelFactory/ConnectCommands.h"
#include "Velmo/AppEngine/ModelFactory/FactoryModelConnect.h"
#include "Velmo/AppEngine/ModelFactory/FormulaLinks.h"
#include "Velmo/AppEngine/ModelFactory/ObjectLookup.h"
#include "Velmo/AppEngine/OpenUrlCommand.h"
#include "Velmo/AppEngine/ModelFactory/ParametrizedCaptureObject.h"
#include "Velmo/AppEngine/ModelFactory/SkinModelFactory.h"
#include "Velmo/AppEngine/Parser/SkinParser.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/Containers/ConstValueIterator.h"
#include "Velmo/CoreUtilities/DestroyAdapter.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/DataModel/Objects/CaptureString.h"
#include "Velmo/Math/FormulaBuilders.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace Velmo::AppEngine
{

namespace
{

using Attributes = Containers::IConstNamedAttributes;
using ModelAttributes::IsEmptyText;

// Connects a custom action to the model when the model is linked, with the factory's log
// around the call.
class CCustomActionConnect : public CSkinModelFactory::BoolCommand
{
public:
    // Keeps only references, so the factory and the action must both still exist when the command
    // is executed.
    CCustomActionConnect(CSkinModelFactory& factory, ICustomAction& action) : factory(factory), action(action) {}
    bool Execute() override
    {
        // SetMessageLog hands back the log it replaces, which is restored after Connect so that
        // the action does not stay bound to the factory's log.
        Core::IMessageLog* previous = action.SetMessageLog(factory.GetMessageLog());
        CLinkAppModel model(factory);
        const bool result = action.Connect(model);
        action.SetMessageLog(previous);
        return result;
    }

private:
    CSkinModelFactory& factory;
    ICustomAction& action;
};

} // namespace

// A trial run: a temporary action is connected to the preprocessing model, disconnected and
// destroyed on return. True means that an action could be created from the attributes; the result
// of Connect does not count.
bool CCustomActionFactoryEntry::PreParse(const Attributes& attributes) const
{
    // A cloned entry serves no model factory.
    if (modelFactory == nullptr)
        return false;
    std::unique_ptr<ICustomAction> action(CreateAction(attributes));
    if (!action)
        return false;
    // Nothing the action misses in this pass is reported.
    Core::IMessageLog* previous = action->SetMessageLog(nullptr);
    CPreProAppModel model(*modelFactory);
    action->Connect(model);
    action->Disconnect();
    action->SetMessageLog(previous);
    return true;
}

// Builds the real action. The checks come before anything is handed over, so each early return
// still destroys the action through the unique_ptr.
bool CCustomActionFactoryEntry::BuildAction(const Attributes& attributes) const
{
    if (modelFactory == nullptr)
        return false;
    std::unique_ptr<ICustomAction> action(CreateAction(attributes));
    if (!action)
        return false;
    const char* id = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kId);
    if (IsEmptyText(id))
    {
        modelFactory->LogError("Cannot create action of type " + typeName + ": id field is empty.");
        return false;
    }
    CSkinModelExposure* filter = modelFactory->GetObjectFilter();
    ISkinModel* model = modelFactory->GetSkinModel();
    // An element that this build leaves out, or a factory without a model, counts as success and
    // logs nothing.
    if (!modelFactory->BuildsElementObject(id) || model == nullptr)
        return true;
    // The wrapper takes the action over from the unique_ptr. Connecting is put off to the link
    // commands, and the queued command refers to the action inside the wrapper, so the wrapper has
    // to live until that command has run.
    auto* wrapper = new CCustomActionWrapper(action.release());
    modelFactory->AddLinkCommand(new CCustomActionConnect(*modelFactory, *wrapper->GetCustomAction()));
    bool result = modelFactory->ProcessEnabledAttribute(*wrapper, attributes, nullptr);
    // The call stands left of "&& result" here and in the next line, so it runs even when an
    // earlier step failed; swapping the operands would skip the object info or leave the wrapper
    // out of the model.
    result = modelFactory->ReadObjectInfoAttributes(wrapper->GetInfo(), attributes, nullptr) && result;
    return model->AddConnectedAction(id, wrapper, filter, 1) && result;
}

void CSkinModelFactory::ImportActionFactories(const ActionFactoryList& factories)
{
    for (const auto& [name, factory] : factories)
        if (factory != nullptr)
            RegisterActionFactory(name.c_str(), factory, false);
}

// Turns script text into a command of the engine. A partial build or a missing engine gives null,
// and callers wrap that null in an action all the same.
Core::ICommand* CSkinModelFactory::CompileScript(IAppScriptEngine* engine, const char* text, const char* objectId)
{
    if (partialBuild)
        return nullptr;
    if (engine == nullptr)
        return nullptr;
    const char* file = skinParser != nullptr ? skinParser->GetCurrentFile() : nullptr;
    const int line = skinParser != nullptr ? skinParser->GetCurrentLine() - 1 : -1;
    return engine->AddScriptCommand(text != nullptr ? text : "", objectId, file, line);
}

// Handles the type "Script" itself and passes other types to the registered action factories. The
// comparison is exact, so "script" in lower case is looked up as a registered type.
bool CSkinModelFactory::StartAction(const Attributes& attributes)
{
    const char* type = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kActionType);
    const char* id = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kId);
    if (type != nullptr && std::strcmp(type, "Script") == 0)
    {
        IAppScriptEngine* engine = GetOrCreateScriptEngine();
        if (engine == nullptr)
        {
            LogError("no script engine available, cannot use script actions.");
            return false;
        }
        if (IsEmptyText(id))
        {
            LogError("cannot create script action, id field is empty");
            return false;
        }
        // Collected before the filter test below, so the ids a script requires enter the script
        // filter even when its own element is not built. After a pre-parse this is skipped.
        if (!preParsed)
            AddIdList(ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kRequires), scriptFilter);
        if (!BuildsElementObject(id) || skinModel == nullptr)
            return true;
        const char* script = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kScript);
        // In a partial build the command is null, yet the action is still created and registered,
        // so its id and attributes exist in the model.
        auto* action = new DataModel::Objects::CAction(CompileScript(engine, script, id), 1);
        bool result = ProcessEnabledAttribute(*action, attributes, nullptr);
        result = ReadObjectInfoAttributes(action->GetInfo(), attributes, nullptr) && result;
        result = skinModel->AddConnectedAction(id, action, objectFilter, 1) && result;
        ProcessPersistentAndExposed(id, attributes);
        return result;
    }
    const CCustomActionFactoryEntry* entry = FindActionFactory(type);
    // BuildAction is reached only with a known type; an unknown one is reported further down,
    // after the persistent and exposed attributes were processed.
    const bool result = entry != nullptr && entry->BuildAction(attributes);
    if (!IsEmptyText(id))
        ProcessPersistentAndExposed(id, attributes);
    if (entry == nullptr)
    {
        LogError(std::string(type != nullptr ? type : "") + ": unkown action type");
        return false;
    }
    return result;
}

// Creates an action around a URL command. The filter is asked before the function and URL are
// checked, so mistakes in an element that is not built go unreported.
bool CSkinModelFactory::StartInvokeAction(const Attributes& attributes)
{
    const char* id = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kId);
    if (IsEmptyText(id))
    {
        LogError("Cannot create action, id field is empty.");
        return false;
    }
    if (!BuildsElementObject(id) || skinModel == nullptr)
        return true;
    const char* function = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kInvokeFunction);
    if (IsEmptyText(function))
    {
        LogError("Cannot create action, 'function' field is empty.");
        return false;
    }
    if (std::strcmp(function, "OpenUrl") != 0)
    {
        LogError(std::string(function) + ": unkown function");
        return false;
    }
    const char* url = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kInvokeUrl);
    if (url == nullptr)
    {
        LogError("Cannot create action, 'arg_url' field is empty.");
        return false;
    }
    auto* command = new COpenUrlFunctionWrapperCommand(messageLog);
    // Registered with the model before its URL is connected, so the model can disconnect the
    // command whichever of the two branches supplies the text.
    skinModel->AddDisconnect(command, 0);
    if (IsQuotedLiteral(url))
    {
        // Drops the first and last character, the quotes: a literal of 7 characters gives a text
        // of 5. The copy goes into a capture string kept by the model, as the command reads it
        // later.
        const std::string text(url + 1, std::strlen(url) - 2);
        auto* literal = new DataModel::Objects::CCaptureString(text.c_str());
        skinModel->KeepObject(new CoreUtilities::TDestroyAdapter<DataModel::Objects::CCaptureString>(literal));
        command->Connect(*literal);
    }
    else
    {
        // Anything unquoted names an object, which is looked up when the link command runs rather
        // than now.
        AddLinkCommand(new TConnectByRefCommand<COpenUrlFunctionWrapperCommand, DataModel::IConstCaptureString>(
            objects, command, &COpenUrlFunctionWrapperCommand::Connect, url));
    }
    // The action owns the command; kept after the literal, it goes before the text it reads.
    return skinModel->AddAction(id, new DataModel::Objects::CAction(command, 1), objectFilter, 1);
}

// Creates one trigger for each listed event, all sharing one condition and one script action. A
// trigger has no id of its own, so no element filter is asked, and a missing model is an error
// here, unlike in the action elements.
bool CSkinModelFactory::StartActionTrigger(const Attributes& attributes)
{
    const char* actionId = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kTriggerActionId);
    const char* script = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kScript);
    if (IsEmptyText(actionId) && IsEmptyText(script))
    {
        LogError("Cannot create action trigger: empty 'action_id' and 'script' attributes.");
        return false;
    }
    const char* eventId = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kTriggerEventId);
    const char* eventIds = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kTriggerEventIds);
    if (IsEmptyText(eventId) && IsEmptyText(eventIds))
    {
        LogError("Cannot create action trigger: 'event_id' field is empty.");
        return false;
    }
    if (skinModel == nullptr)
    {
        LogError("Cannot create action trigger: no model to hold it.");
        return false;
    }
    bool result = true;
    DataModel::Objects::CAction* scriptAction = nullptr;
    if (!IsEmptyText(script))
    {
        if (IAppScriptEngine* engine = GetOrCreateScriptEngine())
        {
            if (!preParsed)
                AddIdList(ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kRequires), scriptFilter);
            // Compiled once, ahead of the loop, and with a null object id because the script
            // belongs to no named action.
            scriptAction = new DataModel::Objects::CAction(CompileScript(engine, script, nullptr), 1);
            skinModel->AddDisconnect(scriptAction, 1);
        }
        else
        {
            LogError("no script engine available, cannot use script actions.");
        }
    }

    CFormulaParam* condition = nullptr;
    if (const char* formula = ModelAttributes::ReadText(attributes, ModelAttributes::Rules::kTriggerCondition))
    {
        // The unique_ptr owns the function until the formula has parsed; on a parse error it is
        // freed with the block and no condition is registered.
        auto function = std::make_unique<Math::TParametrizedFunction<Math::IConstant>>();
        Math::TParametrizedFunctionFormulaBuilder<Math::IConstant> builder(function.get());
        if (Math::IConstant* built = builder.Build(formula))
        {
            function->SetFunction(built);
            // Taken before release() empties the pointer, because the bindings still need the
            // function after the condition has received it.
            Math::TParametrizedFunction<Math::IConstant>& bindings = *function;
            condition = new CFormulaParam(function.release());
            skinModel->AddDisconnect(condition, 1);
            QueueFormulaBindings(*this, condition, bindings);
        }
        else
        {
            LogError("Cannot create action trigger, invalid condition formula.");
            result = false;
        }
    }

    const bool async = ModelAttributes::ReadAttribute(attributes, ModelAttributes::Rules::kAsync).flag;
    // "event_ids" wins over "event_id" when both are filled. Two pieces give two triggers, each
    // with its own pause state and pending run.
    for (const std::string& event : ModelAttributes::SplitPieces(!IsEmptyText(eventIds) ? eventIds : eventId))
    {
        auto* trigger = new CActionTrigger(skinModel->GetThreadInvoker(), guiCapture);
        // Registered for pausing as well as disconnecting, since a trigger must hold back events
        // while the model is paused.
        skinModel->AddDisconnectAndPause(trigger, 1);
        trigger->SetAsync(async);
        trigger->SetCondition(condition);
        // A script wins over "action_id", even when it found no engine to compile it.
        if (scriptAction != nullptr)
            trigger->SetAction(scriptAction);
        else if (IsEmptyText(script))
            AddLinkCommand(new TConnectCommand<CActionTrigger, DataModel::Objects::IConstAction>(
                objects, trigger, &CActionTrigger::SetAction, actionId, true));
        // The trigger starts to listen only when this link command runs, so no event reaches it
        // while its action and condition are still being set.
        AddLinkCommand(new TConnectCommand<CActionTrigger, Core::IEventProvider>(
            objects, trigger, &CActionTrigger::SetEventSource, event.c_str(), true));
    }
    // False only after an invalid condition formula; the other failures either returned earlier or
    // were just logged.
    return result;
}

} // namespace Velmo::AppEngine
