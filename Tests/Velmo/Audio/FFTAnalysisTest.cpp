/*
 * Checks a real-input FFT by its spectrum, its round trip and its use from several threads, and an
 * analyzer that turns pushed samples into instant and peak levels in decibels. The analyzer is
 * configured first and then fed until a block is complete. Update then returns true once, after
 * which GetInstant and GetPeak hold the new levels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "Velmo/Audio/DSP/Algorithm/FFT.h"
#include "Velmo/Audio/DSP/Algorithm/FFTAnalyzer.h"
#include "Velmo/Math/LookupTable.h"

using namespace Velmo::Audio::DSP::Algorithm;
using Table = Velmo::Core::TLookupTable<double, Velmo::Core::TConstrainedSplineInterpolator<double, double>>;
using Analyzer = TFFTAnalyzer<float, double, Table>;

namespace
{
constexpr double Pi = 3.141592653589793;
}

TEST(RealFFT, ForwardGivesTheSpectrumAndInverseRestores)
{
    constexpr int n = 64;
    CRealFFT fft(n);
    ASSERT_EQ(n, fft.GetSize());
    std::vector<double> data(n), original(n);
    // The cosine completes 5 periods and the sine 9 in the 64 samples, so each falls on one bin
    // and a bin between them, such as 7, stays at zero.
    for (int i = 0; i < n; ++i)
        original[size_t(i)] = data[size_t(i)] = 0.5 + std::cos(2 * Pi * 5 * i / n) + 0.25 * std::sin(2 * Pi * 9 * i / n);
    fft.Forward(data.data());
    // The forward transform is unscaled. The constant 0.5 gives 0.5 * 64 = 32, the unit cosine n /
    // 2 = 32, and the 0.25 sine -0.25 * 32 = -8 in the imaginary part.
    EXPECT_NEAR(0.5 * n, CRealFFT::Re(data.data(), n, 0), 1e-9);
    EXPECT_NEAR(0.5 * n, CRealFFT::Re(data.data(), n, 5), 1e-9);
    EXPECT_NEAR(-0.125 * n, CRealFFT::Im(data.data(), n, 9), 1e-9);
    EXPECT_NEAR(0.0, CRealFFT::Re(data.data(), n, 7), 1e-9);
    EXPECT_EQ(0.0, CRealFFT::Im(data.data(), n, n / 2));
    // The inverse is unscaled too, so the round trip multiplies by n and the caller has to divide.
    fft.Inverse(data.data());
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR(original[size_t(i)], data[size_t(i)] / n, 1e-12);

    // The refused sizes are zero, a negative one and two that are not powers of two.
    for (int bad : {0, 3, 100, -8})
        EXPECT_FALSE(CRealFFT().SetSize(bad)) << bad;
}

// Plans made and released from several threads at once (the planner is not thread-safe).
TEST(RealFFT, ConcurrentPlanningIsSerialised)
{
    std::vector<std::thread> threads;
    std::vector<int> failures(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &failures] {
            for (int i = 0; i < 50; ++i)
            {
                // Sizes run from 16 to 512, and each thread starts at a different one, so plans of
                // different sizes are made at the same time.
                CRealFFT fft(1 << (4 + (i + t) % 6));
                std::vector<double> data(size_t(fft.GetSize()), 1.0);
                fft.Forward(data.data());
                // The sum of n ones is exactly n in a double, so no tolerance is needed. Each
                // thread writes only its own counter, which therefore needs no lock.
                if (data[0] != double(fft.GetSize()))
                    ++failures[size_t(t)];
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(std::vector<int>(4, 0), failures);
}

TEST(FFTAnalyzer, SineOnABinReadsMinusSixDecibels)
{
    constexpr double rate = 44100.0;
    constexpr int n = 2048;
    Analyzer analyzer;
    analyzer.SetFloor(-200.0);
    analyzer.Configure(rate, n, 0, 0, 1, 22000.0);
    EXPECT_EQ(1023, analyzer.GetInstant().GetCount());
    EXPECT_NEAR(rate * 1023 / 2047, analyzer.GetInstant().GetMax(), 1e-9);

    const int bin = 100;
    // About 2153.3 Hz, which puts exactly 100 periods into the 2048 samples and so centres the
    // sine on bin 100.
    const double f = bin * rate / n;
    for (int i = 0; i < n; ++i)
        analyzer.Push(float(std::sin(2 * Pi * f * i / rate)));
    ASSERT_TRUE(analyzer.Update());
    // No samples have arrived since the last call, so there is nothing new to analyse.
    EXPECT_FALSE(analyzer.Update());
    const double* levels = analyzer.GetInstant().GetData();
    int loudest = 0;
    for (int b = 1; b < analyzer.GetInstant().GetCount(); ++b)
        if (levels[b] > levels[loudest])
            loudest = b;
    EXPECT_EQ(bin, loudest);
    // A full-scale sine reads as half its amplitude: 20 log10(0.5) = -6.02 dB.
    EXPECT_NEAR(-6.02, levels[bin], 0.05);
    EXPECT_EQ(levels[bin], analyzer.GetPeak().GetData()[bin]);
}

TEST(FFTAnalyzer, ThresholdsFloorAndPeakDecay)
{
    constexpr double rate = 48000.0;
    constexpr int n = 256;
    Analyzer analyzer;
    analyzer.SetFloor(-120.0);
    analyzer.Configure(rate, n, 0, 0, 1, 24000.0);
    // The threshold is a power, hence the factor 2 in the exponent: -60 dB becomes 10^-6.
    analyzer.SetThresholds(std::pow(10.0, 2.0 * -60.0 * 0.05), 0.0);
    analyzer.SetPeakDecay(0.001);
    for (int i = 0; i < n; ++i)
        analyzer.Push(float(std::sin(2 * Pi * 10.0 * i / n)));
    ASSERT_TRUE(analyzer.Update());
    const double loud = analyzer.GetInstant().GetData()[10];
    EXPECT_GT(loud, -7.0);
    EXPECT_EQ(-120.0, analyzer.GetInstant().GetData()[40]); // below the -60 dB threshold

    // Silence: the instant level drops to the floor, the peak decays by n x 0.001 dB.
    analyzer.PushSilence(n / 2);
    for (int i = 0; i < n / 2; ++i)
        analyzer.Push(0.0f);
    ASSERT_TRUE(analyzer.Update());
    EXPECT_EQ(-120.0, analyzer.GetInstant().GetData()[10]);
    // 256 samples at 0.001 dB each lower the peak by 0.256 dB. PushSilence and Push supplied half
    // of them each, so both have to count towards the block and the decay.
    EXPECT_NEAR(loud - n * 0.001, analyzer.GetPeak().GetData()[10], 1e-9);
}
