#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "InternalsTestSupport.h"
#include "Platform/Win32/Win32.h"
#include "Support/FunctionCommand.h"
#include "Support/TemporaryFolder.h"
#include "Velmo/Audio/MIDI/MIDIEvent.h"
#include "Velmo/Audio/Plugin/PluginObjectsCollections.h"
#include "Velmo/GUI/MainThreadInvoker.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/GUI/Win32TestHelpers.h"

namespace
{

using namespace InternalsTest;
using Velmo::Audio::MIDI::CMIDIEvent;
using Velmo::Tests::CFunctionCommand;
using Velmo::Tests::PumpUntil;
using Velmo::Tests::WaitUntil;

// Opens the state shared between the audio thread and the other threads.
class CSharedStateInternals : public CTestInternals
{
public:
    using CTestInternals::CTestInternals;
    using CAudioPluginInternalsBase::programChangePending;
};

std::unique_ptr<CSharedStateInternals> MakeSharedStateInternals(Velmo::Tests::CTestStaticSettings& settings)
{
    CAudioPluginConfiguration configuration;
    FakeDSPCoreOptions options;
    options.inputParams = 2;
    configuration.dspCore = new CCountedCore(options, nullptr);
    configuration.hasCpuMeter = true;
    // Requests stay queued for the constructing thread, which these tests do not pump.
    configuration.midiPresetRequestsOnMainThread = true;
    return std::make_unique<CSharedStateInternals>(configuration, &settings, "SelfBuiltin");
}

CMIDIEvent ProgramChange(int channel, int program)
{
    CMIDIEvent event;
    event.SetSize(2);
    event.bytes[0] = static_cast<unsigned char>(0xC0 | (channel - 1));
    event.bytes[1] = static_cast<unsigned char>(program);
    return event;
}

// The program change channel set on another thread reaches the audio thread's MIDI rules.
TEST(PluginInternalsThreading, ProgramChangeChannelSetElsewhereReachesTheAudioThread)
{
    Velmo::Tests::CTestStaticSettings settings;
    auto internals = MakeSharedStateInternals(settings);
    internals->Connect(nullptr, nullptr, nullptr, nullptr);

    for (int channel : {5, -1, 2})
    {
        std::thread setter([&] { internals->GetProgramChangeChannelValue().SetValue(channel); });
        setter.join();
        internals->programChangePending = 0;
        internals->BeginBlock();
        internals->ProcessMIDIInputEvent(ProgramChange(5, 3));
        internals->EndBlock(0);
        EXPECT_EQ(internals->programChangePending.load(), channel == 5 ? 1 : 0) << channel;
    }
    internals->Teardown();
}

// Blocks with MIDI run while other threads read the meters, the preset row and the processing
// flag and change the program channel (a race detector checks the shared state).
TEST(PluginInternalsThreading, AudioThreadAndReadersShareStateSafely)
{
    Velmo::Tests::CTestStaticSettings settings;
    auto internals = MakeSharedStateInternals(settings);
    internals->Connect(nullptr, nullptr, nullptr, nullptr);
    internals->SetConnected(true);
    internals->PrepareProcessing(48000.0, BlockSetup(64));

    constexpr int kBlocks = 400;
    std::atomic<bool> audioDone{false};
    std::atomic<bool> readerStarted{false};
    std::thread audio([&] {
        FilterTest::Buffers in(2, 64);
        FilterTest::Buffers out(2, 64);
        // The blocks start once the reader runs, so the two always meet.
        while (!readerStarted.load())
            std::this_thread::yield();
        for (int block = 0; block < kBlocks; ++block)
        {
            internals->BeginBlock();
            internals->ProcessMIDIInputEvent(ProgramChange(1 + block % 2, block % 8));
            CMIDIEvent event;
            internals->MakeProgramMIDIEvent(2, event, 0);
            internals->EndBlock(0);
            RunBlock(*internals, in, out, 64);
        }
        audioDone = true;
    });

    double sum = 0.0;
    int reads = 0;
    readerStarted = true;
    while (!audioDone.load() || reads == 0)
    {
        internals->GetProgramChangeChannelValue().SetValue(reads % 3 == 0 ? -1 : 1 + reads % 2);
        sum += internals->GetLoad() + internals->GetMaxLoad();
        sum += internals->GetCurrentPresetIndex();
        sum += internals->GetProcessingLock().value ? 1.0 : 0.0;
        ++reads;
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_GT(reads, 0);
    EXPECT_TRUE(std::isfinite(sum));
    EXPECT_GE(internals->GetLoad(), 0.0);
    EXPECT_GE(internals->GetMaxLoad(), 0.0);
    internals->Teardown();
}

// When the host stops calling blocks the watchdog services the instance on the plug-in
// thread, while the host thread keeps reading values and loading states.
TEST(PluginInternalsThreading, WatchdogIdleWorkRunsBesideTheHostThread)
{
    Velmo::Tests::CTestStaticSettings settings;
    FakeDSPCoreOptions options;
    options.inputParams = 2;
    options.outputParams = 1;
    options.inputString = true;
    CAudioPluginConfiguration configuration;
    configuration.hasCpuMeter = true;
    auto internals = MakeInternals(settings, options, "SelfBuiltin", configuration);
    CFunctionCommand host;
    internals->Connect(nullptr, nullptr, nullptr, &host);
    internals->PrepareProcessing(48000.0, BlockSetup(64));
    FilterTest::Buffers in(2, 64);
    FilterTest::Buffers out(2, 64);
    RunBlock(*internals, in, out, 64);
    const int afterBlocks = host.runs.load();

    double sum = 0.0;
    const bool serviced = WaitUntil([&] {
        Velmo::Serialization::CMemDataObject nothing;
        internals->DeSerialize(nothing);
        sum += internals->GetLatencyValue().GetValue() + internals->GetLoad();
        internals->GetInputStrings()[0].SetValue("x");
        // Leaves the watchdog ticks outside the state reads, during which it stands aside.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return host.runs.load() >= afterBlocks + 3;
    });
    EXPECT_TRUE(serviced);
    EXPECT_TRUE(std::isfinite(sum));
    internals->Teardown();
}

// A latency change seen by a block is announced off the audio thread (its change event takes a
// lock); a preparation supersedes a change not announced yet.
class CLatencyCore : public CFakeDSPCore
{
public:
    CLatencyCore() : CFakeDSPCore(FakeDSPCoreOptions{}) {}
    void SetLatency(int value) { latency = value; }
};

TEST(PluginInternalsThreading, LatencyChangesAreAnnouncedOffTheAudioThread)
{
    Velmo::Tests::CTestStaticSettings settings;
    CAudioPluginConfiguration configuration;
    auto* core = new CLatencyCore();
    configuration.dspCore = core;
    auto internals = std::make_unique<CTestInternals>(configuration, &settings, "SelfBuiltin");
    internals->Connect(nullptr, nullptr, nullptr, nullptr);
    internals->PrepareProcessing(48000.0, BlockSetup(64));
    std::mutex announcedLock;
    std::vector<std::pair<int, std::thread::id>> announced;
    CFunctionCommand listener([&] {
        std::lock_guard guard(announcedLock);
        announced.emplace_back(internals->GetLatencyValue().GetValue(), std::this_thread::get_id());
    });
    internals->GetLatencyValue().GetValueChangedEvent().AddListener(listener);
    auto announcements = [&] {
        std::lock_guard guard(announcedLock);
        return announced;
    };

    FilterTest::Buffers in(2, 64);
    FilterTest::Buffers out(2, 64);
    core->SetLatency(7);
    std::thread::id audioThread;
    std::thread audio([&] {
        audioThread = std::this_thread::get_id();
        RunBlock(*internals, in, out, 64);
    });
    audio.join();
    ASSERT_TRUE(WaitUntil([&] { return !announcements().empty(); }));
    EXPECT_EQ(announcements()[0].first, 7);
    EXPECT_NE(announcements()[0].second, audioThread);

    core->SetLatency(9);
    RunBlock(*internals, in, out, 64);
    core->SetLatency(3);
    internals->PrepareProcessing(48000.0, BlockSetup(64));
    // A few watchdog ticks: the block's 9 must not come after the preparation's 3.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(internals->GetLatencyValue().GetValue(), 3);
    EXPECT_EQ(announcements().back().first, 3);
    internals->GetLatencyValue().GetValueChangedEvent().RemoveListener(listener);
    internals->Teardown();
}

// Stepping through the presets while another thread rescans the user presets.
TEST(PluginInternalsThreading, PresetStepsAndRescansDoNotRace)
{
    Velmo::Tests::CTemporaryFolder root;
    for (const char* name : {"A.preset", "B.preset", "Bank/C.preset"})
        root.WriteFile(std::string("documents/Presets/") + name, "<Preset version=\"4\"/>");
    Velmo::Tests::CTestStaticSettings settings(root.Path() + "/");
    auto internals = MakeInternals(settings);
    internals->RefreshUserPresets();
    ASSERT_EQ(internals->GetUserPresets().GetCount(), 3);

    std::atomic<bool> stop{false};
    std::thread rescans([&] {
        while (!stop.load())
            internals->RefreshUserPresets();
    });
    for (int step = 0; step < 200; ++step)
    {
        if (step % 2 == 0)
            internals->NextPreset();
        else
            internals->StepPreset(internals->GetCurrentPresetIndex(), -3);
    }
    stop = true;
    rescans.join();
    const int row = internals->GetCurrentPresetIndex();
    EXPECT_GE(row, -1);
    EXPECT_LT(row, 3);
    internals->Teardown();
}

// The invoker works on the constructing thread from construction on, before any GUI.
TEST(PluginInternalsThreading, MainThreadInvokerIsBoundToTheConstructingThread)
{
    Velmo::Tests::CTestStaticSettings settings;
    auto internals = MakeInternals(settings);
    Velmo::GUI::CMainThreadInvoker* invoker = internals->GetMainThreadInvoker();
    ASSERT_NE(invoker, nullptr);
    EXPECT_TRUE(invoker->HasWindow());
    EXPECT_TRUE(invoker->IsInvokerThread());

    const Velmo::Win32::DWORD constructing = Velmo::Win32::GetCurrentThreadId();
    std::atomic<Velmo::Win32::DWORD> ranOn{0};
    CFunctionCommand command([&] { ranOn = Velmo::Win32::GetCurrentThreadId(); });
    std::atomic<bool> posted{false};
    std::thread other([&] { posted = invoker->InvokeAsync(&command, 0); });
    other.join();
    ASSERT_TRUE(posted.load());
    EXPECT_TRUE(PumpUntil([&] { return command.runs.load() == 1; }));
    EXPECT_EQ(ranOn.load(), constructing);
    internals->Teardown();
}

// The first GUI idle call moves the invoker to the GUI thread; later work runs there.
TEST(PluginInternalsThreading, GUIIdleMovesTheInvokerToTheGUIThread)
{
    Velmo::Tests::CTestStaticSettings settings;
    auto internals = MakeInternals(settings);
    Velmo::GUI::CMainThreadInvoker* invoker = internals->GetMainThreadInvoker();
    ASSERT_NE(invoker, nullptr);

    std::atomic<Velmo::Win32::DWORD> guiThread{0};
    std::atomic<bool> idled{false};
    std::atomic<bool> stop{false};
    std::thread gui([&] {
        guiThread = Velmo::Win32::GetCurrentThreadId();
        internals->GetGUIIdleCommand().Execute();
        internals->GetGUIIdleCommand().Execute(); // later idle calls keep the binding
        idled = true;
        PumpUntil([&] { return stop.load(); });
    });
    ASSERT_TRUE(WaitUntil([&] { return idled.load(); }));
    EXPECT_FALSE(invoker->IsInvokerThread());

    std::atomic<Velmo::Win32::DWORD> ranOn{0};
    CFunctionCommand command([&] { ranOn = Velmo::Win32::GetCurrentThreadId(); });
    EXPECT_TRUE(invoker->InvokeAndWait(&command, 0));
    EXPECT_EQ(ranOn.load(), guiThread.load());

    internals->Teardown();
    stop = true;
    gui.join();
}

// The global output refresh rate, changed on another thread while blocks run, reaches the
// output clock through the holder of the processing lock; with no block running, at once.
TEST(PluginInternalsThreading, RefreshRateChangedDuringBlocksReachesTheOutputClock)
{
    Velmo::Tests::CTestStaticSettings settings;
    auto internals = MakeInternals(settings);
    internals->Connect(nullptr, nullptr, nullptr, nullptr);
    internals->PrepareProcessing(48000.0, BlockSetup(64));
    auto& defaults = *settings.GetDefaultSettings();

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        FilterTest::Buffers in(2, 64);
        FilterTest::Buffers out(2, 64);
        while (!stop.load() || blocks.load() < 50)
        {
            RunBlock(*internals, in, out, 64);
            ++blocks;
        }
    });
    for (double rate : {25.0, 10.0, 40.0})
    {
        defaults.SetOutputRefreshRate(rate);
        std::this_thread::yield();
    }
    const int before = blocks.load();
    ASSERT_TRUE(WaitUntil([&] { return blocks.load() > before + 1; }));
    stop = true;
    audio.join();
    EXPECT_EQ(internals->GetOwnOutputDataSync().GetRefreshRate(), 40.0);

