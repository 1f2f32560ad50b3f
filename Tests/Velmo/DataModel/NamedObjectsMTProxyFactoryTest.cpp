/*
 * Checks a factory that finds an object by name in a dictionary and returns, as an untyped
 * pointer, a proxy for a requested interface id. The fixture wraps real model objects into the
 * dictionary; the tests ask for proxies, call through them and compare with the real object.
 * Events go the other way: a change on the real object is queued on a client invoker, and the
 * listener hears of it once the test runs that queue by hand. Proxies have to go before the
 * invoker, dictionary and objects behind them, so declaration order matters. The last test puts
 * the objects behind a real message loop thread.
 */
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Support/CaseName.h"
#include "Support/FunctionCommand.h"
#include "ProxyTestSupport.h"
#include "Support/ManualThreadInvoker.h"
#include "Velmo/DataModel/ConstObjectInfo.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/ModelObjectWrapper.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/DataModel/Objects/CaptureCurve.h"
#include "Velmo/DataModel/Objects/CaptureCustomProperty.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/CaptureString.h"
#include "Velmo/DataModel/Objects/CaptureSurface.h"
#include "Velmo/DataModel/Objects/NamedObjectsMTProxyFactory.h"
#include "Velmo/Math/ConstantBinaryFunction.h"
#include "Velmo/Math/ConstantFunction.h"
#include "Velmo/Runtime/DynamicObjectsDictionary.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/System/MessageLoopThread.h"

namespace
{

using namespace Velmo;
using namespace Velmo::DataModel;
using namespace Velmo::DataModel::Objects;
using Velmo::Tests::CFunctionCommand;
using Velmo::Tests::CManualThreadInvoker;
namespace Ids = Velmo::DataModel::InterfaceIds;

// A dictionary of one object of every kind, exposed as the model exposes them: "param"
// writable, "readOnly" a param seen only through its read-only interface.
class NamedObjectsProxyTest : public testing::Test
{
protected:
    NamedObjectsProxyTest()
    {
        // Names and values are set before anything is wrapped, so the tests can rely on "Gain"
        // with 0.25 and "Level" with 0.75. These values, like 0.5, are exact in binary, which is
        // why the tests may compare doubles with EXPECT_EQ.
        param.GetInfo() = CParamInfo(2, 0, 1, 0, "Gain");
        param.SetValue(0.25);
        readOnly.GetInfo() = CParamInfo(2, 0, 1, 0, "Level");
        readOnly.SetValue(0.75);
        const CModelObjectWrapper wrap;
        // The cast decides which interface the wrapper gets to see, and so which ids the factory
        // can serve for that name. The wrapped objects are members of the fixture and must not be
        // deleted by their wrappers, whereas the wrapper returned by Wrap is kept nowhere but in
        // the dictionary.
        dictionary.Add("param", wrap.Wrap(static_cast<ICaptureParam*>(&param), 0), 1);
        // Cast to the read-only interface although the object itself is writable: this is what
        // makes a request for Ids::CaptureParam on "readOnly" give null while the same request on
        // "param" succeeds.
        dictionary.Add("readOnly", wrap.Wrap(static_cast<IConstCaptureParam*>(&readOnly), 0), 1);
        dictionary.Add("string", wrap.Wrap(static_cast<ICaptureString*>(&text), 0), 1);
        dictionary.Add("curve", wrap.Wrap(static_cast<ICaptureCurve*>(&curve), 0), 1);
        dictionary.Add("surface", wrap.Wrap(static_cast<ICaptureSurface*>(&surface), 0), 1);
        dictionary.Add("property", wrap.Wrap(static_cast<ICaptureCustomProperty*>(&property), 0), 1);
        dictionary.Add("action", wrap.Wrap(static_cast<IConstAction*>(&action), 0), 1);
    }

    const IConstObjectInfo& ParamInfo() { return static_cast<const ICaptureParam&>(param).GetInfo(); }

