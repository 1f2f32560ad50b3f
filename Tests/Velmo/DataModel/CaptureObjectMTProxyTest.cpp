/*
 * Tests the proxies through which one thread reads and writes an object that belongs to another.
 * Reads are answered from copies, which are fetched again through the object's invoker once a
 * change has made them stale. Changes of the object are posted to the proxy's invoker and reach
 * the proxy's listeners when the test pumps it. Writes go straight through, and the proxy
 * announces them itself on the calling thread. Both threads are simulated on the test's own, so
 * call counts and event order are exact.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CaptureObjectTestSupport.h"
#include "ProxyTestSupport.h"
#include "Support/ManualThreadInvoker.h"
#include "Velmo/DataModel/Objects/CaptureObjectMTProxy.h"
#include "Velmo/DataModel/Objects/CaptureCurve.h"
#include "Velmo/DataModel/Objects/CaptureCustomProperty.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/CaptureString.h"
#include "Velmo/DataModel/Objects/CaptureSurface.h"

namespace CaptureObjectMTProxyTestLocal
{

namespace
{

using namespace Velmo::DataModel;
using namespace Velmo::DataModel::Objects;
using Velmo::Math::IBinaryFunction;
using Velmo::Math::IFunction;
using Velmo::Tests::CCountedBinaryFunction;
using Velmo::Tests::CCountedFunction;
using Velmo::Tests::CEventLog;
using Velmo::Tests::CManualThreadInvoker;
using Velmo::Tests::CNumberPropertyValue;
using Velmo::Tests::CRecordingInitFactory;
using Velmo::Tests::CTestInvoker;
using Strings = std::vector<std::string>;

using ParamProxy = TCaptureObjectMTProxy<TICaptureObject<double, IConstParamInfo>,
                                         TIConstCaptureObject<double, IConstParamInfo>, CParamInfo>;
using ConstParamProxy = TConstCaptureObjectMTProxy<TIConstCaptureObject<double, IConstParamInfo>, CParamInfo>;
using StringProxy = TCaptureObjectMTProxy<TICaptureObject<const char*, IConstStringInfo>,
                                          TIConstCaptureObject<const char*, IConstStringInfo>, CStringInfo>;
using CurveProxy = TCaptureObjectMTProxy<TICaptureObject<const IFunction&, IConstCurveInfo>,
                                         TIConstCaptureObject<const IFunction&, IConstCurveInfo>, CCurveInfo>;
using SurfaceProxy =
    TCaptureObjectMTProxy<TICaptureObject<const IBinaryFunction&, IConstSurfaceInfo>,
                          TIConstCaptureObject<const IBinaryFunction&, IConstSurfaceInfo>, CSurfaceInfo>;
using PropertyProxy =
    TCaptureObjectMTProxy<TICaptureObject<const IDynamicPropertyValue&, IConstCustomPropertyInfo>,
                          TIConstCaptureObject<const IDynamicPropertyValue&, IConstCustomPropertyInfo>,
                          CCustomPropertyInfo>;

// Owns and frees the text array returned by an object or a proxy; each returned array may be
// passed here once.
std::string Text(char* text)
{
    std::unique_ptr<char[]> owned(text);
    return owned ? std::string(owned.get()) : std::string("<null>");
}

// Logs the proxy's value, capture and descriptor events.
template <class Proxy>
void ListenToProxy(CEventLog& log, Proxy& proxy)
{
    log.Listen(proxy.GetValueChangedEvent(), "changed");
    log.Listen(proxy.GetCaptureBeginEvent(), "begin");
    log.Listen(proxy.GetCaptureEndEvent(), "end");
    // The descriptor is read as const, a form that fits the writable and the read-only proxies
    // alike.
    const auto& info = static_cast<const Proxy&>(proxy).GetInfo();
    log.Listen(info.GetInfoChangedEvent(), "info");
}

// The object's thread and the proxy's thread are both the test's: synchronous
// calls to the object's invoker run at once, and what the proxy posts waits
// until the test pumps the proxy's invoker.
class ParamProxyTest : public testing::Test
{
protected:
    ParamProxyTest()
    {
        // The range is 0 to 10, so a request for 25 ends at 10. The value starts at 1, which the
        // tests use as the known state before a change.
        param.GetInfo() = CParamInfo(2, 0, 10, 1, "Gain", "dB");
        param.SetValue(1);
    }

    // A polling proxy gets no invoker of its own. Nothing can be posted to it, so it finds changes
    // only when it is read.
    std::unique_ptr<ParamProxy> MakeProxy(bool polling = false)
    {
        return std::make_unique<ParamProxy>(&param, polling ? nullptr : &proxyThread, &objectInvoker);
    }
    // Counts the synchronous calls made on the object's thread. Creating a proxy makes some as
    // well, so tests compare with a count taken beforehand.
    int ObjectThreadCalls() const { return objectInvoker.synchronousCalls.load(); }

    // The order of these members matters: objectInvoker refers to objectThread and has to be built
    // after it. Proxies are locals of the tests, so they are gone before the invokers and the
    // param.
    CManualThreadInvoker objectThread;
    CTestInvoker objectInvoker{objectThread};
    CManualThreadInvoker proxyThread;
    CCaptureParam param;
};

TEST_F(ParamProxyTest, ReadsGoToTheObjectThreadOnlyAfterAChange)
{
    auto proxy = MakeProxy();
    const int afterSetUp = ObjectThreadCalls();

    // Value and descriptor were copied by the set-up; the text is fetched once.
    EXPECT_EQ(proxy->GetValue(), 1.0);
    EXPECT_STREQ(proxy->GetInfo().GetName(), "Gain");
    EXPECT_EQ(ObjectThreadCalls(), afterSetUp);
    EXPECT_EQ(Text(proxy->GetValueAsText()), "1.00 dB");
    EXPECT_EQ(ObjectThreadCalls(), afterSetUp + 1);
    // Both texts come from the cached copy, yet each call returns an array of its own, which the
    // caller frees. They are held at the same time so that their addresses can be compared.
    char* first = proxy->GetValueAsText();
    char* second = proxy->GetValueAsText();
    EXPECT_NE(first, second);
    EXPECT_EQ(Text(first), Text(second));
    EXPECT_EQ(ObjectThreadCalls(), afterSetUp + 1);

    // A change makes the copies stale: the next reads fetch, even before the
    // proxy's thread has heard of the change.
    param.SetValue(4);
    EXPECT_EQ(proxy->GetValue(), 4.0);
    EXPECT_EQ(Text(proxy->GetValueAsText()), "4.00 dB");
    // One call for the first text, then one for the new value and one for the new text, makes 3.
    EXPECT_EQ(ObjectThreadCalls(), afterSetUp + 3);
    EXPECT_EQ(proxy->GetValue(), 4.0);
    EXPECT_EQ(ObjectThreadCalls(), afterSetUp + 3);
}

TEST_F(ParamProxyTest, ObjectChangesReachTheListenersOnceOnTheProxyThread)
{
    auto proxy = MakeProxy();
    CEventLog log;
    ListenToProxy(log, *proxy);
    double seen = 0;
    // Reads the proxy from inside its own event, so the copy must already be up to date when
    // "changed" is raised.
    log.Listen(proxy->GetValueChangedEvent(), "read", [&] { seen = proxy->GetValue(); });

    param.SetValue(2);
    param.SetValue(3);
    EXPECT_TRUE(log.entries.empty());
    // Each change posts a command. The first one run already delivers the latest value, 3, so the
    // second finds nothing new and raises no event.
    EXPECT_EQ(proxyThread.RunPending(), 2);
    EXPECT_EQ(log.entries, Strings({"changed", "read"}));
    EXPECT_EQ(seen, 3.0);
}

TEST_F(ParamProxyTest, DescriptorChangeIsCopiedWhenItIsDelivered)
{
    auto proxy = MakeProxy();
    CEventLog log;
    ListenToProxy(log, *proxy);

    param.GetInfo().SetName("Level");
    // Unlike the value, the descriptor is not fetched early by a read when the proxy has an
    // invoker: the old name stays until the change is delivered.
    EXPECT_STREQ(proxy->GetInfo().GetName(), "Gain");
    EXPECT_EQ(proxyThread.RunPending(), 1);
    EXPECT_EQ(log.entries, Strings({"info"}));
    EXPECT_STREQ(proxy->GetInfo().GetName(), "Level");
}

TEST_F(ParamProxyTest, SetValueWritesThroughAndAnnouncesOnTheCallingThread)
{
    auto proxy = MakeProxy();
    CEventLog log;
    ListenToProxy(log, *proxy);
    log.Listen(param.GetSetEvent(), "object set");

    proxy->SetValue(4);
    EXPECT_EQ(param.GetValue(), 4.0);
    // The object is written first and the proxy announces afterwards, before SetValue returns.
    EXPECT_EQ(log.entries, Strings({"object set", "changed"}));
    // The proxy's own write must not come back as a posted change, or its listeners would hear of
    // it twice.
    EXPECT_EQ(proxyThread.GetPendingCount(), 0);

    // An equal value is still written, but the proxy announces nothing.
    log.entries.clear();
    proxy->SetValue(4);
    EXPECT_EQ(log.entries, Strings({"object set"}));

    // The param limits the value to its range; the proxy's copy follows the
    // object, not the request.
    log.entries.clear();
    const int calls = ObjectThreadCalls();
    proxy->SetValue(25);
    EXPECT_EQ(param.GetValue(), 10.0);
    EXPECT_EQ(proxy->GetValue(), 10.0);
    EXPECT_EQ(Text(proxy->GetValueAsText()), "10.00 dB");
    // Reading the value costs no call, because the limited value came back with the write.
    EXPECT_EQ(ObjectThreadCalls(), calls + 2); // the write and the text
    EXPECT_EQ(log.entries, Strings({"object set", "changed"}));
}

// No begin event can arrive for a capture that is older than the proxy, so the state has to be
// copied at creation. The end is relayed like any other change and shows only after the pump.
TEST_F(ParamProxyTest, ObjectCapturedBeforeCreationIsReportedAndItsEndRelayedOnce)
{
    param.BeginCapture();
    auto proxy = MakeProxy();
    CEventLog log;
    ListenToProxy(log, *proxy);
    EXPECT_TRUE(proxy->IsCapturing());

    param.EndCapture();
    EXPECT_TRUE(proxy->IsCapturing());
    EXPECT_EQ(proxyThread.RunPending(), 1);
    EXPECT_FALSE(proxy->IsCapturing());
    EXPECT_EQ(log.entries, Strings({"end"}));
}

TEST_F(ParamProxyTest, CaptureThroughTheProxyReachesTheObjectAndIsAnnouncedOnce)
{
    auto proxy = MakeProxy();
    CEventLog log;
    ListenToProxy(log, *proxy);

    proxy->BeginCapture();
    EXPECT_TRUE(param.IsCapturing());
    EXPECT_TRUE(proxy->IsCapturing());
    EXPECT_EQ(log.entries, Strings({"begin"}));

    // A second begin still goes to the object and announces nothing.
    const int calls = ObjectThreadCalls();
    proxy->BeginCapture();
    // The call count shows that the object was asked again, although the log stays as it was.
    EXPECT_EQ(ObjectThreadCalls(), calls + 1);

    proxy->EndCapture();
    // Captures are not counted: one end finishes the two begins.
    EXPECT_FALSE(param.IsCapturing());
    EXPECT_EQ(log.entries, Strings({"begin", "end"}));
    // Neither the begin nor the end made through the proxy was posted back to it.
    EXPECT_EQ(proxyThread.RunPending(), 0);
}

TEST_F(ParamProxyTest, CaptureOfTheObjectIsRelayed)
{
    auto proxy = MakeProxy();
    CEventLog log;
    ListenToProxy(log, *proxy);

    param.BeginCapture();
    // The capture state comes from the last delivered event, so it is still false before the pump,
    // although the object is already captured.
    EXPECT_FALSE(proxy->IsCapturing());
    proxyThread.RunPending();
    EXPECT_TRUE(proxy->IsCapturing());
    param.EndCapture();
    proxyThread.RunPending();
    EXPECT_FALSE(proxy->IsCapturing());
    EXPECT_EQ(log.entries, Strings({"begin", "end"}));
}

TEST_F(ParamProxyTest, PollingProxyNoticesChangesOnlyWhenRead)
{
    auto proxy = MakeProxy(true);
    CEventLog log;
    ListenToProxy(log, *proxy);

    param.SetValue(5);
    param.GetInfo().SetName("Level");
    param.BeginCapture();
    // With no invoker for the proxy, three changes on the object leave nothing queued.
    EXPECT_EQ(proxyThread.GetPendingCount(), 0);

    // The descriptor is refreshed silently; its change is delivered with the
    // next value read.
    EXPECT_STREQ(proxy->GetInfo().GetName(), "Level");
    EXPECT_TRUE(log.entries.empty());
    EXPECT_EQ(proxy->GetValue(), 5.0);
    EXPECT_EQ(log.entries, Strings({"changed", "info"}));
    // Asking for the capture state is itself the poll that notices the begin and raises its event.
    EXPECT_TRUE(proxy->IsCapturing());
    EXPECT_EQ(log.entries, Strings({"changed", "info", "begin"}));

    log.entries.clear();
    param.SetValue(6);
    // Reading the text also notices the new value, so "changed" is raised without a call of
    // GetValue.
    EXPECT_EQ(Text(proxy->GetValueAsText()), "6.00 dB");
    EXPECT_EQ(log.entries, Strings({"changed"}));
}

TEST_F(ParamProxyTest, DisconnectedProxyKeepsItsCopiesButStillWrites)
{
    auto proxy = MakeProxy();
    CEventLog log;
    ListenToProxy(log, *proxy);

    proxy->EnableUpdate(false);
    param.SetValue(7);
    // The change is still posted while updates are off, but running the command neither refreshes
    // the copy nor raises an event.
    EXPECT_EQ(proxyThread.RunPending(), 1);
    const int calls = ObjectThreadCalls();
    EXPECT_EQ(proxy->GetValue(), 1.0);
    EXPECT_EQ(ObjectThreadCalls(), calls);
    EXPECT_TRUE(log.entries.empty());

    // Only the way from the object to the proxy is switched off; a capture begun here still
    // reaches the object.
    proxy->BeginCapture();
    EXPECT_TRUE(param.IsCapturing());

    proxy->EnableUpdate(true);
    EXPECT_EQ(proxy->GetValue(), 7.0);
    proxy->UpdateValue();
    // The change made while updates were off is announced once, after they are on again.
    EXPECT_EQ(log.entries, Strings({"begin", "changed"}));
}

// The result tells whether the text could be read, not whether the value changed: "1" is accepted
// although the param is already 1, and "25" is accepted and limited to 10.
TEST_F(ParamProxyTest, TextInputReportsWhetherTheObjectTookIt)
{
    auto proxy = MakeProxy();
    CEventLog log;
    ListenToProxy(log, *proxy);

    struct Case
    {
        const char* text;
        bool accepted;
        double value;
    };
    const Case cases[] = {
        {"5", true, 5.0},
        {"25", true, 10.0}, // limited to the range
        {"1", true, 1.0},   // read, but no change
        {"loud", false, 1.0},
        {"", false, 1.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Puts the param back to 1 and delivers that change before the log is cleared, so the log
        // holds only what the case itself causes.
        param.SetValue(1);
        proxyThread.RunPending();
        log.entries.clear();

        EXPECT_EQ(proxy->TrySetValueFromText(c.text), c.accepted);
        EXPECT_EQ(param.GetValue(), c.value);
        proxyThread.RunPending();
        // The pump above would also bring a second "changed" for the same write, so this checks
        // that there is exactly one, or none when the value stays 1.
        EXPECT_EQ(log.entries, c.value != 1.0 ? Strings({"changed"}) : Strings());
        // The cached text is the object's, never the rejected input.
        std::string expected = Text(param.GetValueAsText());
        EXPECT_EQ(Text(proxy->GetValueAsText()), expected);
    }

    // Through the object's own interface, and with an object thread that
    // refuses the request.
    TICaptureObject<double, IConstParamInfo>& writable = *proxy;
    writable.SetValueFromText("3");
    EXPECT_EQ(param.GetValue(), 3.0);
    objectInvoker.refuse = true;
    EXPECT_FALSE(proxy->TrySetValueFromText("4"));
    // Taken back before the proxy is destroyed, so that its teardown is not refused as well.
    objectInvoker.refuse = false;
    EXPECT_EQ(param.GetValue(), 3.0);
}

// The value, capture and descriptor changes each leave a command in the queue that outlives the
// proxy. The commands still run and are counted, but they must not touch the destroyed proxy.
TEST_F(ParamProxyTest, CommandsQueuedForADestroyedProxyDoNothing)
{
    {
        auto proxy = MakeProxy();
        param.SetValue(2);
        param.BeginCapture();
        param.GetInfo().SetName("Level");
        EXPECT_EQ(proxyThread.GetPendingCount(), 3);
    }
    EXPECT_EQ(proxyThread.RunPending(), 3);

    // The listeners left the object with the proxy.
    param.SetValue(3);
    param.EndCapture();
    EXPECT_EQ(proxyThread.GetPendingCount(), 0);
}

// The object's invoker refuses calls while the proxy is destroyed. The listeners must come off the
// object all the same, or its next change would call into a dead proxy; the empty queue shows that
// they did.
TEST_F(ParamProxyTest, RefusedTearDownStillTakesTheListenersOffTheObject)
{
    {
        auto proxy = MakeProxy();
        objectInvoker.refuse = true;
    }
    objectInvoker.refuse = false;
    param.SetValue(2);
    param.BeginCapture();
    EXPECT_EQ(proxyThread.GetPendingCount(), 0);
}

// The proxy ends a capture on destruction only if it is still the one the proxy began. In the
// second case the object was captured before, and in the third the proxy's capture was ended and a
// new one begun, so both stay captured.
TEST_F(ParamProxyTest, DestroyingTheProxyEndsOnlyACaptureItBegan)
{
    struct Case
    {
        const char* name;
        bool objectCapturedFirst; // by someone else, before the proxy's begin
        bool restartedByOther;    // the proxy's capture ended on the object and someone else began one
        bool capturedAfter;
    };
    const Case cases[] = {
        {"proxy's capture", false, false, false},
        {"capture of another writer", true, false, true},
        {"capture restarted by another writer", false, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.objectCapturedFirst)
            param.BeginCapture();
        {
            auto proxy = MakeProxy();
            proxy->BeginCapture();
            // The proxy's invoker is not pumped after this restart, so the proxy is destroyed
            // before its queued end and begin are delivered.
            if (c.restartedByOther)
            {
                param.EndCapture();
                param.BeginCapture();
            }
        }
        EXPECT_EQ(param.IsCapturing(), c.capturedAfter);
        // The param is shared by all cases, so a capture left over is ended here and the commands
        // of the destroyed proxy are run before the next case.
        param.EndCapture();
        proxyThread.RunPending();
    }
}

TEST_F(ParamProxyTest, ReadOnlyProxyRelaysTheSameWay)
{
    // Built directly because MakeProxy makes the writable kind; listeners are attached by the same
    // helper.
    ConstParamProxy proxy(&param, &proxyThread, &objectInvoker);
    CEventLog log;
    ListenToProxy(log, proxy);

    param.SetValue(9);
    param.BeginCapture();
    proxyThread.RunPending();
    EXPECT_EQ(proxy.GetValue(), 9.0);
    EXPECT_TRUE(proxy.IsCapturing());
    EXPECT_EQ(log.entries, Strings({"changed", "begin"}));
}

// For objects other than params. The object's invoker is used directly, since these tests count no
// calls and refuse none.
class KindProxyTest : public testing::Test
{
protected:
    CManualThreadInvoker objectThread;
    CManualThreadInvoker proxyThread;
};

TEST_F(KindProxyTest, StringProxyHoldsItsOwnCopyUntilTheNextRefresh)
{
    CCaptureString text("first");
    StringProxy proxy(&text, &proxyThread, &objectThread);
    CEventLog log;
    ListenToProxy(log, proxy);

    // This pointer goes into the proxy's own copy. It stays valid while the object changes, but
    // only until a read or write refreshes the copy, so it is not used after the next GetValue.
    const char* held = proxy.GetValue();
    EXPECT_STREQ(held, "first");
    EXPECT_NE(held, text.GetValue());
    text.SetValue("second");
    EXPECT_STREQ(held, "first");
    EXPECT_STREQ(proxy.GetValue(), "second");

    // Delivers what the change to "second" left behind, so that the log below holds only the two
    // writes through the proxy.
    proxyThread.RunPending();
    log.entries.clear();
    proxy.SetValue("third");
    EXPECT_STREQ(text.GetValue(), "third");
    EXPECT_STREQ(proxy.GetValue(), "third");
    EXPECT_TRUE(proxy.TrySetValueFromText("fourth"));
    EXPECT_STREQ(text.GetValue(), "fourth");
    proxyThread.RunPending();
    EXPECT_EQ(log.entries, Strings({"changed", "changed"}));
    EXPECT_EQ(Text(proxy.GetValueAsText()), "fourth");
}

// `alive` counts the functions of the curve, the proxy and the test together, so a clone that the
// proxy fails to free shows up as a number that is too high.
TEST_F(KindProxyTest, CurveProxyComparesByIdentityAndLeaksNoClone)
{
    int alive = 0;
    {
        CCaptureCurve curve(new CCountedFunction(2, alive), 1);
        CCountedFunction steeper(5, alive);
        {
            CurveProxy proxy(&curve, &proxyThread, &objectThread);
            CEventLog log;
            ListenToProxy(log, proxy);

            // Refers to the function that the proxy holds now; it is not used after the next
            // SetValue, which replaces that function.
            const IFunction& copy = proxy.GetValue();
            EXPECT_NE(&copy, &curve.GetValue());
            EXPECT_EQ(copy.Evaluate(3), 6.0);

            proxy.SetValue(steeper);
            EXPECT_EQ(curve.GetValue().Evaluate(1), 5.0);
            EXPECT_EQ(proxy.GetValue().Evaluate(1), 5.0);
            EXPECT_EQ(log.entries, Strings({"changed"}));

            // The very function the proxy holds is no change for the proxy.
            proxy.SetValue(proxy.GetValue());
            EXPECT_EQ(log.entries, Strings({"changed"}));

            // Curves ignore text, so nothing is accepted and the function with factor 5 stays.
            EXPECT_FALSE(proxy.TrySetValueFromText("1.5"));
            EXPECT_EQ(curve.GetValue().Evaluate(1), 5.0);
            proxyThread.RunPending();
        }
        EXPECT_EQ(alive, 2); // the curve's own function and `steeper`
    }
    EXPECT_EQ(alive, 0);
}

TEST_F(KindProxyTest, SurfaceProxyRelaysAndWrites)
{
    int alive = 0;
    CCaptureSurface surface(new CCountedBinaryFunction(1, alive), 1);
    SurfaceProxy proxy(&surface, &proxyThread, &objectThread);
    CEventLog log;
    ListenToProxy(log, proxy);

    surface.SetValue(CCountedBinaryFunction(10, alive));
    EXPECT_EQ(proxyThread.RunPending(), 1);
    // At (2, 3) the function adds 6 to the number it was built with: 10 gives 16, and the 20
    // written below gives 26.
    EXPECT_EQ(proxy.GetValue().Evaluate(2, 3), 16.0);
    proxy.SetValue(CCountedBinaryFunction(20, alive));
    EXPECT_EQ(surface.GetValue().Evaluate(2, 3), 26.0);
    EXPECT_EQ(log.entries, Strings({"changed", "changed"}));
}

TEST_F(KindProxyTest, CustomPropertyProxyKeepsWhatTheObjectPrepared)
{
    CRecordingInitFactory factory;
    CCaptureCustomProperty property(&factory);
    // Set before the first store, so that prepared values carry "Look" in attachedTo.
    property.GetInfo().SetName("Look");
    property.SetValue(CNumberPropertyValue(1));
    PropertyProxy proxy(&property, &proxyThread, &objectThread);
    CEventLog log;
    ListenToProxy(log, proxy);

    proxy.SetValue(CNumberPropertyValue(7));
    auto* held = static_cast<const CNumberPropertyValue*>(proxy.GetValue().GetInterface(CNumberPropertyValue::ClassId));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(held->number, 7);
    // The value passed in had no such name. Finding it here shows that the proxy copied the
    // object's prepared value and not the argument.
    EXPECT_EQ(held->attachedTo, "Look");
    EXPECT_EQ(log.entries, Strings({"changed"}));

    proxy.SetValue(CNumberPropertyValue(7));
    // The object replaces its held value with a freshly prepared copy even for an equal one, but
    // the proxy compares by value and stays silent.
    EXPECT_EQ(log.entries, Strings({"changed"}));
    EXPECT_FALSE(proxy.TrySetValueFromText("8"));
}

} // namespace

} // namespace CaptureObjectMTProxyTestLocal
