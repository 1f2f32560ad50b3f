// A plug-in sending MIDI from its own thread while the audio thread runs blocks: every
// event reaches a block's MIDI output exactly once, whether it was sent during a block or
// between two. A plug-in moving a parameter from its own thread while listeners come and go,
// a plug-in announcing channel changes while blocks run, a plug-in bypassed from the
// configuring thread while others read the state and listen, and a plug-in calling the host
// from inside processReplacing. Run it under the tsan preset.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Velmo/Audio/DSP/AudioStreams.h"
#include "Velmo/Audio/MIDI/BufferMIDITarget.h"
#include "Velmo/Audio/PluginHost/VST2/VSTAudioProcessor.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginAdapter.h"
#include "Support/FunctionCommand.h"
#include "VST2TestModules.h"

namespace Velmo::Tests
{
namespace
{

TEST(VST2Threads, PluginMIDIFromAnotherThreadReachesTheBlocksOnce)
{
    CVST2TestModule module("VST2TestParams");
    module.Quiet(true);
    auto adapter = Audio::VSTHost::LoadVSTPlugin(module.path.c_str(), 0);
    ASSERT_NE(adapter, nullptr);
    auto& processor = adapter->GetVSTProcessor();
    Audio::Plugin::ProcessingSetup setup;
    setup.maxBlockSize = 32;
    processor.Initialize(44100.0, setup);

    constexpr int Notes = 3000;
    std::atomic<bool> started{false};
    std::atomic<int> refused{0};
    std::thread sender(
        [&]
        {
            while (!started.load())
                std::this_thread::yield();
            for (int i = 0; i < Notes; ++i)
                if (module.SendNote(i % 128, 0) != 1)
                    ++refused;
        });

    std::vector<float> samples(2 * 32, 0.f);
    auto* views = new Audio::DSP::CAudioStream[2];
    views[0] = Audio::DSP::CAudioStream(samples.data(), 32, 0, 1, false);
    views[1] = Audio::DSP::CAudioStream(samples.data() + 32, 32, 0, 1, false);
    Audio::DSP::CAudioStreams streams(2, views, true);
    Audio::MIDI::CBufferMIDITarget output(Notes + 16);
    Audio::Plugin::ProcessContext context;
    context.inputs = &streams;
    context.outputs = &streams;
    context.samplesCount = 32;
    context.midiOutput = &output;

    started = true;
    int received = 0;
    for (int block = 0; block < 200000 && received + refused.load() < Notes; ++block)
    {
        processor.Process(context);
        output.SeekTo(-1.0);
        received += output.GetEvents().GetCount();
        output.Clear();
    }
    sender.join();
    processor.Process(context);
    output.SeekTo(-1.0);
    received += output.GetEvents().GetCount();
    EXPECT_EQ(refused.load(), 0);
    EXPECT_EQ(received, Notes);
    module.Quiet(false);
}

// Gestures and automation from the plug-in's thread meet listeners added and removed on the
// host's: every event of the last gesture reaches the listeners that stayed.
TEST(VST2Threads, PluginGesturesFromItsThreadMeetListenerChanges)
{
    CVST2TestModule module("VST2TestParams");
    auto adapter = Audio::VSTHost::LoadVSTPlugin(module.path.c_str(), 0);
    ASSERT_NE(adapter, nullptr);
    Audio::VSTHost::CVSTHostParamAdapter& param = *adapter->GetVSTProcessor().GetParamsAdapter().Find(1);
    std::atomic<bool> done{false};
    std::thread plugin(
        [&]
        {
            for (int i = 0; i < 3000; ++i)
                module.EditParam(1, float(i % 100) * 0.01f);
            done = true;
        });
    std::atomic<int> runs{0};
    for (int k = 0; k < 100000 && !done.load(); ++k)
    {
        CFunctionCommand begin([&] { ++runs; }), changed([&] { ++runs; }), end([&] { ++runs; });
        param.GetCaptureBeginEvent().AddListener(begin);
        param.GetValueChangedEvent().AddListener(changed);
        param.GetCaptureEndEvent().AddListener(end);
        param.GetCaptureBeginEvent().RemoveListener(begin);
        param.GetValueChangedEvent().RemoveListener(changed);
        param.GetCaptureEndEvent().RemoveListener(end);
    }
    plugin.join();

    runs = 0;
    CFunctionCommand begin([&] { ++runs; }), changed([&] { ++runs; }), end([&] { ++runs; });
    param.GetCaptureBeginEvent().AddListener(begin);
    param.GetValueChangedEvent().AddListener(changed);
    param.GetCaptureEndEvent().AddListener(end);
    std::thread last([&] { module.EditParam(1, 0.5f); });
    last.join();
    EXPECT_EQ(runs.load(), 3);
    EXPECT_FALSE(param.IsCapturing());
    param.GetCaptureBeginEvent().RemoveListener(begin);
    param.GetValueChangedEvent().RemoveListener(changed);
    param.GetCaptureEndEvent().RemoveListener(end);
}

// The mixer's idle thread bypasses and restores a slot's plug-in while blocks run, the GUI
// thread reads the state and its listeners come and go: every change is announced once to a
// listener that stays, and the last state is the one read.
TEST(VST2Threads, BypassFromTheConfiguringThreadMeetsReadersAndListeners)
{
    CVST2TestModule module("VST2TestParams");
    auto adapter = Audio::VSTHost::LoadVSTPlugin(module.path.c_str(), 0);
    ASSERT_NE(adapter, nullptr);
    auto& processor = adapter->GetVSTProcessor();
    Audio::Plugin::ProcessingSetup setup;
    setup.maxBlockSize = 32;
    processor.Initialize(44100.0, setup);
    std::atomic<int> announced{0};
    CFunctionCommand staying([&] { ++announced; });
    processor.GetBypassChangedEvent().AddListener(staying);

    constexpr int Toggles = 20000;
    std::atomic<bool> started{false}, done{false};
    std::thread configuring(
        [&]
        {
            while (!started.load())
                std::this_thread::yield();
            for (int i = 0; i < Toggles; ++i)
            {
                processor.SetBypass(i % 2 == 0);
                if (i % 16 == 0)
                    std::this_thread::yield();
            }
            done = true;
        });
    std::vector<float> samples(2 * 32, 0.f);
    auto* views = new Audio::DSP::CAudioStream[2];
    views[0] = Audio::DSP::CAudioStream(samples.data(), 32, 0, 1, false);
    views[1] = Audio::DSP::CAudioStream(samples.data() + 32, 32, 0, 1, false);
    Audio::DSP::CAudioStreams streams(2, views, true);
    Audio::Plugin::ProcessContext context;
    context.inputs = &streams;
    context.outputs = &streams;
    context.samplesCount = 32;
    std::thread audio(
        [&]
        {
            while (!done.load())
                processor.Process(context);
        });
    int bypassedReads = 0;
    started = true;
    for (int k = 0; k < 1000000 && !done.load(); ++k)
    {
        CFunctionCommand passing;
        processor.GetBypassChangedEvent().AddListener(passing);
        bypassedReads += processor.IsBypassed() ? 1 : 0;
        processor.GetBypassChangedEvent().RemoveListener(passing);
    }
    configuring.join();
    audio.join();
    EXPECT_EQ(announced.load(), Toggles);
    EXPECT_FALSE(processor.IsBypassed());
    processor.GetBypassChangedEvent().RemoveListener(staying);
    std::printf("note: %d of the GUI thread's reads found the plug-in bypassed\n", bypassedReads);
}

// The plug-in announces (unchanged) channel counts from its thread while blocks run: each
// block is either processed or silent, never torn.
TEST(VST2Threads, ChannelAnnouncementsMeetRunningBlocks)
{
    CVST2TestModule module("VST2TestParams");
    module.Quiet(true);
    auto adapter = Audio::VSTHost::LoadVSTPlugin(module.path.c_str(), 0);
    ASSERT_NE(adapter, nullptr);
    auto& processor = adapter->GetVSTProcessor();
    Audio::Plugin::ProcessingSetup setup;
    setup.maxBlockSize = 32;
    processor.Initialize(44100.0, setup);
    processor.SetParamValue(0, 0.5); // unity gain

    std::atomic<bool> done{false};
    std::thread plugin(
        [&]
        {
            for (int i = 0; i < 2000; ++i)
                module.SetChannels(2, 2, true);
            done = true;
        });
    std::vector<float> in(2 * 64, 1.f), out(2 * 64, 0.f);
    auto* inViews = new Audio::DSP::CAudioStream[2];
    auto* outViews = new Audio::DSP::CAudioStream[2];
    for (int c = 0; c < 2; ++c)
    {
        inViews[c] = Audio::DSP::CAudioStream(in.data() + 64 * c, 64, 0, 1, false);
        outViews[c] = Audio::DSP::CAudioStream(out.data() + 64 * c, 64, 0, 1, false);
    }
    Audio::DSP::CAudioStreams inputs(2, inViews, true), outputs(2, outViews, true);
    Audio::Plugin::ProcessContext context;
    context.inputs = &inputs;
    context.outputs = &outputs;
    context.samplesCount = 64;
    for (int block = 0; block < 200000 && !done.load(); ++block)
    {
        processor.Process(context);
        const float first = out[0];
        ASSERT_TRUE(first == 0.f || first == 1.f) << first;
        for (size_t k = 0; k < out.size(); ++k)
            ASSERT_EQ(out[k], first) << k;
    }
    plugin.join();
    module.Quiet(false);
}

// Blocks through the test effect while it calls every host opcode from processReplacing.
bool RunBlocksCallingTheHost()
{
    CVST2TestModule module("VST2TestParams");
    module.Quiet(true);
    auto adapter = Audio::VSTHost::LoadVSTPlugin(module.path.c_str(), 0);
    auto& processor = adapter->GetVSTProcessor();
    Audio::Plugin::ProcessingSetup setup;
    setup.maxBlockSize = 32;
    processor.Initialize(44100.0, setup);
    processor.SetParamValue(0, 0.25); // gain 0.5
    auto setCalls = module.Symbol<void (*)(int)>("VST2TestSetCallHostInProcess");
    auto calls = module.Symbol<int (*)()>("VST2TestHostCallsInProcess");
    setCalls(1);

    std::vector<float> in(4 * 32, 1.f), out(4 * 32, 0.f);
    auto* inViews = new Audio::DSP::CAudioStream[4];
    auto* outViews = new Audio::DSP::CAudioStream[4];
    for (int c = 0; c < 4; ++c)
    {
        inViews[c] = Audio::DSP::CAudioStream(in.data() + 32 * c, 32, 0, 1, false);
        outViews[c] = Audio::DSP::CAudioStream(out.data() + 32 * c, 32, 0, 1, false);
    }
    Audio::DSP::CAudioStreams inputs(4, inViews, true), outputs(4, outViews, true);
    Audio::Plugin::ProcessContext context;
    context.inputs = &inputs;
    context.outputs = &outputs;
    context.samplesCount = 32;
    // The first block switches the plug-in to four channels and announces them from
    // inside processReplacing: it still processes two, the next one all four.
    module.Symbol<void (*)(int)>("VST2TestSetChannelsInProcess")(4);
    processor.Process(context);
    bool ok = calls() == 1 && out[0] == 0.5f && out[32 + 31] == 0.5f;
    processor.Process(context);
    ok = ok && calls() == 2 && out[0] == 0.5f && out[3 * 32 + 31] == 0.5f;
    setCalls(0);
    module.SetChannels(2, 2, true);
    return ok;
}

// Every host opcode called from inside processReplacing answers without waiting (the block
// holds the buffers lock; audioMasterIOChanged once waited for it on the same thread, for
// ever), and a channel change announced there is applied from the next block on. Run in a
// child under an alarm, so that a hang fails the test instead of stopping the suite.
TEST(VST2Threads, HostCallsFromInsideABlockNeverWait)
{
    EXPECT_EXIT(
        {
            alarm(30);
            std::_Exit(RunBlocksCallingTheHost() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Velmo::Tests
