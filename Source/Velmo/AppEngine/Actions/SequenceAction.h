#pragma once

#include <string>
#include <vector>

#include "Velmo/AppEngine/CustomActions.h"

namespace Velmo::DataModel::Objects
{
class IConstAction;
}

namespace Velmo::AppEngine::ModelActions
{

// "Sequence": runs the model actions named by "action_ids" (";"-separated) one after the
// other, in list order, within Execute. Model thread only. Not copyable.
class CSequenceAction : public CBaseCustomAction
{
public:
    explicit CSequenceAction(const char* actionIds) : actionIds(actionIds != nullptr ? actionIds : "") {}

    // True only when every piece (empty ones included) names an action.
    bool Connect(IAppModelConnect& model) override;
    void Disconnect() override { actions.clear(); }
    void Execute() override;

private:
    std::string actionIds;
    std::vector<DataModel::Objects::IConstAction*> actions; // null where the id did not resolve
};

class CSequenceActionFactory : public CBaseCustomActionFactory
{
public:
    ICustomActionFactory* Clone() const override { return new CSequenceActionFactory(); }
    ICustomAction* CreateAction(const Containers::IConstNamedAttributes& attributes) override;
    // Null, after logging, without "action_ids".
    CSequenceAction* DoCreateAction(const Containers::IConstNamedAttributes& attributes);
};

} // namespace Velmo::AppEngine::ModelActions
