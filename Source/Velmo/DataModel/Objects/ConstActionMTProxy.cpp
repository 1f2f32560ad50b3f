/*
 * Mirrors an action that belongs to another thread. Enable and descriptor changes set a stale flag
 * on the action's thread and post a command; DeliverPending() then fetches the new state with a
 * blocking call back to that thread and notifies. Runs go another way: Execute() and the posted
 * begin and end commands both count in runningCount. Because the proxy's side waits for the
 * action's thread, that thread must not wait for the proxy in turn.
 */
#include "Velmo/DataModel/Objects/ConstActionMTProxy.h"

#include "Velmo/DataModel/Objects/CaptureObject.h"

namespace Velmo::DataModel::Objects
{

CConstActionMTProxy::CConstActionMTProxy(IConstAction* action, System::IThreadInvoker* proxyInvoker,
                                         System::IThreadInvoker* objectInvoker)
    : infoEvent(&dynamic_cast<Core::CEventProvider&>(info.GetInfoChangedEvent())),
      runningBeginCommand(this, &Self::BeginRun),
      runningEndCommand(this, &Self::EndRun),
      updateCommand(this, &Self::DeliverPending),
      copyInfoCommand(this, &Self::CopyInfo),
      copyEnabledCommand(this, &Self::CopyEnabled),
      executeCommand(this, &Self::ExecuteAction),
      proxyInvoker(proxyInvoker),
      objectInvoker(objectInvoker),
      action(action),
      actionEnable(dynamic_cast<Core::IConstEnable*>(action)),
      actionCommand(dynamic_cast<Core::ICommand*>(action))
{
    RunOnObjectThread(&Self::SetUp);
    if (runningCount.load() != 0)
        runningChangedEvent.Notify();
}

CConstActionMTProxy::~CConstActionMTProxy()
{
    lifetime.Withdraw();
    // An invoker that refuses no longer runs its thread's commands, so the
    // listeners can be taken off the action here; left behind they would
    // call into a destroyed proxy.
    if (!RunOnObjectThread(&Self::TearDown))
        TearDown();
}

void CConstActionMTProxy::Execute()
{
    if (!enabled.load())
        return;
    BeginRun();
    objectInvoker->InvokeAndWait(&executeCommand, 0);
    EndRun();
}

void CConstActionMTProxy::EnableUpdate(bool enable)
{
    DataModel::Detail::CCaptureLockScope scope(&lock);
    updatesEnabled.store(enable);
}

bool CConstActionMTProxy::RunOnObjectThread(void (Self::*method)())
{
    // This command is made with new and given away with 1; the member commands are passed with 0
    // and stay with the proxy.
    return objectInvoker->InvokeAndWait(new Core::TCommand<Self>(this, method), 1);
}

void CConstActionMTProxy::BeginRun()
{
    // fetch_add returns the old count, so only 0 to 1 notifies here and only 1 to 0 in EndRun(). A
    // second run overlapping the first (1 to 2 and back) is silent.
    if (runningCount.fetch_add(1) == 0)
        runningChangedEvent.Notify();
}

void CConstActionMTProxy::EndRun()
{
    if (runningCount.fetch_sub(1) == 1)
        runningChangedEvent.Notify();
}

void CConstActionMTProxy::DeliverPending()
{
    DataModel::Detail::CCaptureLockScope scope(&lock);
    // The stale flags stay set while updates are off, so the first delivery after they are on
    // again picks the changes up.
    if (!updatesEnabled.load())
        return;
    if (enabledStale.load())
    {
        // Compared with the fetched state, so an action switched off and on again between two
        // deliveries announces nothing.
        const bool wasEnabled = enabled.load();
        objectInvoker->InvokeAndWait(&copyEnabledCommand, 0);
        if (enabled.load() != wasEnabled)
            enabledChangedEvent.Notify();
    }
    if (infoStale.load())
    {
        RefreshInfo();
        infoEvent->Notify();
    }
}

void CConstActionMTProxy::RefreshInfo()
{
    if (!infoStale.load())
        return;
    // DeliverPending() already holds this lock when it calls here, so the lock has to be
    // re-entrant.
    DataModel::Detail::CCaptureLockScope scope(&lock);
    if (updatesEnabled.load())
        objectInvoker->InvokeAndWait(&copyInfoCommand, 0);
}

void CConstActionMTProxy::SetUp()
{
    runningListener = new Core::TCommand<Self>(this, &Self::OnRunningChanged);
    action->GetRunningChangedEvent().AddListener(runningListener);
    if (actionEnable)
    {
        enabledListener = new Core::TCommand<Self>(this, &Self::OnEnabledChanged);
        actionEnable->GetEnableChangedEvent().AddListener(enabledListener);
    }
    infoListener = new Core::TCommand<Self>(this, &Self::OnInfoChanged);
    action->GetInfo().GetInfoChangedEvent().AddListener(infoListener);

    CopyInfo();
    // Read now, so that a proxy of a disabled action does not run it before
    // the action's next change.
    if (actionEnable)
        enabled.store(actionEnable->IsEnabled());
    // A run in progress counts as 1; with a proxyInvoker, its end later arrives through
    // runningListener and takes the count back to 0.
    runningCount.fetch_add(action->IsRunning() ? 1 : 0);
}

// Undoes SetUp(). A null listener was not added: enabledListener stays null for an action without
// IConstEnable, and all three do if SetUp() did not run.
void CConstActionMTProxy::TearDown()
{
    if (runningListener)
        action->GetRunningChangedEvent().RemoveListener(runningListener, true);
    if (enabledListener)
        actionEnable->GetEnableChangedEvent().RemoveListener(enabledListener, true);
    if (infoListener)
        action->GetInfo().GetInfoChangedEvent().RemoveListener(infoListener, true);
}

void CConstActionMTProxy::CopyInfo()
{
    const IConstActionInfo& source = action->GetInfo();
    // This runs on the action's thread, so the copy's own event is kept quiet; DeliverPending()
    // notifies once the copy is complete.
    infoEvent->EnableNotifications(false);
    info.CopyFrom(static_cast<const IConstObjectInfo*>(&source));
    info.SetIcon(source.GetIcon(), 0);
    infoEvent->EnableNotifications(true);
    infoStale.store(false);
}

void CConstActionMTProxy::CopyEnabled()
{
    // Cleared before the read, so a change arriving after the read marks the copy stale again
    // instead of being lost.
    enabledStale.store(false);
    if (actionEnable)
        enabled.store(actionEnable->IsEnabled());
}

void CConstActionMTProxy::ExecuteAction()
{
    executing.store(true);
    if (actionCommand)
        actionCommand->Execute();
    executing.store(false);
}

void CConstActionMTProxy::OnRunningChanged()
{
    // The proxy's own runs are announced by Execute itself.
    if (!proxyInvoker || executing.load())
        return;
    // Begin or end is decided now, on the action's thread, not when the posted command gets to
    // run.
    PostToProxy(action->IsRunning() ? runningBeginCommand : runningEndCommand);
}

void CConstActionMTProxy::OnEnabledChanged()
{
    enabledStale.store(true);
    PostToProxy(updateCommand);
}

void CConstActionMTProxy::OnInfoChanged()
{
    infoStale.store(true);
    PostToProxy(updateCommand);
}

void CConstActionMTProxy::PostToProxy(Core::ICommand& command)
{
    // With a null proxyInvoker nothing is posted, and a stale flag waits for the next
    // UpdateValue().
    if (proxyInvoker)
        lifetime.Post(*proxyInvoker, command);
}

} // namespace Velmo::DataModel::Objects