    // Declaration order is part of the setup. The two functions come before the curve and the
    // surface that take their addresses, and the factory comes last because it points to the
    // dictionary and the invoker. Destruction runs backwards, so the factory goes first and the
    // dictionary with its wrappers goes before the wrapped objects.
    Math::CConstantFunction function{1};
    Math::CConstantBinaryFunction binaryFunction{2};
    CCaptureParam param;
    CCaptureParam readOnly;
    CCaptureString text{"text"};
    CCaptureCurve curve{&function, 0};
    CCaptureSurface surface{&binaryFunction, 0};
    CCaptureCustomProperty property{nullptr};
    CAction action;
    Runtime::CDynamicObjectsDictionary dictionary;
    // The tests never run this invoker's queue, yet they expect a write through a proxy to show at
    // once, so a call that was merely queued here would fail them.
    CManualThreadInvoker owner;
    CNamedObjectsMTProxyFactory factory{&dictionary, &owner};
};

// One request to the factory and whether it must yield a proxy. Both texts may be null, since null
// names and ids are among the cases.
struct SCreateCase
{
    const char* name;
    const char* interfaceId;
    bool created;
};

// Found by GoogleTest through argument-dependent lookup when it prints a parameter. Null texts are
// replaced because streaming a null char pointer is undefined.
void PrintTo(const SCreateCase& c, std::ostream* os)
{
    *os << (c.name ? c.name : "<null>") << " " << (c.interfaceId ? c.interfaceId : "<null>");
}

// The fixture already derives from testing::Test, so only WithParamInterface is added;
// TestWithParam would bring in a second Test base.
class CreateObjectTest : public NamedObjectsProxyTest, public testing::WithParamInterface<SCreateCase>
{
};

// Every id of the table gives a proxy that DestroyObject takes back under the same id;
// anything else gives null.
TEST_P(CreateObjectTest, GivesAProxyExactlyForTheIdsOfTheTable)
{
    const SCreateCase& c = GetParam();
    void* proxy = factory.CreateObject(c.name, c.interfaceId, nullptr);
    EXPECT_EQ(c.created, proxy != nullptr);
    // EXPECT_EQ does not stop the test, so this guard keeps a missing proxy from also reaching
    // DestroyObject. The id has to be passed again because the void pointer no longer tells which
    // proxy type it is.
    if (proxy)
    {
        EXPECT_TRUE(factory.DestroyObject(proxy, c.interfaceId));
    }
}

// Names are matched by exact case: "param" is found and "Param" is not. A row expects true only if
// the name exists, the id is in the factory's table and the object was wrapped with that
// interface; {"param", Ids::ConstAction} fails on the last condition alone.
INSTANTIATE_TEST_SUITE_P(
    Table, CreateObjectTest,
    testing::Values(SCreateCase{"param", Ids::CaptureParam, true}, SCreateCase{"param", Ids::CaptureParamProxy, true},
                    SCreateCase{"param", Ids::ConstCaptureParam, true},
                    SCreateCase{"param", Ids::ConstCaptureParamProxy, true},
                    SCreateCase{"string", Ids::CaptureString, true}, SCreateCase{"string", Ids::CaptureStringProxy, true},
                    SCreateCase{"string", Ids::ConstCaptureString, true},
                    SCreateCase{"string", Ids::ConstCaptureStringProxy, true},
                    SCreateCase{"curve", Ids::CaptureCurve, true}, SCreateCase{"curve", Ids::CaptureCurveProxy, true},
                    SCreateCase{"curve", Ids::ConstCaptureCurve, true},
                    SCreateCase{"curve", Ids::ConstCaptureCurveProxy, true},
                    SCreateCase{"surface", Ids::CaptureSurface, true},
                    SCreateCase{"surface", Ids::CaptureSurfaceProxy, true},
                    SCreateCase{"surface", Ids::ConstCaptureSurface, true},
                    SCreateCase{"surface", Ids::ConstCaptureSurfaceProxy, true},
                    SCreateCase{"property", Ids::CaptureCustomProperty, true},
                    SCreateCase{"property", Ids::CaptureCustomPropertyProxy, true},
                    SCreateCase{"property", Ids::ConstCaptureCustomProperty, true},
                    SCreateCase{"property", Ids::ConstCaptureCustomPropertyProxy, true},
                    SCreateCase{"action", Ids::ConstAction, true}, SCreateCase{"param", Ids::ConstObjectInfo, true},
                    SCreateCase{"param", Ids::ValueChangedEventProvider, true},
                    SCreateCase{"param", Ids::ValueSerialize, true}, SCreateCase{"param", Ids::ValueDeSerialize, true},
                    SCreateCase{"param", Ids::ValueSerializable, true},
                    // The object lacks the interface asked for.
                    SCreateCase{"readOnly", Ids::CaptureParam, false},
                    SCreateCase{"readOnly", Ids::CaptureParamProxy, false},
                    SCreateCase{"string", Ids::ConstCaptureParam, false},
                    SCreateCase{"param", Ids::ConstAction, false},
                    // Ids outside the table, although the object may offer them.
                    SCreateCase{"param", Ids::EventProvider, false}, SCreateCase{"param", Ids::DynamicObject, false},
                    SCreateCase{"param", "{99671d9a-e4f3-4fd8-bccd-6f28e23a6b3f}", false},
                    SCreateCase{"param", "", false}, SCreateCase{"param", nullptr, false},
                    // No such object.
                    SCreateCase{"Param", Ids::ConstCaptureParam, false},
                    SCreateCase{nullptr, Ids::ConstCaptureParam, false}), Velmo::Tests::CaseName());

TEST_F(NamedObjectsProxyTest, DestroyObjectAnswersOnlyForIdsOfTheTable)
{
    void* proxy = factory.CreateObject("param", Ids::ConstCaptureParam, nullptr);
    ASSERT_NE(nullptr, proxy);
    // A refused call must leave the proxy alive, as the same pointer is used again below and is
    // destroyed by the first call with a matching id.
    EXPECT_FALSE(factory.DestroyObject(proxy, Ids::EventProvider));
    EXPECT_FALSE(factory.DestroyObject(proxy, nullptr));
    EXPECT_TRUE(factory.DestroyObject(proxy, Ids::ConstCaptureParam));
    // The answer depends on the id, not on the pointer: null with a known id still counts as
    // handled.
    EXPECT_TRUE(factory.DestroyObject(nullptr, Ids::ConstCaptureParam));
}

TEST_F(NamedObjectsProxyTest, ProxiesReadAndWriteTheNamedObject)
{
    // A cast from void* does no adjustment or check, so the target type must be exactly the
    // interface named by the id. Here the proxy is deleted through that interface instead of being
    // given back to DestroyObject.
    std::unique_ptr<IConstCaptureParam> reader(
        static_cast<IConstCaptureParam*>(factory.CreateObject("readOnly", Ids::ConstCaptureParam, nullptr)));
    ASSERT_TRUE(reader);
    EXPECT_EQ(0.75, reader->GetValue());

    std::unique_ptr<ICaptureParam> writer(
        static_cast<ICaptureParam*>(factory.CreateObject("param", Ids::CaptureParam, nullptr)));
    ASSERT_TRUE(writer);
    writer->SetValue(0.5);
    EXPECT_EQ(0.5, param.GetValue());
}

// The serialization proxies hand the caller's stream to the real serializers.
TEST_F(NamedObjectsProxyTest, SerializationProxiesRunTheRealSerializers)
{
    std::unique_ptr<Serialization::IValueSerializable> proxy(static_cast<Serialization::IValueSerializable*>(
        factory.CreateObject("param", Ids::ValueSerializable, nullptr)));
    ASSERT_TRUE(proxy);
    Serialization::CMemDataObject stream;
    // Stores 0.25, the value from the fixture. The 0.9 set afterwards makes sure that finding 0.25
    // again is the work of DeSerializeValue and not a value that never changed.
    ASSERT_TRUE(proxy->SerializeValue(stream));
    param.SetValue(0.9);
    EXPECT_TRUE(proxy->DeSerializeValue(stream));
    EXPECT_EQ(0.25, param.GetValue());
}

// Ties an info proxy for "param" to a listener that counts its announcements, and detaches the
// listener before either is destroyed.
struct SInfoProxy
{
    std::unique_ptr<IConstObjectInfo> proxy;
    int notified = 0;
    // The lambda captures this, so the struct must stay where it was built. The unique_ptr member
    // rules out copies and the declared destructor suppresses the implicit move.
    CFunctionCommand listener{[this] { ++notified; }};

