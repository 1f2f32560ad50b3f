// The worker skin model: switched on and off on its own thread, destroyed after its thread
// has ended, never blocking its owner for ever.

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include "Support/FunctionCommand.h"
#include "Velmo/AppEngine/SkinModel/SkinModel.h"
#include "Velmo/AppEngine/SkinModel/WorkerSkinModel.h"
#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/CaptureParam.h"
#include "Velmo/System/MessageLoop.h"

namespace
{

using Velmo::AppEngine::CWorkerSkinModel;
using Velmo::Tests::CFunctionCommand;

// Runs `f` on the worker's thread and waits.
template <class F>
bool OnWorker(CWorkerSkinModel& worker, F f)
{
    CFunctionCommand command(f);
    return worker.GetMessageLoop().InvokeAndWait(&command, 0);
}

TEST(WorkerSkinModel, SwitchesOnAndOffOnItsOwnThread)
{
    CWorkerSkinModel worker;
    ASSERT_TRUE(worker.Start());
    std::thread::id switchedOn;
    CFunctionCommand onChange([&] {
        if (worker.GetModel().IsEnabled())
            switchedOn = std::this_thread::get_id();
    });
    ASSERT_TRUE(OnWorker(worker, [&] { worker.GetModel().GetEnableChangedEvent().AddListener(onChange); }));
    worker.EnableAsync();
    bool on = false;
    ASSERT_TRUE(OnWorker(worker, [&] { on = worker.GetModel().IsEnabled(); })); // queued after the switch
    EXPECT_TRUE(on);
    EXPECT_NE(switchedOn, std::this_thread::get_id());
    EXPECT_NE(switchedOn, std::thread::id());
    worker.Disconnect();
    worker.Disconnect(); // a second time switches nothing
    ASSERT_TRUE(OnWorker(worker, [&] {
        on = worker.GetModel().IsEnabled();
        worker.GetModel().GetEnableChangedEvent().RemoveListener(onChange);
    }));
    EXPECT_FALSE(on);
}

TEST(WorkerSkinModel, DestroyedWithoutEverRunningOrBeingEnabled)
{
    {
        CWorkerSkinModel idle;
        EXPECT_TRUE(idle.DisconnectWithin(10)); // no thread: switched off at once
    }
    CWorkerSkinModel started;
    ASSERT_TRUE(started.Start());
    started.EnableAsync();
}

// The worker waits on its owner while the owner disconnects it: Disconnect gives up after
// its time-out instead of waiting for ever, and the switch runs once the worker is free.
TEST(WorkerSkinModel, DisconnectGivesUpWhenTheWorkerWaitsOnTheCaller)
{
    CWorkerSkinModel worker;
    ASSERT_TRUE(worker.Start());
    worker.EnableAsync();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    CFunctionCommand blocker([released] { released.wait(); });
    ASSERT_TRUE(worker.GetMessageLoop().InvokeAsync(&blocker, 0));
    EXPECT_FALSE(worker.DisconnectWithin(20));
    release.set_value();
    bool on = true;
    ASSERT_TRUE(OnWorker(worker, [&] { on = worker.GetModel().IsEnabled(); }));
    EXPECT_FALSE(on);
}

// A command of the worker's own loop destroys it: the teardown finishes on a helper thread
// once the command has returned.
TEST(WorkerSkinModel, DestroyedFromItsOwnThread)
{
    auto* worker = new CWorkerSkinModel();
    ASSERT_TRUE(worker->Start());
    std::promise<void> destroyed;
    CFunctionCommand destroy([&] {
        delete worker;
        destroyed.set_value();
    });
    ASSERT_TRUE(worker->GetMessageLoop().InvokeAsync(&destroy, 0));
    destroyed.get_future().wait();
}

// Readers on other threads work on the worker's objects through its thread (as proxies
// do) while the owner switches it on and off and finally destroys it. Clean under tsan.
TEST(WorkerSkinModelStress, ReadersMeetSwitchingAndDestruction)
{
    for (int round = 0; round < 4; ++round)
    {
        auto worker = std::make_unique<CWorkerSkinModel>();
        ASSERT_TRUE(worker->Start());
        auto* param = new Velmo::DataModel::Objects::CCaptureParam();
        param->GetInfo().SetMax(1000);
        ASSERT_TRUE(OnWorker(*worker, [&] { worker->GetModel().AddParam("gain", param, nullptr, 1); }));
        Velmo::System::CMessageLoop& loop = worker->GetMessageLoop();

        std::atomic<bool> stop{false};
        std::atomic<int> reads{0};
        std::vector<std::thread> readers;
        for (int r = 0; r < 3; ++r)
            readers.emplace_back([&] {
                for (int i = 0; !stop.load() && i < 2000; ++i)
                {
                    CFunctionCommand touch([&] {
                        auto* object = worker->GetModel().GetObjects().Find("gain");
                        if (object == nullptr)
                            return;
                        auto* gain = static_cast<Velmo::DataModel::ICaptureParam*>(
                            object->GetInterface(Velmo::DataModel::InterfaceIds::CaptureParam));
                        if (gain != nullptr && worker->GetModel().IsEnabled())
                            gain->SetValue(gain->GetValue() + 1);
                        reads.fetch_add(1);
                    });
                    // Refused once the loop stops: the reader then gives up.
                    if (!loop.InvokeAndWait(&touch, 0))
                        break;
                }
            });
        // Every reader is under way before the owner starts switching.
        while (reads.load() < 3)
            std::this_thread::yield();
        for (int i = 0; i < 50; ++i)
        {
            worker->EnableAsync();
            worker->Disconnect();
        }
        worker->EnableAsync();
        // The loop stops first: readers' waits are released with false, then the model goes.
        worker->GetMessageLoop().Stop();
        stop.store(true);
        for (std::thread& reader : readers)
            reader.join();
        worker.reset();
    }
}

} // namespace
