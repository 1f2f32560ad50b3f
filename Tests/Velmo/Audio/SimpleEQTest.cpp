/*
 * Exercises the CSimpleEQ equalizer: its parameter list, default band frequencies, bypassing of
 * idle stages, response curve and cloning. Helpers find a parameter by name and send it to the
 * filter as a single dirty change. Tests then call Process, and UpdateOutputObjects before they
 * read a curve, so that the response belongs to the new settings.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "EffectTestSupport.h"
#include "Velmo/Audio/DSP/Filters/SimpleEQ.h"

using namespace FilterTest;
using Velmo::Audio::DSP::Filters::CSimpleEQ;

namespace
{
std::vector<std::string> InputNames(const IFilter& filter)
{
    std::vector<std::string> names;
    for (int i = 0; i < filter.GetInputParamInfos().GetCount(); ++i)
        names.emplace_back(filter.GetInputParamInfos().GetAt(i)->GetName());
    return names;
}

int IndexOf(const IFilter& filter, const char* name)
{
    const std::vector<std::string> names = InputNames(filter);
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name)
            return int(i);
    // Callers use the result as an index without checking it, so a name must match the filter's
    // spelling exactly.
    return -1;
}

// Sets one param by name, the others at their defaults.
void SetNamed(IFilter& filter, const char* name, double value)
{
    CFilterProperties properties;
    properties.SetToDefaults(filter);
    // Filling in the defaults may leave flags set. Clearing them first means that only the
    // parameter flagged below reaches UpdateInputs as changed.
    properties.ClearDirtyFlags();
    const int index = IndexOf(filter, name);
    properties.GetParamValues().SetValue(index, value);
    properties.GetDirtyFlags(FilterObjectParams).GetAt(index)->SetDirty();
    filter.UpdateInputs(properties);
}

double OwnCurveAt(CSimpleEQ& eq, double frequency)
{
    return eq.GetOutputCurves().GetValue(eq.GetOwnCurveIndex()).Evaluate(frequency);
}
} // namespace

TEST(SimpleEQ, ThreeBandsExposeTwentyOneParamsAndNineCurves)
{
    CSimpleEQ eq(CSimpleEQ::Create(2, 3));
    // The count follows from the bands: two parameters for each of the four cut and shelf stages,
    // three for each of the three bands, and four at the end, 8 + 9 + 4 = 21.
    const std::vector<std::string> expected{
        "LC Frequency", "LC Slope",     "LS Frequency", "LS Gain",      "P1 Frequency", "P1 Bandwidth", "P1 Gain",
        "P2 Frequency", "P2 Bandwidth", "P2 Gain",      "P3 Frequency", "P3 Bandwidth", "P3 Gain",      "HS Frequency",
        "HS Gain",      "HC Frequency", "HC Slope",     "Gain",         "Analysis",     "IR Mix",       "IR Shift"};
    EXPECT_EQ(expected, InputNames(eq));
    EXPECT_EQ(9, eq.GetOutputCurveInfos().GetCount());
    EXPECT_STREQ("Input SimpleEQ", eq.GetOutputCurveInfos().GetAt(0)->GetName());
    EXPECT_STREQ("EQ", eq.GetProductInfo().GetName());
    EXPECT_EQ(1, eq.GetInputCustomPropertyInfos().GetCount());
    EXPECT_DOUBLE_EQ(210.0, eq.GetInputParamInfos().GetAt(IndexOf(eq, "P1 Frequency"))->GetDefault());
    EXPECT_DOUBLE_EQ(10.0, eq.GetInputParamInfos().GetAt(IndexOf(eq, "P2 Bandwidth"))->GetMax());
    EXPECT_DOUBLE_EQ(2000.0, eq.GetInputParamInfos().GetAt(IndexOf(eq, "HS Frequency"))->GetDefault());
    EXPECT_DOUBLE_EQ(0.0, eq.GetInputParamInfos().GetAt(IndexOf(eq, "Analysis"))->GetDefault());
}

TEST(SimpleEQ, BandDefaultFrequenciesSpreadLogarithmically)
{
    // Row n lists the defaults for n bands, and both arguments count from 1. Neighbours keep a
    // roughly constant ratio, not a constant distance: 210, 450 and 950 are each about 2.1 times
    // the one before.
    const std::vector<std::vector<double>> expected{{450}, {270, 740}, {210, 450, 950}, {180, 330, 600, 1100}};
    for (size_t n = 1; n <= expected.size(); ++n)
        for (size_t i = 1; i <= n; ++i)
            EXPECT_DOUBLE_EQ(expected[n - 1][i - 1], CSimpleEQ::DefaultBandFrequency(int(i), int(n))) << n << " " << i;
}

TEST(SimpleEQ, AGainSwitchesOnlyItsBandAndTheResponseFollows)
{
    CSimpleEQ eq(CSimpleEQ::Create(2, 3));
    eq.Init(48000.0, EffectConfig(64));
    Buffers in(2, 64, 0.25f), out(2, 64);
    eq.Process(MakeContext(&in, &out, 64));
    eq.UpdateOutputObjects();
    // Everything flat: filter stages bypassed, the analyzer too, the response 0 dB.
    for (int item = 0; item < 7; ++item)
        EXPECT_TRUE(eq.GetItem(item).IsBypassed()) << item;
    EXPECT_TRUE(eq.GetItem(9).IsBypassed());
    EXPECT_NEAR(0.0, OwnCurveAt(eq, 1000.0), 1e-9);
    EXPECT_NEAR(0.25f, out.At(0, 63), 1e-6f);
    // Cleared so that the dirty check after the next update can only be answered by the gain
    // change.
    eq.GetOutputCurveDirtyFlags().GetAt(0)->ClearDirty();

    SetNamed(eq, "P2 Gain", 6.0);
    eq.Process(MakeContext(&in, &out, 64));
    eq.UpdateOutputObjects();
    // Items 0 to 6 follow the parameter order LC, LS, P1, P2, P3, HS, HC, so P2 is item 3 and the
    // only one to wake.
    for (int item = 0; item < 7; ++item)
        EXPECT_EQ(item != 3, eq.GetItem(item).IsBypassed()) << item;
    EXPECT_TRUE(eq.GetOutputCurveDirtyFlags().GetAt(0)->IsDirty());
    // 450 Hz is the default centre of the second of three bands, where the full 6 dB must show; 20
    // kHz lies far enough away to stay flat.
    EXPECT_NEAR(6.0, OwnCurveAt(eq, 450.0), 0.2);
    EXPECT_NEAR(0.0, OwnCurveAt(eq, 20000.0), 0.2);

    SetNamed(eq, "P2 Gain", 0.0);
    eq.Process(MakeContext(&in, &out, 64));
    EXPECT_TRUE(eq.GetItem(3).IsBypassed());
    SetNamed(eq, "Analysis", 1.0);
    eq.Process(MakeContext(&in, &out, 64));
    EXPECT_FALSE(eq.GetItem(9).IsBypassed());
}

TEST(SimpleEQ, CloneIsAnIndependentEqualizer)
{
    CSimpleEQ eq(CSimpleEQ::Create(2, 4));
    std::unique_ptr<IFilter> copy(eq.Clone());
    auto* clone = dynamic_cast<CSimpleEQ*>(copy.get());
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(4, clone->GetBandsCount());
    EXPECT_EQ(InputNames(eq), InputNames(*clone));
    // Only the clone is initialized, so it has to run without any set-up of the original.
    clone->Init(44100.0, EffectConfig(32));
    Buffers in(2, 32, 0.5f), out(2, 32);
    SetNamed(*clone, "Gain", 6.0);
    for (int i = 0; i < 20; ++i)
        clone->Process(MakeContext(&in, &out, 32));
    // 6 dB is a factor of about 1.995, which takes 0.5 to about 0.998. Reading after 20 blocks,
    // 640 frames, leaves time for a gradual approach to the new gain.
    EXPECT_NEAR(0.5 * std::pow(10.0, 6.0 / 20.0), out.At(1, 31), 1e-3);
}
