// The plug-in object's parameters shared by a host, an editor and MIDI at once: the audio
// thread receives control changes and refreshes outputs while other threads set the same
// parameters and attach and detach listeners (as the editor's timer proxies do), and the
// host's shadows follow on the main thread.
//
// The stress cases run for VELMO_STRESS_SECONDS seconds (default 1).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "PluginObjectTestSupport.h"
#include "Support/FunctionCommand.h"
#include "Velmo/Audio/Plugin/GUIConnections.h"
#include "Velmo/Audio/Plugin/MIDIController.h"
#include "Velmo/Audio/Plugin/MIDICCSetting.h"
#include "Velmo/GUI/Win32TestHelpers.h"

namespace PluginObjectTest
{
namespace
{

using InputParam = DataModel::TICaptureObject<double, DataModel::Objects::IConstParamInfo>;
using Params = Containers::IVector<InputParam>;
using OutputParams = Containers::IVector<DataModel::TIConstCaptureObject<double, DataModel::Objects::IConstParamInfo>>;

std::chrono::duration<double> StressTime()
{
    const char* text = std::getenv("VELMO_STRESS_SECONDS");
    const double seconds = text ? std::atof(text) : 0.0;
    return std::chrono::duration<double>(seconds > 0.0 ? seconds : 1.0);
}

// A core whose output parameter changes at every output update.
class CMovingOutputCore : public CFakeDSPCore
{
public:
    void UpdateOutputParams() override
    {
        CFakeDSPCore::UpdateOutputParams();
        outputValues.values[0] = outputValues.values[0] >= 0.99 ? 0.0 : outputValues.values[0] + 0.01;
    }
};

// A plug-in whose input parameters 1 and 2 follow controller 7 on any channel, prepared for
// blocks of 16 samples with outputs refreshed as often as the blocks allow.
struct CThreadedRig
{
    CThreadedRig() : core(new CMovingOutputCore), rig(core)
    {
        rig.settings.defaults.SetOutputRefreshRate(3000.0);
        auto& settings = rig.plugin->GetInternals()->GetMIDIController().GetInputCCSettings();
        for (int i = 1; i <= 2; ++i)
        {
            Audio::Plugin::IMIDICCSetting* setting = settings.GetAt(i);
            setting->SetChannel(0);
            setting->SetNumber(7);
            setting->SetMin(0.0);
            setting->SetMax(1.0);
            setting->SetMIDIEnabled(true);
        }
        rig.processor.Initialize(Rate, MakeSetup(16));
    }

    Audio::Plugin::IPluginGUIConnections& GUI() { return rig.plugin->GetInternals()->GetGUIConnections(); }
    Params& GUIInputs() { return *GUI().GetInputParams(); }
    OutputParams& GUIOutputs() { return *GUI().GetOutputParams(); }

    // One block carrying controller 7 with `value`.
    void ControlChangeBlock(int value)
    {
        host.events = {Event(0xB0, 7, static_cast<unsigned char>(value), 0.0)};
        ProcessContext context = Block(&in, &out, 16);
        context.midiInput = &host;
        context.midiOutput = &midiOut;
        rig.processor.Process(context);
        midiOut.events.clear();
    }

    // Runs `work` on the audio thread and `other` on a second thread for the stress time,
    // while this (main) thread pumps the shadows' deliveries and sets parameters as a host
    // does when `hostWork` is given.
    void Race(const std::function<void(int)>& audioWork, const std::function<void(int)>& otherWork,
              const std::function<void(int)>& hostWork = {})
    {
        std::atomic<bool> stop{false};
        std::thread audio([&] {
            for (int i = 0; !stop.load(); ++i)
                audioWork(i);
        });
        std::thread other([&] {
            for (int i = 0; !stop.load(); ++i)
                otherWork(i);
        });
        const auto end = std::chrono::steady_clock::now() + StressTime();
        for (int i = 0; std::chrono::steady_clock::now() < end; ++i)
        {
            Velmo::Tests::PumpMessages();
            if (hostWork)
                hostWork(i);
            std::this_thread::yield();
        }
        stop = true;
        audio.join();
        other.join();
    }

    // True once every shadow holds its thread-safe parameter's value and gesture.
    bool ShadowsFollow()
    {
        Params& safe = GUIInputs();
        for (int i = 0; i < safe.GetCount(); ++i)
        {
            const auto* shadow = rig.processor.GetParams().GetAt(i);
            if (shadow->GetValue() != safe.GetAt(i)->GetValue() || shadow->IsCapturing() != safe.GetAt(i)->IsCapturing())
                return false;
        }
        return true;
    }

