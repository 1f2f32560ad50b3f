// The algorithm object over a fake core: the channel counts it hands the core follow every
// preparation, also one made from the host thread between two blocks.

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <vector>

#include "Common/VelmoExt/AAXPlugin/AAXPluginAlgo.h"
#include "Support/FakeDSPCore.h"
#include "Support/TestStaticSettings.h"
#include "Velmo/Audio/DSP/FilterChain.h"
#include "Velmo/Audio/DSP/ProcessInfo.h"
#include "Velmo/Audio/Plugin/AudioPluginInternalsBase.h"

namespace
{
using namespace VelmoExt::AAXPlugin;
using Velmo::Audio::Plugin::CAudioPluginConfiguration;
using Velmo::Audio::Plugin::CAudioPluginInternalsBase;

// The host's buffers of one stereo block (left 0.25, right 0.5) and the callback fields
// pointing at them.
struct SStereoBlock
{
    static constexpr int N = 64;
    std::vector<float> left = std::vector<float>(N, 0.25f), right = std::vector<float>(N, 0.5f);
    std::vector<float> outLeft = std::vector<float>(N), outRight = std::vector<float>(N);
    const float* in[2] = {left.data(), right.data()};
    float* out[2] = {outLeft.data(), outRight.data()};
    int32_t count = N;
    void* fields[AAX_FieldCount] = {};

    SStereoBlock()
    {
        fields[AAX_FieldAudioIn] = in;
        fields[AAX_FieldAudioOut] = out;
        fields[AAX_FieldBufferLength] = &count;
    }
    SStereoBlock(const SStereoBlock&) = delete;
    SStereoBlock& operator=(const SStereoBlock&) = delete;
};

// The algorithm object of plug-in internals over `core` (which they own), not yet prepared.
struct SAlgoOverCore
{
    explicit SAlgoOverCore(Velmo::Audio::DSP::IFilter* core, bool audioIOConfig = false)
        : configuration(Configured(core, audioIOConfig)), internals(configuration, &settings, "AAX"),
          algo(internals, inputs, outputs)
    {
    }
    // Stereo in and out at 48 kHz.
    void Prepare()
    {
        algo.SetHostChannels(2, 2);
        algo.Initialise(48000.0, nullptr, nullptr);
    }
    static CAudioPluginConfiguration Configured(Velmo::Audio::DSP::IFilter* core, bool audioIOConfig)
    {
        CAudioPluginConfiguration result;
        result.dspCore = core;
        result.hasAudioIOConfig = audioIOConfig;
        return result;
    }

