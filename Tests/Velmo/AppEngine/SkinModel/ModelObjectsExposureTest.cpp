// One model's objects inside another: a worker model's through proxies that the GUI thread
// uses, another model's directly, and their removal; listeners on metadata attributes.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Support/FunctionCommand.h"
#include "Support/ManualThreadInvoker.h"
#include "Velmo/AppEngine/SkinModel/ModelObjectsExposure.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinModel/WorkerSkinModel.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/DataModel/Objects/CaptureString.h"
#include "Velmo/DataModel/Objects/MTSharedMetadata.h"
#include "Velmo/Runtime/NamedObjectsFactory.h"
#include "Velmo/System/MessageLoop.h"

namespace
{

using namespace Velmo;
using AppEngine::CSkinModel;
using AppEngine::CSkinModelExposure;
using AppEngine::CWorkerSkinModel;
using DataModel::Objects::CCaptureParam;
using Tests::CFunctionCommand;
using Tests::CManualThreadInvoker;
namespace Ids = DataModel::InterfaceIds;

template <class F>
bool OnWorkerThread(CWorkerSkinModel& worker, F f)
{
    CFunctionCommand command(f);
    return worker.GetMessageLoop().InvokeAndWait(&command, 0);
}

template <class I>
I* FindIn(const AppEngine::ISkinModel& model, const char* id, const char* interfaceId)
{
    Runtime::IDynamicObject* object = model.GetObjects().Find(id);
    return object != nullptr ? static_cast<I*>(object->GetInterface(interfaceId)) : nullptr;
}

// A started worker model holding a writable param "a", a read-only param "b", a string "s"
// and an action "run" (made on its thread), and a GUI model on the test thread, whose
// invoker the test pumps.
class WorkerExposure : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(worker.Start());
        ASSERT_TRUE(OnWorkerThread(worker, [this] {
            AppEngine::ISkinModel& model = worker.GetModel();
            a = new CCaptureParam();
            a->GetInfo().SetMax(10000);
            b = new CCaptureParam();
            b->GetInfo().SetMax(10000);
            model.AddParam("a", a, nullptr, 1);
            model.AddConstParam("b", b, nullptr, 1);
            model.AddString("s", new DataModel::Objects::CCaptureString("text"), nullptr, 1);
            model.AddAction("run", new DataModel::Objects::CAction(&ran, 0), nullptr, 1);
        }));
    }
    void TearDown() override
    {
        // The proxies leave the worker's objects before the worker goes.
        gui.Clear();
        worker.Disconnect();
    }

    void Name(const char* name)
    {
        ASSERT_TRUE(OnWorkerThread(worker, [&] { worker.GetModel().SetId(name); }));
    }
    CFunctionCommand ran; // outlives the worker's action
    CWorkerSkinModel worker;
    CCaptureParam* a = nullptr;
    CCaptureParam* b = nullptr;
    CManualThreadInvoker guiThread;
    CSkinModel gui{nullptr, &guiThread};
};

