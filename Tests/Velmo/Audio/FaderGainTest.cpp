/*
 * Checks the fader gain effect: the law between control position and linear factor, the decibel
 * text in both directions, and the audio path at unity, at a fixed factor and during a ramp. The
 * parameter is a linear factor from 0 to 10, and only its control position and text are in
 * decibels. Clones and texts obtained from the descriptors belong to the caller, who releases
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "EffectTestSupport.h"
#include "Velmo/Audio/DSP/Filters/FaderGain.h"

using namespace FilterTest;
using Velmo::Audio::DSP::Filters::CFaderGain;

namespace
{
CFaderGain::Create Stereo()
{
    CFaderGain::Create create;
    create.channelsCount = 2;
    return create;
}

const Velmo::DataModel::Objects::IConstParamInfo& GainInfo(const IFilter& filter)
{
    return *filter.GetInputParamInfos().GetAt(0);
}
} // namespace

TEST(FaderGain, PositionLawHasALinearSegmentBelowTheKneeAndDecibelsAbove)
{
    CFaderGain fader(Stereo());
    const auto* mapper = GainInfo(fader).GetPositionMapper();
    // The knee is at -50 dB, a factor of about 0.00316, and sits at position 0.125.
    const double knee = std::pow(10.0, -2.5);
    struct Case
    {
        double position, value;
    };
    // Above the knee one unit of position spans 80 dB: 0.125 is -50 dB, 0.75 is 0 dB and 1.0 is
    // +20 dB, so 0.4375 gives -25 dB or 10^(-1.25). Below it the factor is proportional to the
    // position, so 0.0625 gives half the knee.
    const Case cases[] = {{0.0, 0.0},  {0.0625, knee / 2}, {0.125, knee},
                          {0.75, 1.0}, {1.0, 10.0},        {0.4375, std::pow(10.0, -1.25)}};
    for (const Case& c : cases)
    {
        EXPECT_NEAR(mapper->PositionToValue(c.position), c.value, 1e-12) << c.position;
        EXPECT_NEAR(mapper->ValueToPosition(c.value), c.position, 1e-12) << c.value;
    }
    // Just under the knee the position stays on the linear segment.
    EXPECT_NEAR(mapper->ValueToPosition(knee * 0.9), 0.125 * 0.9, 1e-12);
    // Negative values are not clamped but continue the linear segment, here to a position of about
    // -39.5.
    EXPECT_EQ(mapper->ValueToPosition(-1.0), -1.0 / knee * 0.125);
    std::unique_ptr<Velmo::DataModel::Objects::IParamPositionMapper> copy(mapper->Clone());
    EXPECT_EQ(copy->PositionToValue(0.75), mapper->PositionToValue(0.75));
}

TEST(FaderGain, TextIsInDecibelsWithMinusInfinityForSilence)
{
    CFaderGain fader(Stereo());
    const auto& info = GainInfo(fader);
    EXPECT_STREQ(info.GetUnit(), "dB");
    EXPECT_EQ(info.GetMax(), 10.0);
    EXPECT_EQ(info.GetDefault(), 1.0);
    struct Case
    {
        double value;
        const char* text;
    };
    // Zero and negative factors read as minus infinity, and so does -121 dB, while 1e-6, which is
    // -120 dB, still prints as a number.
    const Case cases[] = {{0.0, "-oo"},  {-1.0, "-oo"},   {std::pow(10.0, -6.05), "-oo"},       {1e-6, "-120.0"},
                          {1.0, "+0.0"}, {10.0, "+20.0"}, {std::pow(10.0, -12.5 / 20), "-12.5"}};
    for (const Case& c : cases)
        EXPECT_EQ(ValueText(info, c.value), c.text) << c.value;

    const auto* text = info.GetValueToText();
    double value = -1.0;
    ASSERT_TRUE(text->TextToValue("-oo", &value));
    EXPECT_EQ(value, 0.0);
    ASSERT_TRUE(text->TextToValue("+6", &value));
    EXPECT_NEAR(value, 1.9952623, 1e-6);
    // Text that does not parse must leave the caller's value untouched, which the preset 5.0
    // shows.
    value = 5.0;
    EXPECT_FALSE(text->TextToValue("loud", &value));
    EXPECT_EQ(value, 5.0);
    std::unique_ptr<Velmo::DataModel::Objects::IParamValueToText> copy(text->Clone());
    char* copied = nullptr;
    copy->ValueToText(0.0, &copied);
    EXPECT_STREQ(copied, "-oo");
    // The text comes from new[] and belongs to the caller, so it is released with delete[].
    delete[] copied;
}

TEST(FaderGain, AppliesTheLinearFactorAndCopiesAtUnity)
{
    CFaderGain fader(Stereo());
    fader.Init(48000.0, EffectConfig());
    EXPECT_EQ(fader.GetLinearGain(), 1.0);

    Buffers in(2, 8, 0.5f), out(2, 8, 9.0f);
    in[0][3] = 1e-40f; // a copy keeps a subnormal; the frame path would flush it
    in.streams[1].SetSilent(true);
    fader.Process(MakeContext(&in, &out, 8));
    EXPECT_EQ(out.At(0, 3), 1e-40f);
    // The copy at unity passes on the silent mark as well as the samples.
    EXPECT_TRUE(out.IsSilent(1));

    SetParams(fader, {0.25});
    Buffers in2(2, 8, 0.5f), out2(2, 8, 9.0f);
    fader.Process(MakeContext(&in2, &out2, 8));
    EXPECT_EQ(out2.At(0, 0), 0.125f);
    EXPECT_EQ(out2.At(1, 7), 0.125f);
    // Values before Init are ignored.
    CFaderGain fresh(Stereo());
    SetParams(fresh, {0.25});
    EXPECT_EQ(fresh.GetLinearGain(), 1.0);
}

TEST(FaderGain, RampIsArithmeticAndEndsOnTheTarget)
{
    constexpr int n = 64;
    CFaderGain fader(Stereo());
    fader.Init(48000.0, EffectConfig(n));
    Buffers in(2, n, 1.0f), out(2, n);
    // Sample k gets the gain k / 64, so the first output is 0 and the last 63 / 64. The target of
    // 1 is reached only after the block, as GetLinearGain confirms.
    ProcessRamp(fader, {0.0}, {1.0}, &in, &out, n);
    EXPECT_EQ(out.At(0, 0), 0.0f);
    for (int k = 1; k < n; ++k)
        EXPECT_NEAR(out.At(0, k) - out.At(0, k - 1), 1.0 / n, 1e-6) << k;
    EXPECT_EQ(fader.GetLinearGain(), 1.0);
}