    Velmo::Tests::CTestStaticSettings settings;
    CAudioPluginConfiguration configuration;
    CAudioPluginInternalsBase internals;
    CAAXPluginParamsAdapter inputs;
    CAAXPluginConstParamsAdapter outputs;
    CAAXPluginAlgo algo;
};

TEST(AAXPluginAlgo, ChannelCountsFollowAConfigurationChosenBetweenBlocks)
{
    Velmo::Tests::FakeDSPCoreOptions options;
    options.alternativeConfigurations = {{1, 1}, {2, 1}};
    auto* core = new Velmo::Tests::CFakeDSPCore(options);
    core->gain = 2.0f;
    SAlgoOverCore plugin(core, true);
    plugin.Prepare();

    SStereoBlock host;

    // Each selection is made between blocks, as a host's user would: the block after it runs
    // the core with that many channels (the fake core scales channel c of both sides).
    const struct
    {
        int selection;
        float left, right;
    } steps[] = {{-1, 0.5f, 1.0f}, {1, 0.5f, 0.0f}, {2, 0.5f, 0.0f}, {0, 0.5f, 1.0f}, {1, 0.5f, 0.0f}, {-1, 0.5f, 1.0f}};
    for (const auto& step : steps)
    {
        plugin.internals.GetSelectedIOConfigValue().SetValue(step.selection);
        for (int block = 0; block < 2; ++block)
        {
            std::fill(host.outLeft.begin(), host.outLeft.end(), 9.0f);
            std::fill(host.outRight.begin(), host.outRight.end(), 9.0f);
            plugin.algo.ProcessBlock(host.fields);
            EXPECT_EQ(host.outLeft[host.N - 1], step.left) << "selection " << step.selection << " block " << block;
            EXPECT_EQ(host.outRight[host.N - 1], step.right) << "selection " << step.selection << " block " << block;
        }
    }
}

// A chain core keeps its mapping of the host's streams from block to block (the streams are
// the same objects, re-pointed each block): every block must still read and write the
// buffers the host hands it then, also after a preparation for other channel counts.
TEST(AAXPluginAlgo, AChainCoreFollowsTheHostBuffersOfEveryBlock)
{
    auto* stage = new Velmo::Tests::CFakeDSPCore();
    stage->gain = 2.0f;
    auto* chain = new Velmo::Audio::DSP::CFilterChain(1);
    chain->AddFilter(stage, true);
    chain->SetProcessInfo(Velmo::Audio::DSP::CProcessInfo(2, 2));
    SAlgoOverCore plugin(chain);

    constexpr int N = 64;
    // Two sets of host buffers, used in turn; the set not used by a block keeps its marks.
    std::vector<float> in[2][2], out[2][2];
    for (int set = 0; set < 2; ++set)
        for (int c = 0; c < 2; ++c)
        {
            in[set][c].assign(N, 0.125f * float(1 + c + 2 * set));
            out[set][c].assign(N, 9.0f);
        }
    for (const int channels : {2, 1, 2})
    {
        plugin.algo.SetHostChannels(channels, channels);
        plugin.algo.Initialise(48000.0, nullptr, nullptr);
        for (int block = 0; block < 4; ++block)
        {
            const int set = block % 2;
            for (auto& buffers : out)
                for (auto& buffer : buffers)
                    std::fill(buffer.begin(), buffer.end(), 9.0f);
            const float* inPointers[] = {in[set][0].data(), in[set][1].data()};
            float* outPointers[] = {out[set][0].data(), out[set][1].data()};
            int32_t count = N;
            void* fields[AAX_FieldCount] = {};
            fields[AAX_FieldAudioIn] = inPointers;
            fields[AAX_FieldAudioOut] = outPointers;
            fields[AAX_FieldBufferLength] = &count;
            plugin.algo.ProcessBlock(fields);
            for (int c = 0; c < 2; ++c)
            {
                if (c < channels)
                {
                    EXPECT_EQ(out[set][c][N - 1], 2.0f * in[set][c][0])
                        << channels << " channels, block " << block << ", channel " << c;
                }
                EXPECT_EQ(out[1 - set][c][N - 1], 9.0f) << channels << " channels, block " << block << ", channel " << c;
            }
        }
    }
}

// The master bypass set from the host thread between blocks: the block after each switch
// starts the fade towards the other state, and a block between switches holds the state.
TEST(AAXPluginAlgo, MasterBypassSwitchedBetweenBlocksActsOnTheNextBlock)
{
    auto* core = new Velmo::Tests::CFakeDSPCore();
    core->gain = 2.0f;
    SAlgoOverCore plugin(core);
    plugin.inputs.Fill(plugin.internals.GetBypassParamInfos(), "");
    ASSERT_NE(plugin.inputs.Adapter(0), nullptr);
    plugin.Prepare();

    SStereoBlock host;

    // Each step holds its state for 16 blocks, longer than the fade: its first block leaves
    // the last state's level (the fade started), its last block reaches the new level.
    const struct
    {
        double bypass;
        float level; // output over input when settled
    } steps[] = {{0.0, 2.0f}, {1.0, 1.0f}, {1.0, 1.0f}, {0.0, 2.0f}, {1.0, 1.0f}, {0.0, 2.0f}};
    float settled = 2.0f;
    for (size_t k = 0; k < std::size(steps); ++k)
    {
        plugin.inputs.Adapter(0)->SetRawValue(steps[k].bypass);
        for (int block = 0; block < 16; ++block)
        {
            plugin.algo.ProcessBlock(host.fields);
            const float level = host.outRight[host.N - 1] / host.right[host.N - 1];
            if (block == 0 && steps[k].level != settled)
            {
                EXPECT_NE(level, settled) << "step " << k << ": the switch waited";
            }
            else if (block == 0 || block == 15)
            {
                EXPECT_FLOAT_EQ(level, steps[k].level) << "step " << k << " block " << block;
            }
        }
        settled = steps[k].level;
    }
}

// A core with its own output clock: a block's end asks it, and only it, whether outputs are
// due, and the internals' own clock counts nothing.
TEST(AAXPluginAlgo, ACoreWithItsOwnOutputClockDecidesEveryRefresh)
{
    struct CClockedCore : Velmo::Tests::CFakeDSPCore
    {
        void* ReservedOperation1() override { return static_cast<Velmo::Audio::DSP::IOutputDataSync*>(&clock); }
        Velmo::Audio::DSP::COutputDataSync clock;
    };
    auto* core = new CClockedCore();
    SAlgoOverCore plugin(core);
    plugin.Prepare();

    SStereoBlock host;

    const int ownElapsed = plugin.internals.GetOwnOutputDataSync().elapsed;
    for (const bool due : {true, false, true})
    {
        core->clock.elapsed = 0;
        core->clock.period = due ? 0 : 1;
        const int before = core->updateOutputParamsCount;
        for (int block = 0; block < 4; ++block)
            plugin.algo.ProcessBlock(host.fields);
        EXPECT_EQ(core->updateOutputParamsCount - before, due ? 4 : 0) << (due ? "due" : "not due");
        EXPECT_EQ(plugin.internals.GetOwnOutputDataSync().elapsed, ownElapsed);
    }
}

// The block context is kept from block to block: each block hands the core its own length
// and input changes, so the changes of one block are not handed over again by the next.
TEST(AAXPluginAlgo, EachBlockHandsTheCoreItsOwnLengthAndChanges)
{
    // Records what each block's context carries.
    struct CRecordingCore : Velmo::Tests::CFakeDSPCore
    {
        void Process(const Velmo::Audio::DSP::CFilterProcessContext& context) override
        {
            changes = context.variations != nullptr;
            length = context.samplesCount;
            CFakeDSPCore::Process(context);
        }
        bool changes = false;
        int length = 0;
    };
    auto* core = new CRecordingCore();
    SAlgoOverCore plugin(core);
    plugin.inputs.Fill(plugin.internals.GetInputParamInfos(), "");
    plugin.outputs.Fill(plugin.internals.GetOutputParamInfos(), "OUT:");
    plugin.internals.Connect(&plugin.inputs, &plugin.outputs, nullptr, nullptr);
    plugin.Prepare();

    SStereoBlock host;
    // The core's last parameter, as the host would set it.
    CAAXPluginParamAdapter* param = plugin.inputs.Adapter(plugin.inputs.GetCount() - 1);
    ASSERT_GT(plugin.inputs.GetCount(), 1);

    // {block length, value set before the block (negative: none)}
    const struct
    {
        int length;
        double value;
    } blocks[] = {{64, -1.0}, {32, 0.75}, {64, -1.0}, {16, -1.0}, {64, 0.25}, {48, -1.0}, {64, -1.0}};
    for (size_t k = 0; k < std::size(blocks); ++k)
    {
        if (blocks[k].value >= 0.0)
            param->SetRawValue(blocks[k].value);
        host.count = blocks[k].length;
        std::fill(host.outLeft.begin(), host.outLeft.end(), 9.0f);
        plugin.algo.ProcessBlock(host.fields);
        EXPECT_EQ(core->changes, blocks[k].value >= 0.0) << "block " << k;
        EXPECT_EQ(core->length, blocks[k].length) << "block " << k;
        // The fake core copies the block's length of samples and leaves the rest.
        EXPECT_EQ(host.outLeft[size_t(blocks[k].length - 1)], 0.25f) << "block " << k;
        if (blocks[k].length < 64)
        {
            EXPECT_EQ(host.outLeft[size_t(blocks[k].length)], 9.0f) << "block " << k;
        }
    }
    plugin.internals.Teardown(); // before the adapters it was connected to go
}

} // namespace
