// A plug-in sending MIDI from its own thread while the audio thread runs blocks: every
// event reaches a block's MIDI output exactly once, whether it was sent during a block or
// between two. Run it under the tsan preset.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Velmo/Audio/DSP/AudioStreams.h"
#include "Velmo/Audio/MIDI/BufferMIDITarget.h"
#include "Velmo/Audio/PluginHost/VST2/VSTAudioProcessor.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginAdapter.h"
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

} // namespace
} // namespace Velmo::Tests
