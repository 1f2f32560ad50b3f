/*
 * Tests a proxy that listens to an event source and passes its notifications on to listeners on
 * the proxy's own thread. No real threads are started: a manual invoker queues the posted work
 * until RunPending, and the `foreign` flag makes the proxy believe that it is called from another
 * thread. This lets the tests remove listeners or destroy the proxy between posting and delivery.
 */
#include <gtest/gtest.h>

#include "ProxyTestSupport.h"
#include "Support/FunctionCommand.h"
#include "Support/ManualThreadInvoker.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/EventProviderMTProxy.h"

namespace
{

using Velmo::Core::CEventProvider;
using Velmo::DataModel::CEventProviderMTProxy;
using Velmo::Tests::CFunctionCommand;
using Velmo::Tests::CManualThreadInvoker;
using Velmo::Tests::CTestInvoker;

// The source notifies on the test's thread. The proxy's invoker can pretend
// to belong to another thread, so that the proxy posts.
class EventProviderProxyTest : public testing::Test
{
protected:
    // The threads are declared before the invokers that refer to them, so they are destroyed after
    // them.
    CManualThreadInvoker objectThread;
    CTestInvoker objectInvoker{objectThread};
    CManualThreadInvoker proxyThread;
    CTestInvoker proxyInvoker{proxyThread};
    CEventProvider source;
    CFunctionCommand heard;
};

TEST_F(EventProviderProxyTest, NotificationsFromAnotherThreadAreDeliveredOnTheProxyThread)
{
    proxyInvoker.foreign = true;
    CEventProviderMTProxy proxy(&source, &proxyInvoker, &objectInvoker);
    proxy.AddListener(heard);

    // Two notifications give two queued deliveries; they are not merged into one.
    source.Notify();
    source.Notify();
    EXPECT_EQ(heard.runs, 0);
    EXPECT_EQ(proxyThread.RunPending(), 2);
    EXPECT_EQ(heard.runs, 2);
    proxy.RemoveListener(heard);
}

// With no thread to change to, the listener runs inside Notify and nothing is queued. A null proxy
// invoker has the same effect as already being on the right thread.
TEST_F(EventProviderProxyTest, NotificationIsRelayedAtOnceWithoutAnotherThread)
{
    struct Case
    {
        const char* name;
        bool withProxyInvoker;
    };
    for (const Case& c : {Case{"on the proxy's thread", true}, Case{"without proxy invoker", false}})
    {
        SCOPED_TRACE(c.name);
        CFunctionCommand listener;
        CEventProviderMTProxy proxy(&source, c.withProxyInvoker ? &proxyInvoker : nullptr, &objectInvoker);
        proxy.AddListener(listener);
        source.Notify();
        EXPECT_EQ(listener.runs, 1);
        EXPECT_EQ(proxyThread.GetPendingCount(), 0);
        proxy.RemoveListener(listener);
    }
}

TEST_F(EventProviderProxyTest, ListenerRemovedBeforeDeliveryIsNotCalled)
{
    proxyInvoker.foreign = true;
    CEventProviderMTProxy proxy(&source, &proxyInvoker, &objectInvoker);
    proxy.AddListener(heard);
    source.Notify();
    proxy.RemoveListener(heard);
    // The queued entry still runs, but it finds the listener gone. Delivery therefore depends on
    // who listens when it runs, not when it was posted.
    EXPECT_EQ(proxyThread.RunPending(), 1);
    EXPECT_EQ(heard.runs, 0);
}

TEST_F(EventProviderProxyTest, DestroyedProxyLeavesTheSourceAndDropsWhatIsQueued)
{
    proxyInvoker.foreign = true;
    for (bool refuseTearDown : {false, true})
    {
        SCOPED_TRACE(refuseTearDown ? "tear-down refused" : "tear-down run");
        {
            CEventProviderMTProxy proxy(&source, &proxyInvoker, &objectInvoker);
            proxy.AddListener(heard);
            source.Notify();
            // Set last, so that only the tear-down in the proxy's destructor meets the refusal.
            objectInvoker.refuse = refuseTearDown;
        }
        objectInvoker.refuse = false;
        // The entry posted by the proxy is still in the queue after its destruction, and running
        // it must neither touch the proxy nor reach the listener.
        EXPECT_EQ(proxyThread.RunPending(), 1);
        EXPECT_EQ(heard.runs, 0);
        // An empty queue after this shows that the source no longer notifies the proxy, even when
        // the tear-down was refused.
        source.Notify();
        EXPECT_EQ(proxyThread.GetPendingCount(), 0);
    }
}

} // namespace