    defaults.SetOutputRefreshRate(20.0);
    EXPECT_EQ(internals->GetOwnOutputDataSync().GetRefreshRate(), 20.0);
    internals->Teardown();
}

// An input object and the I/O selection changed on two threads at once both report the change
// of the plug-in state.
TEST(PluginInternalsThreading, StateChangesReportedFromTwoThreads)
{
    Velmo::Tests::CTestStaticSettings settings;
    FakeDSPCoreOptions options;
    options.inputString = true;
    auto internals = MakeInternals(settings, options);
    CFunctionCommand changes;
    internals->GetStateChangedEvent().AddListener(changes);

    constexpr int kSets = 200;
    std::thread strings([&] {
        for (int i = 0; i < kSets; ++i)
            internals->GetInputStrings()[0].SetValue(i % 2 == 0 ? "a" : "b");
    });
    std::thread selection([&] {
        for (int i = 0; i < kSets; ++i)
            internals->GetSelectedIOConfigValue().SetValue(i % 2 == 0 ? 0 : -1);
    });
    strings.join();
    selection.join();
    EXPECT_EQ(changes.runs.load(), 2 * kSets);
    internals->GetStateChangedEvent().RemoveListener(changes);
    internals->Teardown();
}

// The teardown deletes the main-thread invoker while the GUI thread keeps running its idle
// command on the same instance.
TEST(PluginInternalsThreading, TeardownWhileTheGUIIdles)
{
    Velmo::Tests::CTestStaticSettings settings;
    FakeDSPCoreOptions options;
    options.inputCustomProperty = true;
    CAudioPluginConfiguration configuration;
    configuration.objectsWorkOnMainThread = true;
    configuration.midiPresetRequestsOnMainThread = true;
    auto internals = MakeInternals(settings, options, "AAX", configuration);

    std::atomic<int> idles{0};
    std::atomic<bool> stop{false};
    std::thread gui([&] {
        while (!stop.load())
        {
            internals->GetGUIIdleCommand().Execute();
            ++idles;
        }
    });
    ASSERT_TRUE(WaitUntil([&] { return idles.load() > 0; }));
    internals->Teardown();
    const int afterTeardown = idles.load();
    EXPECT_TRUE(WaitUntil([&] { return idles.load() > afterTeardown + 1; }));
    stop = true;
    gui.join();
    EXPECT_EQ(internals->GetMainThreadInvoker(), nullptr);
    EXPECT_TRUE(internals->configurationBlock.objectsWorkOnMainThread);
}

} // namespace

