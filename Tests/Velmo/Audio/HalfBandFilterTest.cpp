/*
 * Checks the half-band filter by its coefficients, its first outputs after a reset and its
 * measured gain, then the oversampler built on it. Design picks the coefficients, Reset clears the
 * history and Step advances one channel by one sample. Gain is measured as a ratio of RMS values
 * once the start-up transient has passed, which makes it independent of phase.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Velmo/Audio/DSP/Algorithm/HalfBandFilter.h"
#include "Velmo/Audio/DSP/Algorithm/Oversampler.h"

using Velmo::Audio::DSP::Algorithm::CHalfBandFilter;
using Velmo::Audio::DSP::Algorithm::COversampler;
using Velmo::Audio::DSP::Algorithm::COversamplingStage;

namespace
{
constexpr double HalfBandPi = 3.141592653589793;

// Steady-state gain of the filter for a sine at `cycles` per sample (RMS ratio after settling).
double HalfBandGainAt(CHalfBandFilter filter, double cycles)
{
    // Starts from silence; the filter was passed by value, so the caller's state is untouched.
    filter.Reset();
    double in = 0.0, out = 0.0;
    for (int n = 0; n < 40000; ++n)
    {
        const double x = std::sin(2.0 * HalfBandPi * cycles * n);
        const double y = filter.Step(x, 0);
        if (n >= 20000)
        {
            in += x * x;
            out += y * y;
        }
    }
    // Both sums cover the same samples, so their count cancels out.
    return std::sqrt(out / in);
}
} // namespace

TEST(HalfBandFilter, DesignsFallBackToFourSectionsAndEmptyChainsAverage)
{
    CHalfBandFilter filter(1, 6);
    // With variant 0 a count of zero falls back to four sections, as seven does with variant 1.
    // Zero with variant 1 is accepted and gives an empty chain.
    filter.Design(0, 0);
    EXPECT_EQ(4, filter.GetSectionsCount());
    EXPECT_EQ(0.03583278843106211, filter.GetCoefficientsA()[0]);
    filter.Design(7, 1);
    EXPECT_EQ(4, filter.GetSectionsCount());
    EXPECT_EQ(0.07711507983241622, filter.GetCoefficientsA()[0]);
    filter.Design(3, 2); // any variant but 1 reads the first table
    EXPECT_EQ(0.06029739095712437, filter.GetCoefficientsA()[0]);

    filter.Design(0, 1);
    EXPECT_EQ(0, filter.GetSectionsCount());
    filter.Reset();
    // Without sections the output is the mean of the current and the previous input: (3 + 0) / 2 =
    // 1.5, then (5 + 3) / 2 = 4.
    EXPECT_EQ(0.5 * 3.0, filter.Step(3.0, 0));
    EXPECT_EQ(0.5 * (5.0 + 3.0), filter.Step(5.0, 0));
}

TEST(HalfBandFilter, FirstStepAfterResetAndUnityAtZeroHertz)
{
    CHalfBandFilter filter(2, 6);
    filter.Design(1, 0);
    // Leaves a history behind that Reset has to clear, or the next output would contain part of
    // it.
    filter.Step(9.0, 0);
    filter.Reset();
    EXPECT_DOUBLE_EQ(0.5 * 0.23647102099689224 * 2.0, filter.Step(2.0, 0));

    filter.Design(6, 1);
    double y = 0.0;
    for (int n = 0; n < 2000; ++n)
        y = filter.Step(1.0, 1);
    EXPECT_NEAR(1.0, y, 1e-6);

    // An up-sampling filter (gain 1) fed with the pairs (1, 0) averages 1.
    COversamplingStage stage;
    stage.Design(3, 1);
    double sum = 0.0;
    for (int n = 0; n < 4000; ++n)
    {
        double frame = 1.0, buffer = 0.0;
        stage.Up(&frame, &buffer);
        if (n >= 2000)
            sum += frame + buffer;
    }
    EXPECT_NEAR(1.0, sum / 4000.0, 1e-9);
}

TEST(HalfBandFilter, PassesTheLowerBandAndStopsTheUpper)
{
    struct SCase
    {
        int count, variant;
        double cycles, low, high;
    };
    // (cycles per high-rate sample, accepted gain range)
    const SCase cases[] = {
        {6, 1, 0.01, 0.999, 1.001}, {6, 1, 0.1, 0.999, 1.001}, {6, 1, 0.2, 0.99, 1.01},
        {6, 1, 0.3, 0.0, 1e-5},     {6, 1, 0.4, 0.0, 1e-5},    {6, 1, 0.45, 0.0, 1e-5},
        {3, 1, 0.05, 0.999, 1.001}, {3, 1, 0.35, 0.0, 1e-2},   {3, 0, 0.05, 0.99, 1.01},
        {3, 0, 0.45, 0.0, 1e-2},
    };
    // The bands meet at 0.25 cycles per sample. Six sections must hold the upper band below 1e-5,
    // or -100 dB; three need only reach 1e-2, or -40 dB.
    for (const SCase& c : cases)
    {
        CHalfBandFilter filter(1, 6);
        filter.Design(c.count, c.variant);
        const double gain = HalfBandGainAt(filter, c.cycles);
        EXPECT_GE(gain, c.low) << c.count << "/" << c.variant << " at " << c.cycles;
        EXPECT_LE(gain, c.high) << c.count << "/" << c.variant << " at " << c.cycles;
    }
}

TEST(HalfBandFilter, SubnormalStatesAreFlushed)
{
    CHalfBandFilter filter(1, 6);
    filter.Design(6, 1);
    // A tiny impulse followed by zeros lets the states decay through the subnormal range, below
    // about 2.2e-308. Outputs there must be either zero or still normal.
    filter.Step(1e-300, 0);
    for (int n = 0; n < 200; ++n)
    {
        const double y = filter.Step(0.0, 0);
        EXPECT_TRUE(y == 0.0 || std::fabs(y) >= 2.2250738585072014e-308) << n;
    }
}

TEST(Oversampler, TwoStagesKeepALowSineAndTheLevelCannotPassTheSetup)
{
    struct SIdentity
    {
        double Evaluate(double x) const { return x; }
    } identity;
    COversampler oversampler(1, 2);
    oversampler.SetLevel(2, 3, true);
    double in = 0.0, out = 0.0;
    for (int n = 0; n < 8000; ++n)
    {
        const double x = std::sin(2.0 * HalfBandPi * 0.02 * n);
        double y = x;
        // Works in place on y. The stages shift the phase, so the levels are compared by RMS and
        // not sample by sample.
        oversampler.Process(identity, &y, 2, 1);
        if (n >= 4000)
        {
            in += x * x;
            out += y * y;
        }
    }
    EXPECT_NEAR(1.0, std::sqrt(out / in), 1e-3);
    // The oversampler was set up for two stages, so a request for level 5 ends at 2.
    oversampler.SetLevel(5, 3, true);
    EXPECT_EQ(2, oversampler.GetLevel());
}
