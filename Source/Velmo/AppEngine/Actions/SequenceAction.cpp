/*
 * Turns a list of ids into action pointers in Connect and runs them from Execute. An id that does
 * not resolve makes Connect return false but keeps its place as a null entry, so the resolved
 * actions can still run. The factory creates no sequence from a missing or empty list.
 */
#include "Velmo/AppEngine/Actions/SequenceAction.h"

#include "Velmo/AppEngine/Actions/ActionLookup.h"
#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/DataModel/Objects/Action.h"

namespace Velmo::AppEngine::ModelActions
{

bool CSequenceAction::Connect(IAppModelConnect& model)
{
    // Connecting again starts afresh, so no action is listed twice.
    actions.clear();
    bool all = true;
    for (const std::string& id : SplitAll(actionIds, ';'))
    {
        auto* action = GetObjectById<DataModel::Objects::IConstAction>(model, id.c_str(), GetMessageLog(), "action");
        all = all && action != nullptr;
        actions.push_back(action);
    }
    return all;
}

void CSequenceAction::Execute()
{
    // A listed action may disconnect the sequence while it runs: walk a copy.
    const std::vector<DataModel::Objects::IConstAction*> list = actions;
    // The cast gives null both for an unresolved entry and for an action that is not an ICommand;
    // either is passed over and the rest still run.
    for (DataModel::Objects::IConstAction* action : list)
        if (auto* command = dynamic_cast<Core::ICommand*>(action))
            command->Execute();
}

ICustomAction* CSequenceActionFactory::CreateAction(const Containers::IConstNamedAttributes& attributes)
{
    return DoCreateAction(attributes);
}

CSequenceAction* CSequenceActionFactory::DoCreateAction(const Containers::IConstNamedAttributes& attributes)
{
    constexpr ModelAttributes::SAttributeRule kActionIds{"action_ids", ModelAttributes::ERead::kText};
    const char* ids = ModelAttributes::ReadText(attributes, kActionIds);
    if (ids == nullptr || *ids == '\0')
    {
        if (Core::IMessageLog* log = GetMessageLog())
            log->LogMessage(Core::IMessageLog::MessageError,
                            "cannot create action: action_ids attribute should be a valid list of actions identifiers",
                            0);
        return nullptr;
    }
    return new CSequenceAction(ids);
}

} // namespace Velmo::AppEngine::ModelActions
