/*
 * Announces a start and a stop of running from two counts: active for Execute calls still on the
 * stack, pending for runs awaiting completion. Notifications go out as their sum leaves or reaches
 * zero, so overlapping runs give one start and one stop. The completion listener is attached on
 * the first Execute that finds an event and stays until Disconnect or destruction.
 */
#include "Velmo/AppEngine/Actions/CustomActionWrapper.h"

#include "Velmo/Core/EventProvider.h"

namespace Velmo::AppEngine
{

CCustomActionWrapper::CCustomActionWrapper(ICustomAction* action) : owned(action), custom(action)
{
}

CCustomActionWrapper::~CCustomActionWrapper()
{
    if (completionEvent != nullptr)
        completionEvent->RemoveListener(completed);
    delete owned;
}

void CCustomActionWrapper::NotifyRunningChanged()
{
    if (auto* notify = dynamic_cast<Core::INotify*>(&GetRunningChangedEvent()))
        notify->Notify();
}

void CCustomActionWrapper::Execute()
{
    if (!IsEnabled() || custom == nullptr)
        return;
    const bool wasRunning = IsRunning();
    ++active;
    if (!wasRunning)
        NotifyRunningChanged();
    if (Core::IEventProvider* event = custom->GetCompletionEvent())
    {
        if (completionEvent == nullptr)
        {
            completionEvent = event;
            completionEvent->AddListener(completed);
        }
    }
    // The run is counted before it starts: a run that settles at once fires its completion
    // inside Execute.
    if (completionEvent != nullptr)
        ++pending;
    if (ICustomAction* action = custom)
        action->Execute();
    // A run that completed inside Execute took pending back to 0 while active was still 1, so its
    // stop is announced here, once.
    --active;
    if (!IsRunning())
        NotifyRunningChanged();
}

void CCustomActionWrapper::OnCustomActionCompleted()
{
    if (pending == 0)
        return;
    --pending;
    if (!IsRunning())
        NotifyRunningChanged();
}

void CCustomActionWrapper::Disconnect()
{
    if (ICustomAction* action = custom)
    {
        // Cleared before the call, so that a nested Execute or Disconnect does not reach the
        // action again.
        custom = nullptr;
        action->Disconnect();
    }
    if (completionEvent != nullptr)
    {
        completionEvent->RemoveListener(completed);
        completionEvent = nullptr;
    }
    if (pending > 0)
    {
        pending = 0;
        if (!IsRunning())
            NotifyRunningChanged();
    }
    CAction::Disconnect();
}

} // namespace Velmo::AppEngine