namespace InternalsTest
{
namespace
{
// Blocks without a store skip the input objects; a string stored on another thread while the
// audio thread runs blocks still reaches the core, the last value included.
TEST(PluginInternalsThreading, InputObjectsStoredDuringBlocksReachTheCore)
{
    Velmo::Tests::CTestStaticSettings settings;
    FakeDSPCoreOptions options;
    options.inputString = true;
    auto internals = MakeInternals(settings, options);
    internals->PrepareProcessing(48000.0, BlockSetup(64));
    auto lastString = [&](const Velmo::Audio::DSP::IConstFilterPropertiesVariations* changes) -> std::string {
        if (!changes)
            return {};
        auto* item = changes->GetEndProperties()->GetStringValues().GetValue(0);
        return item ? item->GetValue() : "";
    };
    auto block = [&] {
        internals->BeginBlock();
        const auto* changes = internals->CollectInputChanges(64);
        std::string text = lastString(changes);
        internals->CommitInputChanges();
        internals->EndBlock(64);
        return text;
    };
    block();
    internals->BeginBlock();
    EXPECT_EQ(internals->CollectInputChanges(64), nullptr);
    internals->CommitInputChanges();
    internals->EndBlock(64);

    internals->GetInputStrings()[0].SetValue("between");
    EXPECT_EQ(block(), "between");

    constexpr int kStores = 300;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < kStores; ++i)
            internals->GetInputStrings()[0].SetValue(i % 2 == 0 ? "a" : "b");
        internals->GetInputStrings()[0].SetValue("last");
        done = true;
    });
    std::string seen;
    for (int i = 0; i < 1000000 && (seen != "last" || !done.load()); ++i)
        if (std::string text = block(); !text.empty())
            seen = text;
    writer.join();
    EXPECT_EQ(seen, "last");
    internals->Teardown();
}
} // namespace
} // namespace InternalsTest
