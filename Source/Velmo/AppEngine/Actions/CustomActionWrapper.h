#pragma once

#include "Velmo/AppEngine/CustomActions.h"
#include "Velmo/Core/Command.h"
#include "Velmo/DataModel/Objects/Action.h"

namespace Velmo::AppEngine
{

// The model action around a custom action: enable state and triggering from CAction, and a
// running state that also covers work the custom action goes on with after Execute returned
// (one count per started run until its completion event fires). Lives on the model's thread;
// the custom action is owned. Not copyable.
class CCustomActionWrapper : public DataModel::Objects::CAction
{
public:
    explicit CCustomActionWrapper(ICustomAction* action);
    ~CCustomActionWrapper() override;

    // Null once disconnected.
    ICustomAction* GetCustomAction() const { return custom; }

    void Execute() override;
    bool IsRunning() const override { return active + pending > 0; }
    // Disconnects the custom action first, so that a run it settles while disconnecting still
    // counts down, then stops listening to its completion; runs still counted then end.
    void Disconnect() override;

private:
    void OnCustomActionCompleted();
    void NotifyRunningChanged();

    ICustomAction* owned;
    ICustomAction* custom;
    Core::TCommand<CCustomActionWrapper> completed{this, &CCustomActionWrapper::OnCustomActionCompleted};
    Core::IEventProvider* completionEvent = nullptr;
    int active = 0;  // Execute calls in progress
    int pending = 0; // started runs whose completion has not arrived
};

} // namespace Velmo::AppEngine