TEST_F(WorkerExposure, EntriesFollowTheWorkersNameAndTheFilter)
{
    struct SCase
    {
        const char* workerName;
        std::vector<std::string> exposed; // empty: no filter
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const SCase cases[] = {
        {"w", {}, {"w", "w.a", "w.b", "w.run", "w.s", "w.a.ResetValue"}, {"a"}},
        {"w", {"w.a", "w.s"}, {"w.a", "w.s"}, {"w", "w.b", "w.run", "w.a.ResetValue"}},
        {"", {}, {"a", "b", "run", "s", "a.ResetValue"}, {"w.a"}},
    };
    for (const SCase& test : cases)
    {
        gui.Clear();
        Name(test.workerName);
        CSkinModelExposure filter(0);
        for (const std::string& name : test.exposed)
            filter.Expose(name.c_str());
        EXPECT_TRUE(AppEngine::ExposeWorkerModel(gui, worker.GetModel(), test.exposed.empty() ? nullptr : &filter));
        for (const std::string& name : test.present)
            EXPECT_NE(gui.GetObjects().Find(name.c_str()), nullptr) << name;
        for (const std::string& name : test.absent)
            EXPECT_EQ(gui.GetObjects().Find(name.c_str()), nullptr) << name;
    }
    // A name the model had already is a clash; the other objects still come in.
    Name("w");
    gui.Clear();
    ASSERT_TRUE(gui.AddParam("w.b", new CCaptureParam(), nullptr, 1));
    EXPECT_FALSE(AppEngine::ExposeWorkerModel(gui, worker.GetModel(), nullptr));
    EXPECT_NE(FindIn<DataModel::ICaptureParam>(gui, "w.b", Ids::CaptureParam), nullptr); // the model's own
    EXPECT_NE(gui.GetObjects().Find("w.a"), nullptr);

    gui.Clear();
    ASSERT_TRUE(AppEngine::ExposeWorkerModel(gui, worker.GetModel(), nullptr));
    EXPECT_EQ(FindIn<AppEngine::ISkinModel>(gui, "w", Ids::SkinModel), &worker.GetModel());
    auto* factory = FindIn<Runtime::INamedObjectsFactory>(gui, "w", Runtime::INamedObjectsFactory::InterfaceId);
    ASSERT_NE(factory, nullptr);
    void* proxy = factory->CreateObject("a", Ids::ConstCaptureParam, &guiThread);
    EXPECT_NE(proxy, nullptr);
    factory->DestroyObject(proxy, Ids::ConstCaptureParam);
    // Writable where the worker's object is, read-only where it is not.
    EXPECT_NE(FindIn<DataModel::ICaptureParam>(gui, "w.a", Ids::CaptureParam), nullptr);
    EXPECT_EQ(FindIn<DataModel::ICaptureParam>(gui, "w.b", Ids::CaptureParam), nullptr);
    EXPECT_NE(FindIn<DataModel::IConstCaptureParam>(gui, "w.b", Ids::ConstCaptureParam), nullptr);
    EXPECT_NE(FindIn<DataModel::ICaptureString>(gui, "w.s", Ids::CaptureString), nullptr);
    EXPECT_NE(FindIn<DataModel::Objects::IConstAction>(gui, "w.run", Ids::ConstAction), nullptr);
}

TEST_F(WorkerExposure, TheGUIThreadWritesAndHearsTheWorkersObjects)
{
    Name("w");
    ASSERT_TRUE(AppEngine::ExposeWorkerModel(gui, worker.GetModel(), nullptr));
    auto* gain = FindIn<DataModel::ICaptureParam>(gui, "w.a", Ids::CaptureParam);
    auto* level = FindIn<DataModel::IConstCaptureParam>(gui, "w.b", Ids::ConstCaptureParam);
    ASSERT_NE(gain, nullptr);
    ASSERT_NE(level, nullptr);

    gain->SetValue(7);
    double seen = 0;
    ASSERT_TRUE(OnWorkerThread(worker, [&] { seen = a->GetValue(); }));
    EXPECT_EQ(seen, 7);

    std::thread::id heardOn;
    CFunctionCommand onLevel([&] { heardOn = std::this_thread::get_id(); });
    level->GetValueChangedEvent().AddListener(onLevel);
    ASSERT_TRUE(OnWorkerThread(worker, [&] { b->SetValue(3); }));
    EXPECT_EQ(onLevel.runs.load(), 0); // relayed to the GUI thread, not run on the worker's
    guiThread.RunPending();
    EXPECT_EQ(onLevel.runs.load(), 1);
    EXPECT_EQ(heardOn, std::this_thread::get_id());
    EXPECT_EQ(level->GetValue(), 3);
    level->GetValueChangedEvent().RemoveListener(onLevel);

}

// The worker changes its objects while the GUI thread writes through the proxies and runs
// what they relay; run under the tsan preset.
TEST_F(WorkerExposure, WorkerAndGUIThreadMeetThroughTheProxies)
{
    Name("w");
    ASSERT_TRUE(AppEngine::ExposeWorkerModel(gui, worker.GetModel(), nullptr));
    auto* gain = FindIn<DataModel::ICaptureParam>(gui, "w.a", Ids::CaptureParam);
    auto* level = FindIn<DataModel::IConstCaptureParam>(gui, "w.b", Ids::ConstCaptureParam);
    ASSERT_NE(gain, nullptr);
    ASSERT_NE(level, nullptr);
    std::atomic<int> heard{0};
    CFunctionCommand onLevel([&] { ++heard; });
    level->GetValueChangedEvent().AddListener(onLevel);

    constexpr int kRounds = 400;
    std::atomic<bool> workerDone{false};
    CFunctionCommand changes([&] {
        for (int i = 1; i <= kRounds; ++i)
            b->SetValue(i);
        workerDone = true;
    });
    ASSERT_TRUE(worker.GetMessageLoop().InvokeAsync(&changes, 0));
    for (int i = 1; i <= kRounds; ++i)
    {
        gain->SetValue(i);
        guiThread.RunPending();
    }
    double last = 0;
    ASSERT_TRUE(OnWorkerThread(worker, [&] { last = a->GetValue(); })); // after `changes`
    EXPECT_TRUE(workerDone.load());
    guiThread.RunPending();
    EXPECT_EQ(last, kRounds);
    EXPECT_EQ(gain->GetValue(), kRounds);
    EXPECT_EQ(level->GetValue(), kRounds);
    EXPECT_GE(heard.load(), 1);
    level->GetValueChangedEvent().RemoveListener(onLevel);
}

// Another model's objects, entered as they are (not owned), under its name; the source
// outlives the target.
TEST(ModelObjectsExposure, AnotherModelsObjectsComeUnderItsName)
{
    CSkinModel source(nullptr, nullptr);
    source.SetId("m");
    ASSERT_TRUE(source.AddParam("x", new CCaptureParam(), nullptr, 1));
    ASSERT_TRUE(source.AddParam("y", new CCaptureParam(), nullptr, 1));
    CSkinModel target(nullptr, nullptr);
    ASSERT_TRUE(target.AddParam("x", new CCaptureParam(), nullptr, 1));
    CSkinModelExposure exclude(0);
    exclude.Expose("m.y");
    EXPECT_TRUE(AppEngine::ExposeModelObjects(target, source, nullptr, &exclude));
    EXPECT_EQ(target.GetObjects().Find("m.x"), source.GetObjects().Find("x"));
    EXPECT_EQ(target.GetObjects().Find("m.y"), nullptr);
    EXPECT_FALSE(AppEngine::ExposeModelObjects(target, source, nullptr)); // "m.x" is taken: that add fails
    EXPECT_NE(target.GetObjects().Find("m.y"), nullptr);                  // the others still go in
    EXPECT_NE(FindIn<DataModel::ICaptureParam>(target, "x", Ids::CaptureParam), nullptr);
}

// Listeners on the metadata attributes run while the model keeps them, and no longer once
// it let go of them.
TEST(ModelObjectsExposure, MetadataListenersAreConnectedAndRemovedWithTheModel)
{
    CCaptureParam gain;
    DataModel::Objects::CMTSharedMetadata metadata;
    DataModel::Objects::CMTSharedMetadata::AddLockedAttributeWithDefault(metadata, false);
    gain.GetInfo().SetMetadata(&metadata);
    const auto* attributes = gain.GetInfo().GetMetadata();
    auto* locked = static_cast<DataModel::ICaptureParam*>(
        attributes->CreateObject("locked", Ids::CaptureParam, nullptr));
    ASSERT_NE(locked, nullptr);

    CSkinModel model(nullptr, nullptr);
    std::string trace;
    CFunctionCommand first([&] { trace += " first"; });
    CFunctionCommand second([&] { trace += " second"; });
    AppEngine::ConnectMetadataListeners(model, gain.GetInfo(), nullptr, nullptr); // nothing to connect
    AppEngine::ConnectMetadataListeners(model, gain.GetInfo(), &first, &second);
    locked->SetValue(1);
    EXPECT_EQ(trace, " first second");

    trace.clear();
    model.Clear();
    locked->SetValue(0);
    EXPECT_EQ(trace, "");
    attributes->DestroyObject(locked, Ids::CaptureParam);
}

} // namespace
