#pragma once

#include <atomic>

#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/Objects/ActionInfo.h"
#include "Velmo/DataModel/Objects/ConstActionProxy.h"
#include "Velmo/DataModel/ProxyLifetime.h"
#include "Velmo/System/CriticalSection.h"
#include "Velmo/System/ThreadInvoker.h"

namespace Velmo::DataModel::Objects
{

// Multi-thread proxy of an action that lives on the thread of
// `objectInvoker`. It counts the action's runs as its listeners see them,
// keeps copies of the enable state and the descriptor, and runs Execute on
// the action's thread, waiting for it. The enable state and the command are
// the action's IConstEnable and ICommand faces; an action without them counts
// as enabled and Execute runs nothing on it (the proxy still announces the
// run).
//
// Running changes reach the proxy's listeners on the thread of
// `proxyInvoker`; with a null proxyInvoker only the proxy's own runs (and a
// run in progress at construction) are seen. Enable and descriptor changes
// are fetched and announced by UpdateValue, under the proxy's lock. The icon
// of the descriptor copy is the action's own, not owned. The action and both
// invokers outlive the proxy; commands still queued for the proxy's thread
// when it is destroyed do nothing. Destroy the proxy on its own thread (or any
// thread but the action's). Not copyable.
class CConstActionMTProxy : public virtual IConstActionProxy
{
public:
    CConstActionMTProxy(IConstAction* action, System::IThreadInvoker* proxyInvoker,
                        System::IThreadInvoker* objectInvoker);
    CConstActionMTProxy(const CConstActionMTProxy&) = delete;
    CConstActionMTProxy& operator=(const CConstActionMTProxy&) = delete;
    ~CConstActionMTProxy() override;

    bool IsEnabled() const override { return enabled.load(); }
    Core::IEventProvider& GetEnableChangedEvent() override { return enabledChangedEvent; }
    bool IsRunning() const override { return runningCount.load() != 0; }
    Core::IEventProvider& GetRunningChangedEvent() override { return runningChangedEvent; }
    // As last copied; refreshed only by UpdateValue.
    const IConstActionInfo& GetInfo() const override { return info; }

    // Runs the action on its thread and waits; nothing when the cached enable
    // state is off.
    void Execute() override;

    void UpdateValue() override { DeliverPending(); }
    void EnableUpdate(bool enable) override;

private:
    using Self = CConstActionMTProxy;

    bool RunOnObjectThread(void (Self::*method)());
    void BeginRun();
    void EndRun();

    // On the proxy's thread.
    void DeliverPending();
    void RefreshInfo();

    // On the action's thread.
    void SetUp();
    void TearDown();
    void CopyInfo();
    void CopyEnabled();
    void ExecuteAction();
    void OnRunningChanged();
    void OnEnabledChanged();
    void OnInfoChanged();
    void PostToProxy(Core::ICommand& command);

    CActionInfo info;
    Core::CEventProvider* infoEvent; // the copy's info-changed event, switched off while copying
    Core::TCommand<Self> runningBeginCommand;
    Core::TCommand<Self> runningEndCommand;
    Core::TCommand<Self> updateCommand;
    Core::TCommand<Self> copyInfoCommand;
    Core::TCommand<Self> copyEnabledCommand;
    Core::TCommand<Self> executeCommand;
    Core::ICommand* runningListener = nullptr;
    Core::ICommand* enabledListener = nullptr;
    Core::ICommand* infoListener = nullptr;
    System::IThreadInvoker* const proxyInvoker;
    System::IThreadInvoker* const objectInvoker;
    IConstAction* const action;
    Core::IConstEnable* const actionEnable; // may be null
    Core::ICommand* const actionCommand;    // may be null
    Core::CEventProvider enabledChangedEvent;
    Core::CEventProvider runningChangedEvent;

    // Shared between the two threads.
    std::atomic<bool> enabled{true};
    std::atomic<int> runningCount{0};
    std::atomic<bool> executing{false};
    std::atomic<bool> updatesEnabled{true};
    std::atomic<bool> infoStale{false};
    std::atomic<bool> enabledStale{false};

    System::CCriticalSection lock;
    CProxyLifetime lifetime;
};

} // namespace Velmo::DataModel::Objects
