/*
 * Checks four ready-made filters, a compressor, an equalizer, a phase shifter and a wave shaper,
 * through the shared IFilter interface. The tests compare names, ranges and channel counts, and
 * three of them also run audio through a filter. For that a filter is initialized with Config,
 * changed one param at a time with SetParam, and then judged by SteadyOutput or by single Process
 * calls. Init comes before the first block, and a filter keeps its state from one measurement to
 * the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "PluginsFilters/NetMixer/CompressorWithMakeUp.h"
#include "PluginsFilters/NetMixer/MicroEQ.h"
#include "PluginsFilters/NetMixer/PhaseShifter.h"
#include "PluginsFilters/NetMixer/WaveShaperWithFilter.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/FilterInitConfig.h"
#include "Velmo/Audio/FilterTestSupport.h"

using namespace Velmo::Audio::DSP;

namespace
{
// The tests pass 64, the length of the blocks they process later; a longer block would exceed the
// maximum announced here.
CFilterInitConfig Config(int block)
{
    CFilterInitConfig config;
    config.applyDefaults = true;
    config.maxBlockSize = block;
    config.rampOrders = 1;
    return config;
}

// Sends a single param change: the property set starts from the filter's defaults with its dirty
// flags cleared, then only the given index is written and flagged. The unflagged entries hold
// defaults, not the filter's current values, so the flag is what marks the one real change. The
// index must be valid, as nothing checks it here.
void SetParam(IFilter& filter, int index, double value)
{
    CFilterProperties properties;
    properties.SetToDefaults(filter);
    properties.ClearDirtyFlags();
    properties.GetParamValues().SetValue(index, value);
    properties.GetDirtyFlags(FilterObjectParams).GetAt(index)->SetDirty();
    filter.UpdateInputs(properties);
}

// Returns a std::string so that EXPECT_EQ compares the text; with two plain char pointers it would
// compare addresses.
std::string ParamName(const IFilter& filter, int index) { return filter.GetInputParamInfos().GetAt(index)->GetName(); }

// Steady output of a constant input after enough blocks.
float SteadyOutput(IFilter& filter, float value)
{
    FilterTest::Buffers in(2, 64, value), out(2, 64);
    // 200 blocks of 64 are 12800 samples, about 267 ms at 48 kHz, which leaves time for transients
    // to fade before the last sample is read.
    for (int i = 0; i < 200; ++i)
        filter.Process(FilterTest::MakeContext(&in, &out, 64));
    return out.At(0, 63);
}
} // namespace

TEST(AppFilters, EveryFilterOffersEightChannelsWithNarrowerAlternatives)
{
    std::unique_ptr<IFilter> filters[] = {std::make_unique<CCompressorWithMakeUp>(8), std::make_unique<CMicroEQ>(8),
                                          std::make_unique<CPhaseShifter>(8), std::make_unique<CWaveShaperWithFilter>(8)};
    const char* names[] = {"Compressor", "Micro EQ", "Phase Shifter", "Wave Shaper"};
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(names[i]);
        EXPECT_STREQ(names[i], filters[i]->GetProductInfo().GetName());
        EXPECT_STREQ("1.0", filters[i]->GetProductInfo().GetVersion());
        EXPECT_EQ(8, filters[i]->GetProcessInfo().GetInputs().GetCount());
        EXPECT_EQ(8, filters[i]->GetProcessInfo().GetOutputs().GetCount());
        EXPECT_EQ(8, filters[i]->GetProcessInfo().GetIOConfigurations().GetCount());
    }
}

TEST(AppFilters, CompressorExposesItsControlsAndAMakeUpGainFromZeroDecibels)
{
    CCompressorWithMakeUp compressor(2);
    ASSERT_EQ(5, compressor.GetInputParamInfos().GetCount());
    const char* expected[] = {"Threshold", "Ratio", "Attack", "Release", "Makeup Gain"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], ParamName(compressor, i));
    EXPECT_DOUBLE_EQ(0.0, compressor.GetInputParamInfos().GetAt(4)->GetMin());
    EXPECT_DOUBLE_EQ(40.0, compressor.GetInputParamInfos().GetAt(4)->GetMax());
    EXPECT_STREQ("GR", compressor.GetSecondaryOutputParamInfos().GetAt(0)->GetName());
    compressor.Init(48000.0, Config(64));
    // At its defaults the compressor has to pass a level of 0.1, or -20 dB, at unity gain.
    EXPECT_NEAR(0.1f, SteadyOutput(compressor, 0.1f), 1e-5f);
    SetParam(compressor, 4, 6.0);
    // 6 dB is a factor of 10^(6/20) = 10^0.3, about 1.995, so 0.1 becomes about 0.1995.
    EXPECT_NEAR(0.1f * std::pow(10.0f, 0.3f), SteadyOutput(compressor, 0.1f), 1e-4f);

    std::unique_ptr<IFilter> clone(compressor.Clone());
    // The clone is of another class although it reports the same product name, so a holder of a
    // clone can't cast it back to CCompressorWithMakeUp.
    EXPECT_EQ(nullptr, dynamic_cast<CCompressorWithMakeUp*>(clone.get()));
    EXPECT_STREQ("Compressor", clone->GetProductInfo().GetName());
}

TEST(AppFilters, MicroEQDrivesItsStagesAtFifteenHundredthsOfADecibelPerPercent)
{
    CMicroEQ eq(2);
    ASSERT_EQ(3, eq.GetInputParamInfos().GetCount());
    EXPECT_EQ("Bass", ParamName(eq, 0));
    EXPECT_EQ("Gain", ParamName(eq, 1));
    EXPECT_EQ("Treble", ParamName(eq, 2));
    eq.Init(48000.0, Config(64));
    // Flat at 0 %; the middle gain reaches 15 dB at +100 %, beyond the stage's own 13 dB.
    EXPECT_NEAR(0.2f, SteadyOutput(eq, 0.2f), 1e-3f);
    SetParam(eq, 1, 100.0);
    // 100 % at 0.15 dB each is 15 dB, a factor of 10^(15/20) = 10^0.75, about 5.62, so 0.2 becomes
    // about 1.125. At -100 % the inverse factor leaves about 0.036.
    EXPECT_NEAR(0.2f * std::pow(10.0f, 0.75f), SteadyOutput(eq, 0.2f), 2e-3f);
    SetParam(eq, 1, -100.0);
    EXPECT_NEAR(0.2f * std::pow(10.0f, -0.75f), SteadyOutput(eq, 0.2f), 2e-3f);

    CMicroEQ eight(8);
    std::unique_ptr<IFilter> clone(eight.Clone());
    // Unlike the compressor, this filter clones to its own class, and the clone keeps the channel
    // count.
    ASSERT_NE(nullptr, dynamic_cast<CMicroEQ*>(clone.get()));
    EXPECT_EQ(8, clone->GetProcessInfo().GetInputs().GetCount());
}

TEST(AppFilters, PhaseShifterAllowsOrdersUpToAHundredAndClonesAsThePlainAllPass)
{
    CPhaseShifter shifter(2);
    EXPECT_EQ("Frequency", ParamName(shifter, 0));
    EXPECT_EQ("Amount", ParamName(shifter, 1));
    EXPECT_DOUBLE_EQ(100.0, shifter.GetInputParamInfos().GetAt(1)->GetMax());
    std::unique_ptr<IFilter> clone(shifter.Clone());
    EXPECT_STREQ("Butterworth AP Filter", clone->GetProductInfo().GetName());
}

TEST(AppFilters, WaveShaperFiltersOnlyWhileItsSlopeIsSet)
{
    CWaveShaperWithFilter shaper(2);
    ASSERT_EQ(8, shaper.GetInputParamInfos().GetCount());
    const char* expected[] = {"Shape", "Softness", "Rectify", "Drive", "Mix", "Filter Slope", "Filter Cutoff", "Out Level"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], ParamName(shaper, i));
    EXPECT_DOUBLE_EQ(4.0, shaper.GetInputParamInfos().GetAt(5)->GetMax());
    EXPECT_DOUBLE_EQ(22000.0, shaper.GetInputParamInfos().GetAt(6)->GetDefault());
    shaper.Init(48000.0, Config(64));
    FilterTest::Buffers in(2, 64, 0.1f), out(2, 64);
    shaper.Process(FilterTest::MakeContext(&in, &out, 64));
    // Each step processes a block before it looks at item 1, so that a new value has had a block
    // to take effect.
    EXPECT_TRUE(shaper.GetItem(1).IsBypassed());
    SetParam(shaper, 6, 100.0);
    shaper.Process(FilterTest::MakeContext(&in, &out, 64));
    // A cutoff of 100 alone does not switch the stage on; only the slope decides.
    EXPECT_TRUE(shaper.GetItem(1).IsBypassed());
    SetParam(shaper, 5, 2.0);
    shaper.Process(FilterTest::MakeContext(&in, &out, 64));
    EXPECT_FALSE(shaper.GetItem(1).IsBypassed());
    SetParam(shaper, 5, 0.0);
    shaper.Process(FilterTest::MakeContext(&in, &out, 64));
    EXPECT_TRUE(shaper.GetItem(1).IsBypassed());
}
