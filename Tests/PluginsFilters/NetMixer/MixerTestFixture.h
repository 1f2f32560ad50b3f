#pragma once

// A mixer plug-in initialized on "Stereo Aux SC" (4 in, 4 out) at 48 kHz with 64-sample
// blocks, its parameters set through UpdateInputs as the plug-in model does, and blocks of
// constant input run through Process.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

#include "AudioBlock.h"
#include "PluginsFilters/NetMixer/NetMixerPlugin.h"
#include "Support/TemporaryHomeTest.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/FilterTestSupport.h"

namespace Velmo::Tests
{

// A playing host transport whose record state the test sets.
struct SRecordingTransport : FilterTest::CFakeTransport
{
    SRecordingTransport() { playing = true; }
};

class CMixerTest : public CTemporaryHomeTest
{
protected:
    static constexpr int Block = 64;

    void SetUp() override
    {
        CTemporaryHomeTest::SetUp();
        mixer = std::make_unique<PluginsFilters::CNetMixerPlugin>();
        Audio::DSP::CFilterInitConfig config;
        config.applyDefaults = true;
        config.maxBlockSize = Block;
        config.ioConfigurationIndex = 3;
        mixer->Init(48000.0, config);
        properties.SetToDefaults(*mixer);
        properties.ClearDirtyFlags();
    }
    void TearDown() override
    {
        mixer->Uninit();
        mixer.reset();
        properties.ReleaseObjects();
        CTemporaryHomeTest::TearDown();
    }

    void Set(std::initializer_list<std::pair<int, double>> values)
    {
        properties.ClearDirtyFlags();
        for (auto [position, value] : values)
        {
            properties.paramValues.SetValue(position, value);
            properties.dirtyFlags[Audio::DSP::FilterObjectParams][position].SetDirty();
        }
        mixer->UpdateInputs(properties);
    }

    // Holds input channel c at in[c] and returns a block's context over `input` and `out`.
    Audio::DSP::CFilterProcessContext HeldBlock(const std::array<float, 4>& in,
                                                const Audio::DSP::ITransportInfo* transport = nullptr)
    {
        for (int c = 0; c < 4; ++c)
        {
            std::fill(input.data[size_t(c)].begin(), input.data[size_t(c)].end(), in[size_t(c)]);
            input.views[c].SetSilent(false);
        }
        Audio::DSP::CFilterProcessContext context;
        context.inputs = &input.streams;
        context.outputs = &out.streams;
        context.samplesCount = Block;
        context.transport = transport;
        return context;
    }

    // Runs `blocks` blocks with input channel c held at in[c] through `filter` (null: the
    // mixer); the outputs of the last block stay in `out`.
    void Run(const std::array<float, 4>& in, int blocks = 4, const Audio::DSP::ITransportInfo* transport = nullptr,
             Audio::DSP::IFilter* filter = nullptr)
    {
        for (int b = 0; b < blocks; ++b)
            (filter ? *filter : *mixer).Process(HeldBlock(in, transport));
    }

    // The last sample of output channel c (0 when the stream is marked silent).
    float Out(int c) const
    {
        return out.views[c].IsSilent() ? 0.0f : out.data[size_t(c)][Block - 1];
    }

    std::unique_ptr<PluginsFilters::CNetMixerPlugin> mixer;
    Audio::DSP::CFilterProperties properties;
    Audio::IO::TCPIO::Testing::CAudioBlock input{4, Block};
    Audio::IO::TCPIO::Testing::CAudioBlock out{4, Block};
};

} // namespace Velmo::Tests