    CMovingOutputCore* core;
    CRig rig;
    Buffers in{2, 16, 1.0f};
    Buffers out{2, 16};
    CEventList host;
    CRecordingTarget midiOut;
};

// What an editor's timer proxy does with a parameter: attach, read, detach.
template <class P>
void AttachAndDetach(P& param, Core::ICommand& listener, double& sink)
{
    param.GetValueChangedEvent().AddListener(listener);
    param.GetCaptureBeginEvent().AddListener(listener);
    sink += param.GetValue();
    param.GetCaptureBeginEvent().RemoveListener(listener);
    param.GetValueChangedEvent().RemoveListener(listener);
}

// Control changes on the audio thread while the editor attaches and detaches listeners on the
// parameters it was given.
TEST(PluginObjectThreading, ControlChangesWhileTheEditorAttachesListeners)
{
    CThreadedRig rig;
    Velmo::Tests::CFunctionCommand listener;
    double sink = 0.0;
    rig.Race([&](int i) { rig.ControlChangeBlock(i % 128); },
             [&](int i) {
                 AttachAndDetach(*rig.GUIInputs().GetAt(1 + i % 2), listener, sink);
                 AttachAndDetach(*rig.GUIOutputs().GetAt(0), listener, sink);
             });
    rig.ControlChangeBlock(127);
    EXPECT_DOUBLE_EQ(rig.GUIInputs().GetAt(1)->GetValue(), 1.0);
    EXPECT_TRUE(Velmo::Tests::PumpUntil([&] { return rig.ShadowsFollow(); }));
    EXPECT_DOUBLE_EQ(rig.rig.processor.GetParams().GetAt(1)->GetValue(), 1.0);
    EXPECT_GT(listener.runs.load() + int(sink), -1);
}

// Control changes on the audio thread while the editor and the host set the same parameter.
TEST(PluginObjectThreading, ControlChangesWhileOtherThreadsSetTheSameParameter)
{
    CThreadedRig rig;
    rig.Race([&](int i) { rig.ControlChangeBlock(i % 128); },
             [&](int i) {
                 auto* param = rig.GUIInputs().GetAt(1);
                 param->BeginCapture();
                 param->SetValue((i % 100) * 0.01);
                 param->EndCapture();
             },
             [&](int i) { rig.rig.processor.SetParamValue(1, (i % 50) * 0.02); });
    // Quiet again: the host's value reaches the thread-safe parameter and the core.
    rig.rig.processor.SetParamValue(1, 0.25);
    EXPECT_DOUBLE_EQ(rig.GUIInputs().GetAt(1)->GetValue(), 0.25);
    EXPECT_TRUE(Velmo::Tests::PumpUntil([&] { return rig.ShadowsFollow(); }));
    EXPECT_DOUBLE_EQ(rig.rig.processor.GetParams().GetAt(1)->GetValue(), 0.25);
}

// An editor's store of a parameter on a thread of its own, held inside the store (its value
// listener waits) until Release: the parameter's lock stays taken meanwhile.
class CHeldStore
{
public:
    CHeldStore(InputParam* param, double value)
        : param(param), blocker([this] { Hold(); })
    {
        param->GetValueChangedEvent().AddListener(blocker);
        editor = std::thread([this, value] {
            holder = std::this_thread::get_id();
            this->param->SetValue(value);
        });
    }
    ~CHeldStore() { Release(); }
    // The store is inside its listener (false after 10 s).
    bool WaitHeld()
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return holding; });
    }
    bool Released()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return release;
    }
    // Lets the store end and waits for it.
    void Release()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            release = true;
        }
        changed.notify_all();
        if (editor.joinable())
            editor.join();
        param->GetValueChangedEvent().RemoveListener(blocker);
    }

private:
    void Hold()
    {
        if (std::this_thread::get_id() != holder.load())
            return;
        std::unique_lock<std::mutex> lock(mutex);
        holding = true;
        changed.notify_all();
        changed.wait_for(lock, std::chrono::seconds(10), [&] { return release; });
    }

    InputParam* const param;
    Velmo::Tests::CFunctionCommand blocker;
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool release = false;
    std::atomic<std::thread::id> holder{};
    std::thread editor;
};

