/*
 * Tests a peak meter and the follower that tracks its levels. Audio goes in through Process, and
 * UpdateOutputParams then publishes the levels as output parameters, so the tests call it before
 * they read a value. Peak and held peak fall with time or a reset, whereas the maximum and the
 * clip flag stay until their reset parameters change. The expected values are in decibels, limited
 * to the range from -60 to 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EffectTestSupport.h"
#include "Velmo/Audio/DSP/Filters/PeakMeter.h"

using namespace FilterTest;
using namespace Velmo::Audio::DSP::Filters;

namespace
{
// Attack, Hold, Release, Meter Hold, Hold Reset Speed, Clip Reset, Max Peak Reset.
const std::vector<double> Defaults = {0, 0, 400, 1500, 15, 0, 0};

// `secondary` puts the outputs into the secondary list, the one Output() reads; a meter made
// without it has to be read through its primary list.
CPeakMeter::Create Meter(int channels, bool secondary = true, bool onRequest = true)
{
    CPeakMeter::Create create;
    create.channelsCount = channels;
    create.secondary = secondary;
    create.meteringOnRequest = onRequest;
    return create;
}

// Feeds `samples` on channel 0 (and silence elsewhere) as one analysed block.
void Feed(CPeakMeter& meter, const std::vector<float>& samples, int channels = 1)
{
    Buffers in(channels, int(samples.size()));
    in.Fill(0, samples);
    Buffers none(0, 0);
    CFilterProcessContext context = MakeContext(&in, &none, int(samples.size()));
    // The meters made here measure on request, so without this the block would drop the levels
    // instead of feeding them.
    context.analysisRequested = 1;
    meter.Process(context);
    meter.UpdateOutputParams();
}

double Output(const CPeakMeter& meter, int index)
{
    return meter.GetSecondaryOutputParamValues().GetValue(index);
}
} // namespace

TEST(PeakFollower, RiseHoldReleaseAndClip)
{
    CPeakFollower follower(1);
    // No attack, a hold of 2 updates and no release. The first 0.5 sets the level, the next two
    // updates use up the hold, and the fourth falls straight to 0.1.
    follower.SetTimes(0.0, 2, 0.0);
    EXPECT_EQ(follower.Update(0, 0.5), 0.5);
    EXPECT_EQ(follower.Update(0, 0.5), 0.5) << "equal is not above: the hold counts";
    EXPECT_EQ(follower.Update(0, 0.1), 0.5);
    EXPECT_EQ(follower.Update(0, 0.1), 0.1) << "release 0 drops at once after the hold";
    EXPECT_FALSE(follower[0].clip);
    follower.Update(0, 1.0);
    EXPECT_FALSE(follower[0].clip) << "exactly 1.0 does not clip";
    follower.Update(0, 1.0000001);
    EXPECT_TRUE(follower[0].clip);

    // A release of T samples falls 20 dB in T samples.
    follower.SetTimes(0.0, 0, 100.0);
    follower.Reset();
    EXPECT_TRUE(follower[0].clip) << "Reset keeps the clip flag";
    follower.Update(0, 1.0);
    for (int k = 0; k < 100; ++k)
        follower.Update(0, 0.0);
    // 20 dB is a factor of ten, so 100 steps of 10^(-1/100) take 1.0 down to 0.1.
    EXPECT_NEAR(follower[0].level, 0.1, 1e-9);
    EXPECT_EQ(follower.GetReleaseLength(), 100);

    follower.SetHoldAndDecay(10, 0.0);
    // A decay of 0 means no fall at all (a factor of 1), unlike a release time of 0 in SetTimes,
    // which drops at once.
    EXPECT_EQ(follower.GetReleaseCoefficient(), 1.0);
    EXPECT_EQ(follower.GetReleaseLength(), 0);
}

TEST(PeakMeter, PublishesFourClampedOutputsPerChannel)
{
    CPeakMeter meter(Meter(2));
    ASSERT_EQ(meter.GetSecondaryOutputParamInfos().GetCount(), 8);
    // Four outputs per channel in a row, so channel 2 starts at index 4 and its clip flag is index
    // 7.
    const char* names[] = {"Peak(1)", "Peak Hold(1)", "Peak Max(1)", "Clipped(1)",
                           "Peak(2)", "Peak Hold(2)", "Peak Max(2)", "Clipped(2)"};
    for (int i = 0; i < 8; ++i)
        EXPECT_STREQ(meter.GetSecondaryOutputParamInfos().GetAt(i)->GetName(), names[i]);
    EXPECT_EQ(meter.GetOutputParamValues().GetCount(), 0);
    EXPECT_EQ(meter.GetSecondaryOutputParamValues().GetCount(), 8);
    EXPECT_EQ(ValueText(*meter.GetSecondaryOutputParamInfos().GetAt(3), 1.0), "Clip");

    CPeakMeter single(Meter(1, false));
    // Here the name carries no channel number.
    EXPECT_STREQ(single.GetOutputParamInfos().GetAt(0)->GetName(), "Peak");
    EXPECT_EQ(single.GetOutputParamValues().GetCount(), 4);
    EXPECT_EQ(single.GetSecondaryOutputParamValues().GetCount(), 0);

    meter.Init(48000.0, EffectConfig());
    struct Case
    {
        float sample;
        double peak;
    };
    // 0.5 is about -6.02 dB; 0.0005 is about -66 dB and is raised to -60; 2.0 is about +6 dB and
    // is lowered to 0.
    for (const Case& c : {Case{0.5f, 20 * std::log10(0.5)}, Case{0.0005f, -60.0}, Case{2.0f, 0.0}})
    {
        // Starts each case from the floor; otherwise the held 0.5 would still show in the 0.0005
        // case.
        meter.Init(48000.0, EffectConfig());
        Feed(meter, {c.sample}, 2);
        EXPECT_NEAR(Output(meter, 0), c.peak, 1e-6) << c.sample;
        EXPECT_NEAR(Output(meter, 1), c.peak, 1e-6) << c.sample;
        EXPECT_EQ(Output(meter, 4), -60.0) << "silent channel 2";
    }
    // Comes from the 2.0 case, which went above full scale on channel 1 only.
    EXPECT_EQ(Output(meter, 3), 1.0);
    EXPECT_EQ(Output(meter, 7), 0.0);
}

TEST(PeakMeter, MaximaAndClipsSurviveUntilTheirResetChanges)
{
    CPeakMeter meter(Meter(1));
    meter.Init(48000.0, EffectConfig());
    // 1.5 is about +3.5 dB: enough to set the clip flag and to put the maximum at its ceiling of
    // 0.
    Feed(meter, {1.5f, 0.0f});
    meter.ResetDSP();
    meter.Init(48000.0, EffectConfig());
    meter.UpdateOutputParams();
    EXPECT_EQ(Output(meter, 0), -60.0);
    EXPECT_EQ(Output(meter, 2), 0.0) << "Peak Max, clamped to its ceiling";
    EXPECT_EQ(Output(meter, 3), 1.0);

    std::vector<double> params = Defaults;
    params[5] = 1; // Clip Reset changes
    SetParams(meter, params);
    meter.UpdateOutputParams();
    EXPECT_EQ(Output(meter, 3), 0.0);
    // The maximum is still there: the two resets work independently.
    EXPECT_EQ(Output(meter, 2), 0.0);
    params[6] = 1; // Max Peak Reset 0 -> 1, then 1 -> 0: both directions clear
    SetParams(meter, params);
    // Raises the maximum to about -6 dB again, so the -60 at the end can only come from the change
    // back to 0.
    Feed(meter, {0.5f});
    params[6] = 0;
    SetParams(meter, params);
    meter.UpdateOutputParams();
    EXPECT_EQ(Output(meter, 2), -60.0);
}

TEST(PeakMeter, MetersOnlyOnRequestAndIgnoresParamsBeforeInit)
{
    CPeakMeter meter(Meter(1));
    meter.Init(48000.0, EffectConfig());
    Feed(meter, {0.5f});
    Buffers in(1, 4, 0.9f), none(0, 0);
    CFilterProcessContext plain = MakeContext(&in, &none, 4), asking = plain;
    asking.analysisRequested = 1;
    // A block without request is idle (a chain may leave it out) once the levels are dropped.
    EXPECT_FALSE(meter.IsIdleFor(plain));
    // Drops the peak and the held peak to the floor, after which such blocks may be skipped. Its
    // 0.9 samples are not measured: the maximum still shows 0.5.
    meter.Process(plain); // analysisRequested 0
    EXPECT_TRUE(meter.IsIdleFor(plain));
    EXPECT_FALSE(meter.IsIdleFor(asking));
    meter.UpdateOutputParams();
    EXPECT_EQ(Output(meter, 0), -60.0);
    EXPECT_EQ(Output(meter, 1), -60.0);
    EXPECT_NEAR(Output(meter, 2), 20 * std::log10(0.5), 1e-6) << "Peak Max keeps its value";

    CPeakMeter fresh(Meter(1));
    SetParams(fresh, {0, 0, 0, 0, 0, 0, 0}); // no sample rate yet: ignored
    EXPECT_EQ(fresh.GetTailSize(), 0);
}

TEST(PeakMeter, TailCoversTheFallToTheFloor)
{
    CPeakMeter meter(Meter(1));
    meter.Init(48000.0, EffectConfig());
    // The held peak takes longest: 1500 ms of hold are 72000 samples, and 60 dB at 15 dB per
    // second take 4 s, or 192000.
    EXPECT_EQ(meter.GetTailSize(), 264000);
    std::vector<double> params = Defaults;
    params[4] = 0; // the held peak never falls: its hold alone
    SetParams(meter, params);
    EXPECT_EQ(meter.GetTailSize(), 72000);
    params[3] = 0;
    SetParams(meter, params);
    // Without a meter hold the plain peak decides: 3.5 release times of 400 ms are 1400 ms, or
    // 67200 samples. That is less than the 72000 above, so the longer of the two tails counts.
    EXPECT_EQ(meter.GetTailSize(), 67200);
    params[2] = 1000;
    params[1] = 500;
    SetParams(meter, params);
    // 500 ms of hold plus 3.5 times 1000 ms of release.
    EXPECT_EQ(meter.GetTailSize(), 24000 + 168000);
    meter.Init(8000.0, EffectConfig());
    SetParams(meter, {0, 0, 3000, 3000, 0.001, 0, 0});
    // Ten seconds at 8000 Hz, although a fall of 0.001 dB per second would take far longer.
    EXPECT_EQ(meter.GetTailSize(), 80000) << "never beyond ten seconds";
}

TEST(PeakMeter, SkipsSilentChannelsAtTheFloor)
{
    CPeakMeter meter(Meter(1));
    meter.Init(48000.0, EffectConfig());
    Buffers in(1, 4, 0.5f), none(0, 0);
    // The samples are 0.5 but the stream is marked silent; the reading of -60 shows that the mark
    // decides.
    in.streams[0].SetSilent(true);
    CFilterProcessContext context = MakeContext(&in, &none, 4);
    context.analysisRequested = 1;
    meter.Process(context);
    meter.UpdateOutputParams();
    EXPECT_EQ(Output(meter, 0), -60.0);
    // The held level still decays after sound, through silent blocks.
    Feed(meter, {1.0f});
    CFilterProcessContext silent = context;
    silent.inputs = nullptr;
    // True while a level is still falling; silence needs no input streams for this.
    EXPECT_TRUE(meter.ProcessSilence(silent));
}
