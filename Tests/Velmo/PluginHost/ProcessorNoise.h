#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Velmo/Audio/DSP/AudioStreams.h"
#include "Velmo/Audio/DSP/TransportInfo.h"
#include "Velmo/Audio/MIDI/BufferMIDITarget.h"
#include "Velmo/Audio/Plugin/AudioProcessor.h"

namespace Velmo::Tests
{

// One block of `samples` through `processor`, with every event of `midiIn`, and MIDI output
// and transport when given.
inline void ProcessBlock(Audio::Plugin::IAudioProcessor& processor, Audio::DSP::CAudioStreams* inputs,
                         Audio::DSP::CAudioStreams* outputs, int samples,
                         Audio::MIDI::CBufferMIDITarget* midiIn = nullptr,
                         Audio::MIDI::IMIDITarget* midiOut = nullptr,
                         const Audio::DSP::ITransportInfo* transport = nullptr)
{
    Audio::Plugin::ProcessContext context;
    context.inputs = inputs;
    context.outputs = outputs;
    context.samplesCount = samples;
    if (midiIn)
    {
        midiIn->SeekTo(-1.0);
        context.midiInput = &midiIn->GetEvents();
    }
    context.midiOutput = midiOut;
    context.transport = transport;
    processor.Process(context);
}

// Two input and two output channels of one block of samples (silence until written), and
// the call that runs them through a processor.
struct SStereoBlock
{
    explicit SStereoBlock(int size) : size(size), inputs(2, Views(in), true), outputs(2, Views(out), true) {}

    void Process(Audio::Plugin::IAudioProcessor& processor) { ProcessBlock(processor, &inputs, &outputs, size); }

    const int size;
    std::vector<std::vector<float>> in = std::vector<std::vector<float>>(2, std::vector<float>(size_t(size)));
    std::vector<std::vector<float>> out = std::vector<std::vector<float>>(2, std::vector<float>(size_t(size)));
    Audio::DSP::CAudioStreams inputs, outputs;

private:
    Audio::DSP::CAudioStream* Views(std::vector<std::vector<float>>& channels) const
    {
        auto* views = new Audio::DSP::CAudioStream[2];
        for (std::size_t c = 0; c < 2; ++c)
            views[c] = Audio::DSP::CAudioStream(channels[c].data(), size, 0, 1, false);
        return views;
    }
};

// Forty blocks of noise through a hosted plug-in's processor, stereo at 48 kHz; every output
// sample must be finite (the first that is not fails the test and ends the run, the
// processor left running).
inline void ProcessNoise(Audio::Plugin::IAudioProcessor& processor, const std::string& name)
{
    constexpr int Block = 256;
    Audio::Plugin::ProcessingSetup setup;
    setup.maxBlockSize = Block;
    processor.Initialize(48000.0, setup);
    SStereoBlock block(Block);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (int index = 0; index < 40; ++index)
    {
        for (auto& channel : block.in)
            for (float& sample : channel)
                sample = noise(random);
        block.Process(processor);
        for (const auto& channel : block.out)
            for (float sample : channel)
                ASSERT_TRUE(std::isfinite(sample)) << name << " block " << index;
    }
    processor.StopProcessing();
}

} // namespace Velmo::Tests