// Output refreshes on the audio thread while the editor attaches and detaches listeners on
// the output parameters and the host reads their shadows.
TEST(PluginObjectThreading, OutputRefreshWhileTheEditorAttachesListeners)
{
    CThreadedRig rig;
    Velmo::Tests::CFunctionCommand listener;
    double editorSink = 0.0;
    double hostSink = 0.0;
    const int refreshesBefore = rig.core->updateOutputParamsCount;
    rig.Race([&](int) { rig.ControlChangeBlock(0); },
             [&](int) { AttachAndDetach(*rig.GUIOutputs().GetAt(0), listener, editorSink); },
             [&](int) { hostSink += rig.rig.processor.GetParams().GetAt(3)->GetValue(); });
    EXPECT_GT(rig.core->updateOutputParamsCount, refreshesBefore);
    EXPECT_TRUE(Velmo::Tests::PumpUntil([&] {
        return rig.rig.processor.GetParams().GetAt(3)->GetValue() == rig.GUIOutputs().GetAt(0)->GetValue();
    }));
}

// The audio thread never waits for a parameter that another thread is storing: the control
// change is taken by the first block after the store; the host's shadow follows on the main
// thread, gesture included.
TEST(PluginObjectThreading, AControlChangeForABusyParameterWaitsForALaterBlock)
{
    CThreadedRig rig;
    auto* busy = rig.GUIInputs().GetAt(2);
    auto* moved = rig.GUIInputs().GetAt(1);
    // The editor stores parameter 2; its listener keeps the store (and the lock) running.
    CHeldStore store(busy, 0.1);
    ASSERT_TRUE(store.WaitHeld());
    const double before = moved->GetValue();
    rig.ControlChangeBlock(127);
    const bool releasedBefore = store.Released();
    const double during = moved->GetValue();
    store.Release();
    EXPECT_FALSE(releasedBefore);
    EXPECT_EQ(during, before);

    rig.ControlChangeBlock(127);
    EXPECT_DOUBLE_EQ(moved->GetValue(), 1.0);
    EXPECT_TRUE(moved->IsCapturing());
    auto* shadow = rig.rig.processor.GetParams().GetAt(1);
    EXPECT_TRUE(Velmo::Tests::PumpUntil([&] { return shadow->GetValue() == 1.0; }));
    EXPECT_TRUE(shadow->IsCapturing());
    // The busy parameter follows the same controller: it takes the value after the store.
    EXPECT_DOUBLE_EQ(busy->GetValue(), 1.0);
    EXPECT_TRUE(Velmo::Tests::PumpUntil([&] { return rig.ShadowsFollow(); }));
}

// A parameter set off the main thread (a mixer's macro on its audio thread) goes to the
// thread-safe parameter, never to the host's shadow, which follows on the main thread; the
// caller never waits for a store in progress: its value is kept and applied once the store
// ends.
TEST(PluginObjectThreading, AParameterSetOffTheMainThreadNeverWaitsAndItsShadowFollows)
{
    CThreadedRig rig;
    IAudioProcessor& processor = rig.rig.processor;
    auto* safe = rig.GUIInputs().GetAt(1);
    auto* shadow = processor.GetParams().GetAt(1);
    std::thread([&] { processor.SetParamValue(1, 0.3); }).join();
    EXPECT_DOUBLE_EQ(safe->GetValue(), 0.3);
    EXPECT_NE(shadow->GetValue(), 0.3); // delivered only when the main thread pumps
    EXPECT_TRUE(Velmo::Tests::PumpUntil([&] { return shadow->GetValue() == 0.3; }));

    // The editor's store of the same parameter holds the lock (its listener waits).
    CHeldStore store(safe, 0.1);
    ASSERT_TRUE(store.WaitHeld());
    std::atomic<bool> returned{false};
    std::thread macro([&] {
        processor.SetParamValue(1, 0.6);
        returned = true;
    });
    const bool returnedWhileHeld = Velmo::Tests::WaitUntil([&] { return returned.load(); });
    const double during = safe->GetValue();
    store.Release();
    macro.join();
    EXPECT_TRUE(returnedWhileHeld);
    EXPECT_DOUBLE_EQ(during, 0.1);

    // Kept, not lost: the next block or the plug-in thread's check applies it after the store.
    rig.rig.processor.Process(Block(&rig.in, &rig.out, 16));
    EXPECT_TRUE(Velmo::Tests::WaitUntil([&] { return safe->GetValue() == 0.6; }));
    EXPECT_TRUE(Velmo::Tests::PumpUntil([&] { return shadow->GetValue() == 0.6; }));
}

} // namespace
} // namespace PluginObjectTest