    SInfoProxy(CNamedObjectsMTProxyFactory& factory, System::IThreadInvoker* client)
        : proxy(static_cast<IConstObjectInfo*>(factory.CreateObject("param", Ids::ConstObjectInfo, client)))
    {
        // A failed creation leaves the proxy null; skipping the subscription lets the test report
        // that through its own ASSERT_TRUE.
        if (proxy)
            proxy->GetInfoChangedEvent().AddListener(listener);
    }
    ~SInfoProxy()
    {
        // The listener is declared after the proxy and so is destroyed before it; without this
        // removal the event would briefly hold a dead listener.
        if (proxy)
            proxy->GetInfoChangedEvent().RemoveListener(listener);
    }
};

TEST_F(NamedObjectsProxyTest, InfoProxyWithoutClientInvokerAnnouncesARenameAtOnce)
{
    SInfoProxy info(factory, nullptr);
    ASSERT_TRUE(info.proxy);
    EXPECT_STREQ("Gain", info.proxy->GetName());
    param.GetInfo().SetName("Level");
    // With no client invoker there is no queue to run: the listener has been called by the time
    // SetName returns.
    EXPECT_EQ(1, info.notified);
    EXPECT_STREQ("Level", info.proxy->GetName());
}

TEST_F(NamedObjectsProxyTest, InfoProxyAnnouncesARenameThroughTheClientUnlessAlreadyRead)
{
    CManualThreadInvoker client;
    SInfoProxy info(factory, &client);
    ASSERT_TRUE(info.proxy);

    param.GetInfo().SetName("Level");
    // The rename is only queued so far; the count moves to 1 when RunPending executes it.
    EXPECT_EQ(0, info.notified);
    client.RunPending();
    EXPECT_EQ(1, info.notified);
    EXPECT_STREQ("Level", info.proxy->GetName());

    // Read before the announcement runs: the new name is there, the announcement is skipped.
    param.GetInfo().SetName("Trim");
    param.GetInfo().SetComment("input");
    EXPECT_STREQ("Trim", info.proxy->GetName());
    EXPECT_STREQ("input", info.proxy->GetComment());
    client.RunPending();
    EXPECT_EQ(1, info.notified);
}

// Announcements still queued on the client when the proxy goes run as no-ops (the proxies'
// own events are gone with their listeners still on them), and the proxy no longer listens
// to the real object.
TEST_F(NamedObjectsProxyTest, DestroyedProxiesLeaveQueuedAnnouncementsHarmless)
{
    // The changes come from the owner's side, as if from another thread than the client's.
    CManualThreadInvoker clientThread;
    Velmo::Tests::CTestInvoker client{clientThread};
    client.foreign = true;
    std::unique_ptr<IConstObjectInfo> info(
        static_cast<IConstObjectInfo*>(factory.CreateObject("param", Ids::ConstObjectInfo, &client)));
    std::unique_ptr<Core::IValueChangedEventProvider> valueEvents(static_cast<Core::IValueChangedEventProvider*>(
        factory.CreateObject("param", Ids::ValueChangedEventProvider, &client)));
    ASSERT_TRUE(info && valueEvents);
    int notified = 0;
    CFunctionCommand listener([&] { ++notified; });
    info->GetInfoChangedEvent().AddListener(listener);
    valueEvents->GetValueChangedEvent().AddListener(listener);

    param.GetInfo().SetName("Level");
    param.GetInfo().SetName("Trim");
    param.SetValue(0.5);
    // Two renames reach the info proxy and one value change reaches the value proxy, each queued
    // separately, hence 3. The second rename is not folded into the first.
    EXPECT_EQ(3, clientThread.GetPendingCount());
    valueEvents.reset();
    info.reset();

    clientThread.RunPending();
    EXPECT_EQ(0, notified);

    param.GetInfo().SetName("Drive");
    param.SetValue(0.1);
    // RunPending has emptied the queue, so a count of 0 after two more changes shows that neither
    // destroyed proxy is still subscribed.
    EXPECT_EQ(0, clientThread.GetPendingCount());
}

// The objects live on a message loop thread; the proxies are used and notified on the
// test's thread.
TEST(NamedObjectsProxyThreadTest, ProxiesFollowObjectsOfAnotherThread)
{
    CCaptureParam param;
    param.GetInfo() = CParamInfo(2, 0, 1, 0, "Gain");
    Runtime::CDynamicObjectsDictionary dictionary;
    dictionary.Add("param", CModelObjectWrapper().Wrap(static_cast<ICaptureParam*>(&param), 0), 1);
    // Declared after the param and the dictionary, so the thread object is destroyed before the
    // data its calls work on.
    System::CMessageLoopThread loop;
    CManualThreadInvoker client;
    CNamedObjectsMTProxyFactory factory(&dictionary, &loop);

    std::unique_ptr<IConstObjectInfo> info(
        static_cast<IConstObjectInfo*>(factory.CreateObject("param", Ids::ConstObjectInfo, &client)));
    std::unique_ptr<IConstCaptureParam> value(
        static_cast<IConstCaptureParam*>(factory.CreateObject("param", Ids::ConstCaptureParam, &client)));
    ASSERT_TRUE(info && value);
    const std::thread::id testThread = std::this_thread::get_id();
    std::atomic<int> renames{0};
    // Atomic because the callback would run on the loop thread in exactly the failure this counter
    // is meant to catch.
    std::atomic<int> offThread{0};
    CFunctionCommand renamed([&] {
        ++renames;
        if (std::this_thread::get_id() != testThread)
            ++offThread;
    });
    info->GetInfoChangedEvent().AddListener(renamed);

    constexpr int Changes = 50;
    CFunctionCommand writer([&] {
        for (int i = 1; i <= Changes; ++i)
        {
            param.GetInfo().SetName(("Gain " + std::to_string(i)).c_str());
            // The conversion to double avoids integer division, which would give 0 for every i
            // below 50. The last pass sets 50 / 50.0, which is exactly 1.0.
            param.SetValue(i / double(Changes));
        }
    });
    ASSERT_TRUE(loop.InvokeAsync(&writer, 0));
    // Runs the client's queue on this thread until both proxies show the final state. The name
    // "Gain 50" and the value 1.0 come only from the last pass, and the value is set after the
    // name, so the writer has made all its changes by then.
    EXPECT_TRUE(client.PumpUntil([&] { return value->GetValue() == 1.0 && std::string(info->GetName()) == "Gain 50"; }));
    EXPECT_EQ(0, offThread.load());

    // The listener is removed while the proxy and its event still exist. Announcements left in the
    // queue are then run after both proxies are gone, which they must survive.
    info->GetInfoChangedEvent().RemoveListener(renamed);
    info.reset();
    value.reset();
    client.RunPending();
}

} // namespace
