/*
 * Runs three kinds of proxy between two real threads: the object works on a message loop thread,
 * while the proxy and its listeners belong to the test's thread. Work for the object is posted to
 * the loop as commands, and notifications come back through a manual invoker that the test has to
 * pump. The tests check that listeners run on the proxy's thread and that param writes and action
 * runs land on the loop. Each also destroys its proxy right after posting more work to the loop,
 * then runs what is still queued for the proxy's thread.
 */
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "Support/FunctionCommand.h"
#include "Support/ManualThreadInvoker.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/Objects/CaptureObjectMTProxy.h"
#include "Velmo/DataModel/EventProviderMTProxy.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/ConstActionMTProxy.h"
#include "Velmo/System/MessageLoopThread.h"

// Each proxy family with its object on a message loop thread and its
// listeners on the test's thread, which pumps a manual invoker.
namespace
{

using namespace Velmo::DataModel;
using namespace Velmo::DataModel::Objects;
using Velmo::Core::CEventProvider;
using Velmo::System::CMessageLoopThread;
using Velmo::Tests::CFunctionCommand;
using Velmo::Tests::CManualThreadInvoker;
using ParamProxy = TCaptureObjectMTProxy<TICaptureObject<double, IConstParamInfo>,
                                         TIConstCaptureObject<double, IConstParamInfo>, CParamInfo>;

// Asks the loop for its own thread id by running a command there. The call blocks until the
// command has run, so the command and the id can live on this stack; ownership 0 leaves the
// command with the caller.
std::thread::id LoopThreadId(CMessageLoopThread& loop)
{
    std::thread::id id;
    CFunctionCommand read([&] { id = std::this_thread::get_id(); });
    loop.InvokeAndWait(&read, 0);
    return id;
}

TEST(ProxyThreadTest, ParamProxyFollowsAnObjectOfAnotherThread)
{
    constexpr int Changes = 200;
    CCaptureParam param;
    param.GetInfo() = CParamInfo(2, 0, 1000, 0, "Level");
    CManualThreadInvoker proxyThread;
    CMessageLoopThread loop;
    const std::thread::id loopThread = LoopThreadId(loop);

    // Atomic because the listener may write it on the loop's thread, or on a wrong one, while the
    // test runs on its own.
    std::atomic<bool> objectEventsOffLoop{false};
    CFunctionCommand objectListener([&] {
        if (std::this_thread::get_id() != loopThread)
            objectEventsOffLoop = true;
    });
    // The listeners are added on the loop, so that the param's events are handled on the thread
    // that fires them.
    CFunctionCommand addObjectListeners([&] {
        param.GetValueChangedEvent().AddListener(objectListener);
        param.GetCaptureBeginEvent().AddListener(objectListener);
    });
    loop.InvokeAndWait(&addObjectListeners, 0);
    CFunctionCommand writer([&] {
        for (int i = 1; i <= Changes; ++i)
            param.SetValue(i);
    });

    {
        ParamProxy proxy(&param, &proxyThread, &loop);
        // Plain variables are enough here, as the listener is expected to run on this thread, from
        // inside the pumping.
        double lastSeen = 0;
        bool decreased = false;
        bool listenerOffProxyThread = false;
        // Checks order, not number: values must not go backwards, but the listener does not
        // require one call for each of the 200 changes.
        CFunctionCommand listener([&] {
            const double now = proxy.GetValue();
            decreased = decreased || now < lastSeen;
            lastSeen = now;
            listenerOffProxyThread = listenerOffProxyThread || !proxyThread.IsInvokerThread();
        });
        proxy.GetValueChangedEvent().AddListener(listener);

        // The loop changes the param on its own while this thread reads.
        loop.InvokeAsync(&writer, 0);
        // The proxied events reach the listener when this thread pumps, so waiting without pumping
        // would not get lastSeen to 200.
        EXPECT_TRUE(proxyThread.PumpUntil([&] { return lastSeen == Changes; }));
        EXPECT_FALSE(decreased);
        EXPECT_FALSE(listenerOffProxyThread);

        // Writes, captures and text input from this thread.
        proxy.SetValue(300);
        EXPECT_TRUE(proxy.TrySetValueFromText("400"));
        proxy.BeginCapture();
        double objectValue = 0;
        bool objectCapturing = false;
        // The param is read on its own thread, and the blocking call below makes sure both locals
        // are filled before they are checked.
        CFunctionCommand readObject([&] {
            objectValue = param.GetValue();
            objectCapturing = param.IsCapturing();
        });
        loop.InvokeAndWait(&readObject, 0);
        EXPECT_EQ(objectValue, 400.0);
        EXPECT_TRUE(objectCapturing);
        EXPECT_TRUE(proxyThread.PumpUntil([&] { return lastSeen == 400.0; }));
        // The text is a new array that the caller has to free.
        std::unique_ptr<char[]> text(proxy.GetValueAsText());
        EXPECT_STREQ(text.get(), "400.00");

        // The proxy goes away while the loop keeps changing the param and the
        // capture it began is still on.
        loop.InvokeAsync(&writer, 0);
        // The listener is declared after the proxy and so dies before it; it has to be removed
        // while both exist.
        proxy.GetValueChangedEvent().RemoveListener(listener);
    }
    // Runs whatever the loop had queued here for the proxy that is now gone; none of it may touch
    // the dead object.
    proxyThread.RunPending();
    // Starts as true, so a read that did not run would fail the check. The proxy began the
    // capture, and its destruction has to end it.
    bool capturingAfter = true;
    CFunctionCommand readCapture([&] { capturingAfter = param.IsCapturing(); });
    loop.InvokeAndWait(&readCapture, 0);
    EXPECT_FALSE(capturingAfter);
    EXPECT_FALSE(objectEventsOffLoop);

    // objectListener dies before the param, so it is taken off first, again on the loop.
    CFunctionCommand removeObjectListeners([&] {
        param.GetValueChangedEvent().RemoveListener(objectListener);
        param.GetCaptureBeginEvent().RemoveListener(objectListener);
    });
    loop.InvokeAndWait(&removeObjectListeners, 0);
}

TEST(ProxyThreadTest, ActionProxyRunsTheActionOnItsThreadAndCountsItsOwnRuns)
{
    constexpr int ProxyRuns = 20;
    constexpr int OwnRuns = 10;
    std::atomic<int> runs{0};
    // Written by the action's command on the loop and read here, hence atomic like the counter.
    std::atomic<std::thread::id> runThread{};
    CAction action(new CFunctionCommand([&] {
                       ++runs;
                       runThread = std::this_thread::get_id();
                   }),
                   1);
    CManualThreadInvoker proxyThread;
    CMessageLoopThread loop;
    const std::thread::id loopThread = LoopThreadId(loop);
    CFunctionCommand runOnLoop([&] {
        for (int i = 0; i < OwnRuns; ++i)
            action.Execute();
    });
    CFunctionCommand disable([&] { action.Enable(false); });

    {
        CConstActionMTProxy proxy(&action, &proxyThread, &loop);
        int runningChanges = 0;
        CFunctionCommand listener([&] { ++runningChanges; });
        proxy.GetRunningChangedEvent().AddListener(listener);

        for (int i = 0; i < ProxyRuns; ++i)
            proxy.Execute();
        // Checked without pumping or waiting, so the proxy's Execute must not return before the
        // action has run on the loop.
        EXPECT_EQ(runs, ProxyRuns);
        EXPECT_EQ(runThread.load(), loopThread);
        // Running changes twice per run, on and off again, so 20 runs make 40. These too have
        // arrived without pumping.
        EXPECT_EQ(runningChanges, 2 * ProxyRuns);

        loop.InvokeAsync(&runOnLoop, 0);
        // Runs started on the loop itself are announced through the queue and need pumping: 2 *
        // (20 + 10) = 60 changes in total.
        EXPECT_TRUE(proxyThread.PumpUntil([&] { return runningChanges == 2 * (ProxyRuns + OwnRuns); }));
        EXPECT_FALSE(proxy.IsRunning());

        loop.InvokeAsync(&disable, 0);
        EXPECT_TRUE(proxyThread.PumpUntil([&] { return !proxy.IsEnabled(); }));
        // The action is disabled, so this call must leave the number of runs at 30.
        proxy.Execute();
        EXPECT_EQ(runs, ProxyRuns + OwnRuns);

        // Runs announced while the proxy goes away are dropped with it.
        CFunctionCommand enable([&] { action.Enable(true); });
        loop.InvokeAndWait(&enable, 0);
        loop.InvokeAsync(&runOnLoop, 0);
        // The listener dies before the proxy here as well, so it is removed first.
        proxy.GetRunningChangedEvent().RemoveListener(listener);
    }
    proxyThread.RunPending();
}

TEST(ProxyThreadTest, EventProviderProxyDeliversEveryNotificationOnTheProxyThread)
{
    constexpr int Notifications = 100;
    CEventProvider source;
    CManualThreadInvoker proxyThread;
    CMessageLoopThread loop;
    CFunctionCommand notifier([&] {
        for (int i = 0; i < Notifications; ++i)
            source.Notify();
    });

    {
        Velmo::DataModel::CEventProviderMTProxy proxy(&source, &proxyThread, &loop);
        int heard = 0;
        bool offProxyThread = false;
        // Counts the calls, unlike the listener of the param proxy: all 100 notifications have to
        // arrive, none merged into another.
        CFunctionCommand listener([&] {
            ++heard;
            offProxyThread = offProxyThread || !proxyThread.IsInvokerThread();
        });
        proxy.AddListener(listener);

        loop.InvokeAsync(&notifier, 0);
        EXPECT_TRUE(proxyThread.PumpUntil([&] { return heard == Notifications; }));
        EXPECT_FALSE(offProxyThread);

        // Notifications still on their way when the proxy goes away.
        loop.InvokeAsync(&notifier, 0);
        proxy.RemoveListener(listener);
    }
    // Lets notifications queued for the destroyed proxy run, which must then reach nobody.
    proxyThread.RunPending();
}

} // namespace
