// The skin model's connection lists, on/off order, events, exposed objects, removal and
// teardown order.

#include <gtest/gtest.h>

#include <string>

#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinModel/ModelObjectsExposure.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/Collection.h"
#include "Velmo/DataModel/DisconnectAndPause.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/ModelObjectWrapper.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/MTSharedMetadata.h"
#include "Velmo/DataModel/ProxyValueUpdate.h"
#include "Velmo/Runtime/GetObjectById.h"
#include "Support/FunctionCommand.h"

namespace
{

using Velmo::AppEngine::CSkinModel;
namespace DataModel = Velmo::DataModel;

// Writes each call and its own destruction into the shared trace, so one string comparison checks
// both order and ownership. The trace is held by reference and must outlive the link.
struct SLink : DataModel::IDisconnectAndPause
{
    SLink(std::string& trace, const char* name) : trace(trace), name(name) {}
    ~SLink() override { trace += std::string(" ~") + name; }
    void Pause(bool paused) override { trace += std::string(" ") + name + (paused ? ".pause" : ".resume"); }
    void Disconnect() override { trace += std::string(" ") + name + ".disconnect"; }
    std::string& trace;
    const char* name;
};

struct SConnection : Velmo::Core::IDisconnect
{
    SConnection(std::string& trace, const char* name) : trace(trace), name(name) {}
    void Disconnect() override { trace += std::string(" ") + name + ".disconnect"; }
    std::string& trace;
    const char* name;
};

// Traces deliveries and on/off switches separately, which lets a test tell a value update made by
// Enable from a change made through SetProxyUpdates.
struct SProxy : DataModel::IProxyValueUpdate
{
    explicit SProxy(std::string& trace) : trace(trace) {}
    void UpdateValue() override { trace += " proxy.deliver"; }
    void EnableUpdate(bool enable) override { trace += enable ? " proxy.on" : " proxy.off"; }
    std::string& trace;
};

// Members are destroyed in reverse order, so the trace is still there for whatever the model's
// teardown writes into it. The listener goes before the model, which is why TearDown takes it off
// the event first.
class SkinModelLists : public testing::Test
{
protected:
    std::string trace;
    CSkinModel model{nullptr, nullptr};
    // Reads the state from the model when the event fires, so " event.on" also proves that the
    // model already counts as enabled by then.
    Velmo::Tests::CFunctionCommand enableChanged{[this] { trace += model.IsEnabled() ? " event.on" : " event.off"; }};
    void SetUp() override { model.GetEnableChangedEvent().AddListener(enableChanged); }
    void TearDown() override { model.GetEnableChangedEvent().RemoveListener(enableChanged); }
};

// Switching on delivers the proxies, resumes the links and then raises the event; switching off
// raises the event first and then pauses. Listeners therefore meet running links both times.
TEST_F(SkinModelLists, SwitchingDeliversProxiesResumesLinksAndPausesAfterTheEvent)
{
    SLink early(trace, "early");
    SProxy proxy(trace);
    // The final 0 leaves ownership with the test, as a link on the stack requires; no "~early" may
    // turn up in the trace after Disconnect.
    model.AddDisconnectAndPause(&early, 0); // added while off: paused at once
    model.AddProxyValueUpdate(&proxy);
    model.Enable(true);
    model.Enable(true); // no change, no event
    SLink late(trace, "late");
    model.AddDisconnectAndPause(&late, 0); // added while on: not paused
    model.Enable(false);
    model.SetProxyUpdates(false);
    // One " event.on" stands for two calls of Enable(true). " proxy.off" comes last because
    // SetProxyUpdates wrote it, not Enable(false).
    EXPECT_EQ(trace, " early.pause proxy.deliver early.resume event.on event.off early.pause late.pause proxy.off");
    trace.clear();
    model.Disconnect();
    model.Disconnect(); // the lists are empty now
    EXPECT_EQ(trace, " early.disconnect late.disconnect");
}

TEST_F(SkinModelLists, DisconnectCutsConnectionsInOrderAndClearDestroysKeptObjects)
{
    SConnection first(trace, "first");
    SConnection twice(trace, "twice");
    model.AddDisconnect(&first, 0);
    model.AddDisconnect(&twice, 0);
    model.AddDisconnect(&twice, 0);
    model.RemoveDisconnect(&twice); // both entries go
    // The final 1 hands the link over to the model, which must delete it; " ~owned" at the end of
    // the trace shows that it did.
    model.AddDisconnectAndPause(new SLink(trace, "owned"), 1);
    model.Enable(true);
    trace.clear();
    model.Clear();
    // Clear on an enabled model first goes through the normal switch-off, then cuts the
    // connections, and only then destroys what it owns. No link is thus destroyed while still
    // connected. "twice" is absent because its entries were removed.
    EXPECT_EQ(trace, " event.off owned.pause first.disconnect owned.disconnect ~owned");
    EXPECT_FALSE(model.IsEnabled());
}

TEST_F(SkinModelLists, EventsExposedObjectsAndRemoval)
{
    Velmo::Core::CEventProvider event;
    // An empty set exposes nothing, so "clicked" would be turned away if AddEvent consulted it.
    Velmo::AppEngine::CSkinModelExposure rejectAll(1);
    EXPECT_TRUE(model.AddEvent("clicked", &event, &rejectAll, 0)); // the filter is not asked
    EXPECT_FALSE(model.AddEvent("clicked", &event, nullptr, 0));
    Velmo::Runtime::IDynamicObject* found = model.GetObjects().Find("clicked");
    ASSERT_NE(found, nullptr);
    // The cast selects the address of the IEventProvider base, which is what the interface id asks
    // for and which may differ from the address of the whole object.
    EXPECT_EQ(found->GetInterface(DataModel::InterfaceIds::EventProvider), static_cast<Velmo::Core::IEventProvider*>(&event));

    // The test keeps this pointer and sets a value through it after RemoveObject, so removal must
    // take the param out of the lists without destroying it at once.
    auto* param = new DataModel::Objects::CCaptureParam();
    param->GetInfo().SetMin(-1);
    param->GetInfo().SetMax(1);
    EXPECT_TRUE(model.AddParam("gain", param, nullptr, 1));
    // With a null object the id is looked up among the model's own objects, so "absent" fails and
    // "gain" succeeds.
    EXPECT_FALSE(model.AddExposedObject("absent", nullptr));
    EXPECT_TRUE(model.AddExposedObject("gain", nullptr));
    EXPECT_TRUE(model.AddPersistentObject("gain", nullptr, true));
    EXPECT_NE(model.GetExposedObjects().Find("gain"), nullptr);

    int changes = 0;
    Velmo::Tests::CFunctionCommand counter([&] { ++changes; });
    model.GetPersistentChangeEvent().AddListener(counter);
    param->SetValue(0.5);
    EXPECT_EQ(changes, 1);
    // One removal also clears the exposed and persistent entries of the same id and ends the
    // watching. 0.25 differs from 0.5, so a listener left behind would raise the count to 2.
    EXPECT_TRUE(model.RemoveObject("gain"));
    EXPECT_FALSE(model.RemoveObject("gain"));
    param->SetValue(0.25); // no longer watched
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(model.GetExposedObjects().Find("gain"), nullptr);
    EXPECT_EQ(model.GetPersistentObjects().Find("gain"), nullptr);
    model.GetPersistentChangeEvent().RemoveListener(counter);
}

// A model built over a parent dictionary finds the parent's objects by id (typed lookups
// included), while registrations, removal and its state concern only its own objects.
TEST(SkinModelParent, LookupsReachTheParentsObjects)
{
    // Declared before the model that refers to its dictionary, so that it is destroyed after it.
    CSkinModel parent(nullptr, nullptr);
    auto* gain = new DataModel::Objects::CCaptureParam();
    ASSERT_TRUE(parent.AddParam("gain", gain, nullptr, 1));
    CSkinModel model(nullptr, nullptr, nullptr, &parent.GetObjects());
    EXPECT_EQ(model.GetObjects().Find("gain"), parent.GetObjects().Find("gain"));
    // An id below the registered one, such as "gain.default", must give the same result through
    // the child's dictionary as through the parent's.
    EXPECT_EQ(Velmo::Runtime::GetObjectById<DataModel::ICaptureParam>(model.GetObjects(), "gain.default", nullptr,
                                                                      "param"),
              Velmo::Runtime::GetObjectById<DataModel::ICaptureParam>(parent.GetObjects(), "gain.default", nullptr,
                                                                      "param"));
    EXPECT_FALSE(model.RemoveObject("gain")); // not the model's own
    EXPECT_NE(parent.GetObjects().Find("gain"), nullptr);

    auto* own = new DataModel::Objects::CCaptureParam();
    EXPECT_TRUE(model.AddParam("gain", own, nullptr, 1)); // the model's own id shadows the parent's
    EXPECT_EQ(Velmo::Runtime::GetObjectById<DataModel::ICaptureParam>(model.GetObjects(), "gain", nullptr, "param"),
              static_cast<DataModel::ICaptureParam*>(own));
    // Taking out the shadowing entry uncovers the parent's param again, so the same id now leads
    // to a different object.
    EXPECT_TRUE(model.RemoveObject("gain"));
    EXPECT_EQ(model.GetObjects().Find("gain"), parent.GetObjects().Find("gain"));
}

// The pattern "strip[*].gain" lets "strip[2].gain" in and keeps "strip[2].pan" out. AddParam
// returns true for both, so only a lookup tells them apart. Clear drops the names too, so they
// must be exposed again before the set can filter new registrations.
TEST_F(SkinModelLists, NameSetsFilterRegistrationsAndClearEmptiesThem)
{
    model.GetRequiredNames().Expose("strip[*].gain");
    EXPECT_TRUE(model.AddParam("strip[2].gain", new DataModel::Objects::CCaptureParam(), &model.GetRequiredNames(), 1));
    // Rejected: not entered, and that counts as success.
    EXPECT_TRUE(model.AddParam("strip[2].pan", new DataModel::Objects::CCaptureParam(), &model.GetRequiredNames(), 1));
    EXPECT_NE(model.GetObjects().Find("strip[2].gain"), nullptr);
    EXPECT_EQ(model.GetObjects().Find("strip[2].pan"), nullptr);
    model.Clear();
    EXPECT_FALSE(model.GetRequiredNames().IsExposed("strip[2].gain"));
    EXPECT_EQ(model.GetObjects().Find("strip[2].gain"), nullptr);
}

struct SEngine : Velmo::AppEngine::IAppScriptEngine
{
    SEngine(std::string& trace, bool jit) : trace(trace) { trace += jit ? " made(jit)" : " made"; }
    ~SEngine() override { trace += " ~engine"; }
    void Disconnect() override { trace += " engine.disconnect"; }
    std::string& trace;
};

// Starts out failing, so that the first request meets a factory that returns null. An engine it
// does make belongs to the caller, and the model is expected to delete it.
struct SEngineFactory : Velmo::AppEngine::IAppScriptEngineFactory
{
    explicit SEngineFactory(std::string& trace) : trace(trace) {}
    Velmo::AppEngine::IAppScriptEngine* CreateScriptEngine(const Velmo::AppEngine::SAppScriptEngineOptions* options) override
    {
        return failing ? nullptr : new SEngine(trace, options->justInTimeCompiler);
    }
    std::string& trace;
    bool failing = true;
};

// An empty collection whose Disconnect is traced. Both event getters return references, so the
// providers have to be members that live as long as the collection.
struct SCollection : DataModel::IConstCollection
{
    explicit SCollection(std::string& trace) : trace(trace) {}
    int GetCount() const override { return 0; }
    void Disconnect() override { trace += " collection.disconnect"; }
    Velmo::Core::TIArgEventProvider<int>& GetCountChangedEvent() override { return countChanged; }
    Velmo::Core::IEventProvider& GetItemsChangedEvent() override { return itemsChanged; }
    DataModel::ICollectionItem* GetItem(int) override { return nullptr; }
    bool PreCompile() override { return true; }
    std::string& trace;
    Velmo::Core::TArgEventProvider<int> countChanged;
    Velmo::Core::CEventProvider itemsChanged;
};

TEST_F(SkinModelLists, ScriptEngineIsMadeOnceOnRequestAndGoesWithTheModel)
{
    EXPECT_EQ(model.GetScriptEngine(), nullptr); // no factory
    SEngineFactory factory(trace);
    model.SetScriptEngineFactory(&factory);
    EXPECT_EQ(model.GetScriptEngine(), nullptr); // the factory made nothing: asked again later
    factory.failing = false;
    Velmo::AppEngine::SAppScriptEngineOptions options;
    options.justInTimeCompiler = false;
    // The options must be in place before the request that succeeds, since they reach the factory
    // at creation. The trace shows " made" and not " made(jit)", so the changed option arrived.
    model.SetScriptEngineOptions(options);
    Velmo::AppEngine::IAppScriptEngine* engine = model.GetScriptEngine();
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(model.GetScriptEngine(), engine);
    EXPECT_EQ(model.FindScriptEngine(), engine);

    SCollection collection(trace);
    // The final 0 keeps the collection with the test, yet the model still disconnects it on Clear.
    EXPECT_TRUE(model.AddConnectedConstCollection("list", &collection, nullptr, 0));
    EXPECT_NE(model.GetObjects().Find("list"), nullptr);
    EXPECT_EQ(model.GetObjects().Find("list.value_changed"), nullptr);
    model.Clear();
    // A single " made" covers both successful requests. The engine is disconnected before the
    // collection but destroyed after it, so it still exists while the other connections are being
    // cut.
    EXPECT_EQ(trace, " made engine.disconnect collection.disconnect ~engine");
    EXPECT_EQ(model.FindScriptEngine(), nullptr);
}


// A persistent param whose descriptor has metadata: a change of a metadata entry counts as a
// change of the param, once however many ids the param is persistent under.
TEST(SkinModelWatch, MetadataEntriesOfPersistentObjectsAreWatchedOnce)
{
    CSkinModel model(nullptr, nullptr);
    auto* gain = new DataModel::Objects::CCaptureParam();
    {
        // This metadata is gone at the end of the block, so the later checks rely on the param's
        // info keeping a copy of its own.
        DataModel::Objects::CMTSharedMetadata metadata;
        DataModel::Objects::CMTSharedMetadata::AddLockedAttributeWithDefault(metadata, false);
        gain->GetInfo().SetMetadata(&metadata);
    }
    ASSERT_TRUE(model.AddParam("gain", gain, nullptr, 1));
    std::string trace;
    Velmo::Tests::CFunctionCommand onPersistent([&] { trace += " persistent"; });
    Velmo::Tests::CFunctionCommand onModification([&] { trace += " modification"; });
    model.GetPersistentChangeEvent().AddListener(onPersistent);
    model.GetModificationEvent().AddListener(onModification);
    ASSERT_TRUE(model.AddPersistentObject("gain", nullptr, true));
    // The same param under a second id, this time passed in directly. Watching it twice would
    // double both words in the trace after the change below.
    ASSERT_TRUE(model.AddPersistentObject("gain.again", model.GetObjects().Find("gain"), true));
    EXPECT_FALSE(model.AddPersistentObject("gain", nullptr, true));
    EXPECT_FALSE(model.AddPersistentObject("missing", nullptr, true));

    const auto* metadata = gain->GetInfo().GetMetadata();
    ASSERT_NE(metadata, nullptr);
    // The object made for the entry has to be given back through DestroyObject with the same
    // interface id, while the metadata that made it still exists.
    auto* locked = static_cast<DataModel::ICaptureParam*>(
        metadata->CreateObject("locked", DataModel::InterfaceIds::CaptureParam, nullptr));
    ASSERT_NE(locked, nullptr);
    locked->SetValue(1);
    EXPECT_EQ(trace, " persistent modification");

    trace.clear();
    EXPECT_FALSE(model.RemoveObject("gain.again")); // only a persistent entry: dropped, nothing unwatched
    EXPECT_TRUE(model.RemoveObject("gain"));
    // Both calls change a value, the entry from 1 to 0 and the param itself, so the empty trace
    // proves that neither is watched after the removal.
    locked->SetValue(0);
    gain->SetValue(1);
    EXPECT_EQ(trace, "");
    metadata->DestroyObject(locked, DataModel::InterfaceIds::CaptureParam);
    model.GetPersistentChangeEvent().RemoveListener(onPersistent);
    model.GetModificationEvent().RemoveListener(onModification);
}

// The plug-in's metadata commands ride on the same chain, kept by the model.
TEST(SkinModelWatch, ChangeCommandsAttachedToMetadataFollowItsEntries)
{
    // The param and the listener are declared later and so are destroyed before the model. The
    // Clear at the end is therefore needed to cut the chain while both still exist.
    CSkinModel model(nullptr, nullptr);
    DataModel::Objects::CCaptureParam gain;
    DataModel::Objects::CMTSharedMetadata metadata;
    DataModel::Objects::CMTSharedMetadata::AddLockedAttributeWithDefault(metadata, false);
    gain.GetInfo().SetMetadata(&metadata);
    int first = 0;
    Velmo::Tests::CFunctionCommand onFirst([&] { ++first; });
    Velmo::AppEngine::ConnectMetadataListeners(model, gain.GetInfo(), &onFirst, nullptr);
    // The entry is taken from the info's own copy, because the commands were attached through the
    // info and not to the local metadata.
    const auto* clone = gain.GetInfo().GetMetadata();
    auto* locked = static_cast<DataModel::ICaptureParam*>(
        clone->CreateObject("locked", DataModel::InterfaceIds::CaptureParam, nullptr));
    ASSERT_NE(locked, nullptr);
    locked->SetValue(1);
    EXPECT_EQ(first, 1);
    clone->DestroyObject(locked, DataModel::InterfaceIds::CaptureParam);
    model.Clear(); // the chain goes before the param's metadata
}

} // namespace
