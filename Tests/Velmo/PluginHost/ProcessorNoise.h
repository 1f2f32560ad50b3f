#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Velmo/Audio/DSP/AudioStreams.h"
#include "Velmo/Audio/Plugin/AudioProcessor.h"

namespace Velmo::Tests
{

// Forty blocks of noise through a hosted plug-in's processor, stereo at 48 kHz; every output
// sample must be finite (the first that is not fails the test and ends the run, the
// processor left running).
inline void ProcessNoise(Audio::Plugin::IAudioProcessor& processor, const std::string& name)
{
    constexpr int Block = 256;
    Audio::Plugin::ProcessingSetup setup;
    setup.maxBlockSize = Block;
    processor.Initialize(48000.0, setup);
    std::vector<std::vector<float>> in(2, std::vector<float>(Block)), out(2, std::vector<float>(Block));
    auto* inViews = new Audio::DSP::CAudioStream[2];
    auto* outViews = new Audio::DSP::CAudioStream[2];
    for (int c = 0; c < 2; ++c)
    {
        inViews[c] = Audio::DSP::CAudioStream(in[size_t(c)].data(), Block, 0, 1, false);
        outViews[c] = Audio::DSP::CAudioStream(out[size_t(c)].data(), Block, 0, 1, false);
    }
    Audio::DSP::CAudioStreams inputs(2, inViews, true), outputs(2, outViews, true);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (int block = 0; block < 40; ++block)
    {
        for (auto& channel : in)
            for (float& sample : channel)
                sample = noise(random);
        Audio::Plugin::ProcessContext context;
        context.inputs = &inputs;
        context.outputs = &outputs;
        context.samplesCount = Block;
        processor.Process(context);
        for (const auto& channel : out)
            for (float sample : channel)
                ASSERT_TRUE(std::isfinite(sample)) << name << " block " << block;
    }
    processor.StopProcessing();
}

} // namespace Velmo::Tests
