// The algorithm object over a fake core: the channel counts it hands the core follow every
// preparation, also one made from the host thread between two blocks.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Common/VelmoExt/AAXPlugin/AAXPluginAlgo.h"
#include "Support/FakeDSPCore.h"
#include "Support/TestStaticSettings.h"
#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"

namespace
{
using namespace VelmoExt::AAXPlugin;
using Velmo::Audio::Plugin::CAudioPluginConfiguration;
using Velmo::Audio::Plugin::CAudioPluginInternalsBase;

TEST(AAXPluginAlgo, ChannelCountsFollowAConfigurationChosenBetweenBlocks)
{
    Velmo::Tests::CTestStaticSettings settings;
    Velmo::Tests::FakeDSPCoreOptions options;
    options.alternativeConfigurations = {{1, 1}, {2, 1}};
    CAudioPluginConfiguration configuration;
    configuration.hasAudioIOConfig = true;
    auto* core = new Velmo::Tests::CFakeDSPCore(options);
    core->gain = 2.0f;
    configuration.dspCore = core;
    CAudioPluginInternalsBase internals(configuration, &settings, "AAX");
    CAAXPluginParamsAdapter inputs;
    CAAXPluginConstParamsAdapter outputs;
    CAAXPluginAlgo algo(internals, inputs, outputs);
    algo.SetHostChannels(2, 2);
    algo.Initialise(48000.0, nullptr, nullptr);

    constexpr int N = 64;
    std::vector<float> left(N, 0.25f), right(N, 0.5f), outLeft(N), outRight(N);
    const float* in[] = {left.data(), right.data()};
    float* out[] = {outLeft.data(), outRight.data()};
    int32_t count = N;
    void* fields[AAX_FieldCount] = {};
    fields[AAX_FieldAudioIn] = in;
    fields[AAX_FieldAudioOut] = out;
    fields[AAX_FieldBufferLength] = &count;

    // Each selection is made between blocks, as a host's user would: the block after it runs
    // the core with that many channels (the fake core scales channel c of both sides).
    const struct
    {
        int selection;
        float left, right;
    } steps[] = {{-1, 0.5f, 1.0f}, {1, 0.5f, 0.0f}, {2, 0.5f, 0.0f}, {0, 0.5f, 1.0f}, {1, 0.5f, 0.0f}, {-1, 0.5f, 1.0f}};
    for (const auto& step : steps)
    {
        internals.GetSelectedIOConfigValue().SetValue(step.selection);
        for (int block = 0; block < 2; ++block)
        {
            std::fill(outLeft.begin(), outLeft.end(), 9.0f);
            std::fill(outRight.begin(), outRight.end(), 9.0f);
            algo.ProcessBlock(fields);
            EXPECT_EQ(outLeft[N - 1], step.left) << "selection " << step.selection << " block " << block;
            EXPECT_EQ(outRight[N - 1], step.right) << "selection " << step.selection << " block " << block;
        }
    }
}

} // namespace
