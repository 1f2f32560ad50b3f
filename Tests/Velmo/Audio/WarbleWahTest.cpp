/*
 * Drives a wah filter with parameter sets and checks where its pedal, filter coefficients, tail
 * and display curves end up. The tests take a full value list from WahParams, with some entries
 * overridden, and pass it to StartWah, which initialises, sets and resets the filter. RunWah then
 * advances the state with a constant input, and Pedal reads the resulting position as a fraction.
 * The position and the curves are snapshots: UpdateOutputParams or UpdateOutputObjects has to run
 * before they are read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "EffectTestSupport.h"
#include "Velmo/Audio/DSP/Filters/WarbleWah.h"

using namespace FilterTest;
using Velmo::Audio::DSP::Filters::CWarbleWah;

namespace
{
constexpr double WahRate = 48000.0;
using W = CWarbleWah;

// Builds a complete list of 22 values and replaces those named by index. The write is unchecked,
// so an index must lie within the list.
std::vector<double> WahParams(std::initializer_list<std::pair<int, double>> overrides)
{
    std::vector<double> v = {0, 0, 0, 0, 0, 50, 10, 500, 400, 1, 0, 0, 2200, 1, 0, 0, 0, 0.5, 13, 0, 0, 0};
    for (const auto& [index, value] : overrides)
        v[size_t(index)] = value;
    return v;
}

// ResetDSP comes last, so processing starts from a reset state with the wanted parameters already
// in place.
void StartWah(CWarbleWah& wah, const std::vector<double>& values, int channels = 1)
{
    CFilterInitConfig config = EffectConfig(4800);
    config.inputsCount = config.outputsCount = channels;
    wah.Init(WahRate, config);
    SetParams(wah, values);
    wah.ResetDSP();
}

// The output is dropped; callers want only the state the block leaves behind in the filter.
void RunWah(CWarbleWah& wah, int n, float value = 0.0f)
{
    Buffers in(1, n, value), out(1, n);
    wah.Process(MakeContext(&in, &out, n));
}

// The output parameter is a percentage, so 60 comes back as 0.6.
double Pedal(CWarbleWah& wah)
{
    wah.UpdateOutputParams();
    return wah.GetSecondaryOutputParamValues().GetValue(0) / 100.0;
}

// Lowest and highest pedal position over `blocks` blocks of 48 samples.
std::pair<double, double> PedalRange(CWarbleWah& wah, int blocks)
{
    // Both start outside the 0 to 1 pedal range, so the first reading replaces them.
    double low = 2.0, high = -2.0;
    for (int b = 0; b < blocks; ++b)
    {
        RunWah(wah, 48);
        const double p = Pedal(wah);
        low = std::min(low, p);
        high = std::max(high, p);
    }
    return {low, high};
}

double Radians(double hz)
{
    return 2.0 * M_PI * hz / WahRate;
}
} // namespace

TEST(WarbleWah, ManualPedalInterpolatesTheEndPointsGeometrically)
{
    // Half way, the frequency is the geometric mean, sqrt(400 * 2200) = 938.08 Hz, while the gain
    // is the plain mean in dB, (-6 + 6) / 2 = 0.
    const struct
    {
        double position, hz, gainDb;
    } cases[] = {{0, 400, -6}, {100, 2200, 6}, {50, std::sqrt(400.0 * 2200.0), 0}};
    for (const auto& c : cases)
    {
        CWarbleWah wah;
        StartWah(wah, WahParams({{W::Position, c.position}, {W::LoGain, -6}, {W::HiGain, 6}, {W::LoPeak, 12}, {W::HiPeak, 12}}));
        RunWah(wah, 4);
        const auto expected = CWarbleWah::CWahFilter::Design(Radians(c.hz), 0.5, std::pow(10.0, 12.0 / 40.0));
        const auto& actual = wah.GetFilter().coefficients;
        EXPECT_NEAR(actual.b0, expected.b0, 1e-12) << c.position;
        EXPECT_NEAR(actual.a1, expected.a1, 1e-12) << c.position;
        EXPECT_NEAR(actual.a2, expected.a2, 1e-12) << c.position;
        EXPECT_NEAR(wah.GetFilter().g, std::pow(10.0, c.gainDb / 20.0), 1e-12) << c.position;
        EXPECT_NEAR(Pedal(wah), c.position / 100.0, 1e-12);
    }
    EXPECT_NEAR(std::sqrt(400.0 * 2200.0), 938.08, 0.01);
}

TEST(WarbleWah, LFOWahSweepsByDepthAndPosition)
{
    // With the position at 100 a positive depth has no room left above, so the pedal stays at 1; a
    // negative depth sweeps down from there to 0.
    const struct
    {
        double depth, position, low, high;
    } cases[] = {{100, 0, 0.0, 1.0}, {-100, 100, 0.0, 1.0}, {100, 100, 1.0, 1.0}, {50, 0, 0.0, 0.5}};
    for (const auto& c : cases)
    {
        CWarbleWah wah;
        StartWah(wah, WahParams({{W::AutoMode, 1}, {W::AutoType, 1}, {W::Rate, 10}, {W::Depth, c.depth}, {W::Position, c.position}}));
        const auto [low, high] = PedalRange(wah, 100); // one 10 Hz cycle
        EXPECT_NEAR(low, c.low, 2e-3) << c.depth << "/" << c.position;
        EXPECT_NEAR(high, c.high, 2e-3) << c.depth << "/" << c.position;
    }

    // Phase acts only when synced; Swing > 0 reads the peaked table half a cycle later.
    CWarbleWah wah;
    StartWah(wah, WahParams({{W::AutoMode, 1}, {W::AutoType, 1}, {W::Phase, 50}, {W::Swing, 30}}));
    EXPECT_EQ(wah.GetLFO().A.offset, 0.0);
    EXPECT_EQ(wah.GetLFO().B.offset, 2048.0);
    EXPECT_FLOAT_EQ(wah.GetLFO().w, 0.3f);
    SetParams(wah, WahParams({{W::AutoMode, 1}, {W::AutoType, 1}, {W::Phase, 50}, {W::Swing, -30}, {W::Sync, 1}}));
    EXPECT_EQ(wah.GetLFO().A.offset, -2048.0);
    EXPECT_EQ(wah.GetLFO().B.offset, -2048.0);
}

TEST(WarbleWah, AutoWahFollowsTheLevelAndReturnsInSilence)
{
    CWarbleWah wah;
    StartWah(wah, WahParams({{W::AutoMode, 1}, {W::Depth, 25}, {W::Position, 20}, {W::Release, 30}}));
    // Release is in milliseconds: 30 ms is 1440 samples at 48000 Hz, and the tail is three
    // releases long. Without AutoMode the tail is 0, even with a release of 500.
    EXPECT_EQ(wah.GetTailSize(), 3 * 1440);
    // A full-scale level drives the envelope to 1: the pedal moves by the depth (0.5).
    RunWah(wah, 4800, 1.0f);
    EXPECT_NEAR(wah.GetEnvelope().envelope, 1.0, 1e-6);
    // Depth 25 acts as a factor of 0.5 on the 0.8 left above the position, giving 0.2 + 0.4 = 0.6.
    EXPECT_NEAR(Pedal(wah), 0.2 + 0.8 * 0.5, 1e-6);
    // Silence: back to the set position.
    RunWah(wah, 48000, 0.0f);
    EXPECT_NEAR(Pedal(wah), 0.2, 1e-6);

    CWarbleWah manual;
    StartWah(manual, WahParams({{W::Release, 500}}));
    EXPECT_EQ(manual.GetTailSize(), 0);
    SetParams(manual, WahParams({{W::Release, 500}, {W::AutoMode, 1}}));
    EXPECT_EQ(manual.GetTailSize(), 72000);
}

TEST(WarbleWah, CurvesShowTheEndPointsAndFollowThePedal)
{
    CWarbleWah wah;
    StartWah(wah, WahParams({{W::LoPeak, 12}, {W::LoGain, -3}, {W::HiPeak, -6}, {W::HiGain, 2}, {W::Position, 100}}));
    wah.UpdateOutputObjects();
    const auto& curves = wah.GetOutputCurves();
    ASSERT_EQ(curves.GetCount(), 3);
    // At its design frequency a curve shows peak plus gain in dB, here 12 - 3 = 9. Curve 0 is the
    // low end point, 2 the high one and 1 the current pedal.
    EXPECT_NEAR(curves.GetValue(0).Evaluate(400.0), 12.0 - 3.0, 1e-6);
    EXPECT_NEAR(curves.GetValue(2).Evaluate(2200.0), -6.0 + 2.0, 1e-6);
    EXPECT_NEAR(curves.GetValue(1).Evaluate(2200.0), -6.0 + 2.0, 1e-6) << "the pedal is down";

    auto& flags = wah.GetOutputCurveDirtyFlags();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(flags.GetAt(i)->IsDirty());
        // The reader clears the flags; a later update sets them again only for a curve that
        // changed, as the next checks show.
        flags.GetAt(i)->ClearDirty();
    }
    wah.UpdateOutputObjects();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(flags.GetAt(i)->IsDirty()) << "nothing changed";

    SetParams(wah, WahParams({{W::LoPeak, 12}, {W::LoGain, -3}, {W::HiPeak, -6}, {W::HiGain, 2}, {W::Position, 0}}));
    wah.UpdateOutputObjects();
    EXPECT_TRUE(flags.GetAt(1)->IsDirty());
    EXPECT_FALSE(flags.GetAt(0)->IsDirty()) << "the end points did not move";
    EXPECT_NEAR(curves.GetValue(1).Evaluate(400.0), 9.0, 1e-6);

    // A clone's curves are its own.
    std::unique_ptr<IFilter> clone(wah.Clone());
    const auto& cloned = clone->GetOutputCurves();
    EXPECT_NE(&cloned.GetValue(1), &curves.GetValue(1));
    EXPECT_NEAR(cloned.GetValue(1).Evaluate(400.0), 9.0, 1e-6);
}

TEST(WarbleWah, RampsMoveTheFiltersButNotTheDepthInsideABlock)
{
    constexpr int n = 256;
    auto run = [](const std::vector<double>& from, const std::vector<double>& to, bool ramp)
    {
        CWarbleWah wah;
        StartWah(wah, from);
        Buffers in(1, n), out(1, n);
        for (int i = 0; i < n; ++i)
            in[0][i] = float(std::sin(0.07 * i));
        if (ramp)
            ProcessRamp(wah, from, to, &in, &out, n);
        else
            wah.Process(MakeContext(&in, &out, n));
        return std::make_pair(std::vector<float>(out[0], out[0] + n), wah.GetFilter().coefficients);
    };
    const auto lfoAt = [](double depth) { return WahParams({{W::AutoMode, 1}, {W::AutoType, 1}, {W::Rate, 10}, {W::Depth, depth}}); };
    // At depth 0 the LFO does not move the pedal, so a run ramped to depth 100 can match it only
    // if the new depth is not applied within the block.
    EXPECT_EQ(run(lfoAt(0), lfoAt(100), true).first, run(lfoAt(0), lfoAt(0), false).first)
        << "Depth waits for the block's end";

    const auto pedalDown = [](double hiHz) { return WahParams({{W::Position, 100}, {W::HiFreq, hiHz}, {W::HiPeak, 12}}); };
    const auto [moved, last] = run(pedalDown(2200), pedalDown(4400), true);
    EXPECT_NE(moved, run(pedalDown(2200), pedalDown(2200), false).first);
    // The ramp is linear in Hz and frame i sits at i / n, so frame 255 of 256 gives 2200 + 2191.4
    // = 4391.4 Hz.
    const double w = Radians(2200.0 + 2200.0 * (n - 1) / n);
    const auto expected = CWarbleWah::CWahFilter::Design(w, 0.5, std::pow(10.0, 12.0 / 40.0));
    EXPECT_NEAR(last.a1, expected.a1, 1e-9) << "the last frame sits one step short of the end value";
}
