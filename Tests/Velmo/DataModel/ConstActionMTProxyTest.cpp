/*
 * Checks how a CConstActionMTProxy mirrors a CAction and runs it. The fixture holds the action, an
 * invoker that carries the proxy's calls to the action, and a manually pumped queue where what the
 * action reports waits for the proxy. A typical test changes or runs the action, looks at the
 * proxy while the queue is still full, then calls RunPending and looks again, so the order of
 * those steps matters. An event log turns the proxy's events into words that are compared as one
 * sequence.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaptureObjectTestSupport.h"
#include "ProxyTestSupport.h"
#include "Support/FunctionCommand.h"
#include "Support/ManualThreadInvoker.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/DataModel/Objects/ConstActionMTProxy.h"

namespace
{

using Velmo::DataModel::Objects::CAction;
using Velmo::DataModel::Objects::CConstActionMTProxy;
using Velmo::Tests::CEventLog;
using Velmo::Tests::CFunctionCommand;
using Velmo::Tests::CManualThreadInvoker;
using Velmo::Tests::CTestInvoker;
using Strings = std::vector<std::string>;

// The action's thread and the proxy's thread are both the test's; what the
// proxy posts waits until the test pumps the proxy's invoker.
class ActionProxyTest : public testing::Test
{
protected:
    // With polling set the proxy gets a null invoker for its own thread, so runs of the action are
    // not posted to it. The proxy is handed pointers to fixture members and must be gone before
    // they are.
    std::unique_ptr<CConstActionMTProxy> MakeProxy(bool polling = false)
    {
        return std::make_unique<CConstActionMTProxy>(&action, polling ? nullptr : &proxyThread, &objectInvoker);
    }

    // Logs "running" or "stopped" at each running change, "enabled" or
    // "disabled" at each enable change, and "info".
    static void ListenToProxy(CEventLog& log, CConstActionMTProxy& proxy)
    {
        // The log has already appended the empty text when the callback runs, so the callback
        // overwrites that last entry with the state the proxy shows at the moment of the event.
        log.Listen(proxy.GetRunningChangedEvent(), "",
                   [&] { log.entries.back() = proxy.IsRunning() ? "running" : "stopped"; });
        log.Listen(proxy.GetEnableChangedEvent(), "",
                   [&] { log.entries.back() = proxy.IsEnabled() ? "enabled" : "disabled"; });
        log.Listen(proxy.GetInfo().GetInfoChangedEvent(), "info");
    }

    // The order of these fields matters: objectInvoker is built from objectThread, and action,
    // declared last, is destroyed first, while the runs and duringRun its command uses still
    // exist.
    CManualThreadInvoker objectThread;
    CTestInvoker objectInvoker{objectThread};
    CManualThreadInvoker proxyThread;
    int runs = 0;
    // Runs once inside the action's next run.
    std::function<void()> duringRun;
    // std::exchange empties duringRun before the hook is called. A hook that runs the action again
    // therefore finds no hook in the inner run, which ends the nesting at two runs.
    CAction action{new CFunctionCommand([this] {
                       ++runs;
                       if (auto hook = std::exchange(duringRun, nullptr))
                           hook();
                   }),
                   1};
};

TEST_F(ActionProxyTest, SetUpCopiesTheEnableStateAndTheDescriptor)
{
    // Both changes come before the proxy exists, so no notification can carry them; the proxy has
    // to read them while it is being set up.
    action.GetInfo().SetName("Play");
    action.Enable(false);
    auto proxy = MakeProxy();
    CEventLog log;
    ListenToProxy(log, *proxy);

    EXPECT_FALSE(proxy->IsEnabled());
    EXPECT_STREQ(proxy->GetInfo().GetName(), "Play");
    proxy->Execute();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(log.entries.empty());
}

TEST_F(ActionProxyTest, ExecuteRunsTheActionOnItsThreadAndAnnouncesOneRun)
{
    auto proxy = MakeProxy();
    CEventLog log;
    ListenToProxy(log, *proxy);
    bool runningInside = false;
    // The hook runs while Execute is still in progress, so it sees the proxy between its "running"
    // and its "stopped" entry.
    duringRun = [&] { runningInside = proxy->IsRunning(); };

    proxy->Execute();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(runningInside);
    EXPECT_EQ(log.entries, Strings({"running", "stopped"}));
    // The action's own running changes during that run were not posted.
    EXPECT_EQ(proxyThread.GetPendingCount(), 0);
}

TEST_F(ActionProxyTest, RunsOfTheActionItselfAreCountedOnTheProxyThread)
{
    auto proxy = MakeProxy();
    CEventLog log;
    ListenToProxy(log, *proxy);

    action.Execute();
    EXPECT_TRUE(log.entries.empty());
    // One command is posted for the start of the run and one for its end. The action has already
    // stopped when the first is handled, yet "running" is still logged, so the proxy goes by the
    // posted changes and not by the action's present state.
    EXPECT_EQ(proxyThread.RunPending(), 2);
    EXPECT_EQ(log.entries, Strings({"running", "stopped"}));
    EXPECT_FALSE(proxy->IsRunning());
}

TEST_F(ActionProxyTest, NestedRunsKeepTheProxyRunningUntilTheLastEnds)
{
    auto proxy = MakeProxy();
    CEventLog log;
    ListenToProxy(log, *proxy);
    bool runningAfterOwnRun = false;
    // Traced as a count: the pump brings in the start of the outer run (1), the proxy's own run
    // raises it to 2 and drops it back to 1, so the proxy still counts as running. The pump after
    // action.Execute() delivers the outer end (0). Only the steps from 0 to 1 and from 1 to 0 are
    // logged.
    duringRun = [&] {
        proxyThread.RunPending(); // the proxy hears of the action's run
        proxy->Execute();
        runningAfterOwnRun = proxy->IsRunning();
    };

    action.Execute();
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(runningAfterOwnRun);
    proxyThread.RunPending();
    EXPECT_FALSE(proxy->IsRunning());
    EXPECT_EQ(log.entries, Strings({"running", "stopped"}));
}

TEST_F(ActionProxyTest, ProxyCreatedDuringARunSeesItsEnd)
{
    std::unique_ptr<CConstActionMTProxy> proxy;
    // The start of this run was announced before the proxy could listen, so it must take over the
    // running state on creation. Otherwise the end that arrives later would have no start to
    // match.
    duringRun = [&] { proxy = MakeProxy(); };
    action.Execute();
    ASSERT_TRUE(proxy);
    EXPECT_TRUE(proxy->IsRunning());

    CEventLog log;
    ListenToProxy(log, *proxy);
    proxyThread.RunPending();
    EXPECT_FALSE(proxy->IsRunning());
    EXPECT_EQ(log.entries, Strings({"stopped"}));
}

TEST_F(ActionProxyTest, WithoutAProxyInvokerOnlyItsOwnRunsAreSeen)
{
    auto proxy = MakeProxy(true);
    CEventLog log;
    ListenToProxy(log, *proxy);

    action.Execute();
    EXPECT_FALSE(proxy->IsRunning());
    EXPECT_TRUE(log.entries.empty());
    proxy->Execute();
    EXPECT_EQ(log.entries, Strings({"running", "stopped"}));
}

TEST_F(ActionProxyTest, EnableAndDescriptorChangesAreDeliveredByTheUpdate)
{
    auto proxy = MakeProxy();
    CEventLog log;
    ListenToProxy(log, *proxy);

    action.Enable(false);
    action.GetInfo().SetName("Stop");
    // Until the queue is pumped the proxy keeps its old state, even though the action is already
    // disabled.
    EXPECT_TRUE(proxy->IsEnabled());
    EXPECT_EQ(proxyThread.RunPending(), 2);
    EXPECT_EQ(log.entries, Strings({"disabled", "info"}));
    EXPECT_FALSE(proxy->IsEnabled());
    EXPECT_STREQ(proxy->GetInfo().GetName(), "Stop");
    proxy->Execute();
    EXPECT_EQ(runs, 0);

    // Disconnected: the change waits until the proxy is connected again.
    log.entries.clear();
    proxy->EnableUpdate(false);
    action.Enable(true);
    proxyThread.RunPending();
    EXPECT_FALSE(proxy->IsEnabled());
    EXPECT_TRUE(log.entries.empty());
    proxy->EnableUpdate(true);
    proxy->UpdateValue();
    EXPECT_EQ(log.entries, Strings({"enabled"}));
    proxy->Execute();
    EXPECT_EQ(runs, 1);
}

TEST_F(ActionProxyTest, CommandsQueuedForADestroyedProxyDoNothing)
{
    {
        auto proxy = MakeProxy();
        action.Execute();
        action.Enable(false);
        // Two commands stem from the run and one from the enable change. They outlive the proxy in
        // the queue and still run below, so they must not reach into the destroyed object.
        EXPECT_EQ(proxyThread.GetPendingCount(), 3);
    }
    EXPECT_EQ(proxyThread.RunPending(), 3);

    action.Enable(true);
    action.Execute();
    action.GetInfo().SetName("Later");
    EXPECT_EQ(proxyThread.GetPendingCount(), 0);
}

TEST_F(ActionProxyTest, RefusedTearDownStillTakesTheListenersOffTheAction)
{
    {
        auto proxy = MakeProxy();
        // The refusal is switched on as the last step of the block, so it is the proxy's
        // destructor that meets it. It is lifted again before the action is used; a listener left
        // behind would then show up as a pending command.
        objectInvoker.refuse = true;
    }
    objectInvoker.refuse = false;
    action.Execute();
    action.Enable(false);
    EXPECT_EQ(proxyThread.GetPendingCount(), 0);
}

} // namespace
