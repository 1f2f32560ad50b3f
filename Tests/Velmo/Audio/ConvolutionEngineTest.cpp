/*
 * Compares a two-stage FFT convolver with a plain time-domain sum over seeded noise. An engine is
 * initialised with two block sizes and an impulse response, then fed in calls of varying size, and
 * its output must match the sum from the first sample on, with no delay. Engine state runs on from
 * call to call, so separate runs on one engine form a single stream unless Reset or Init comes
 * between them. The contract tests cover failing and empty setups, in-place use, reset, copies and
 * interleaved responses.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Support/CaseName.h"
#include "Velmo/Audio/DSP/Algorithm/TwoStageFFTConvolver.h"

using fftconvolver::TwoStageFFTConvolver;

namespace
{
// The same seed repeats the same samples, so failures can be reproduced. Callers use different
// seeds for response and input to keep the two unrelated.
std::vector<float> Noise(size_t n, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<float> samples(n);
    for (float& s : samples)
        s = value(random);
    return samples;
}

// Time-domain reference: y[t] = sum over k of h[k] x[t - k], in double.
std::vector<double> DirectConvolution(const std::vector<float>& x, const std::vector<float>& h, size_t length)
{
    std::vector<double> y(x.size(), 0.0);
    for (size_t t = 0; t < x.size(); ++t)
    {
        double sum = 0.0;
        // Input before time 0 counts as silence: at t = 2 with 5 coefficients, just k = 0, 1 and 2
        // contribute. The length must not exceed h.size(). The result is as long as x, so what
        // would ring on after the input is dropped.
        const size_t last = std::min(t + 1, length);
        for (size_t k = 0; k < last; ++k)
            sum += double(h[k]) * double(x[t - k]);
        y[t] = sum;
    }
    return y;
}

// Largest deviation relative to the reference's peak.
double RelativeError(const std::vector<float>& actual, const std::vector<double>& expected)
{
    double peak = 0.0, error = 0.0;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        peak = std::max(peak, std::fabs(expected[i]));
        error = std::max(error, std::fabs(double(actual[i]) - expected[i]));
    }
    // A silent reference has no peak to divide by, so the absolute error is returned instead.
    // Otherwise an error of 0.00001 against a peak of 50 counts as 2e-7.
    return peak > 0.0 ? error / peak : error;
}

// Feeds `input` in calls of the given sizes, cycling.
std::vector<float> RunEngine(TwoStageFFTConvolver& engine, const std::vector<float>& input, const std::vector<int>& calls)
{
    std::vector<float> output(input.size());
    size_t done = 0;
    for (size_t c = 0; done < input.size(); ++c)
    {
        // The last call is cut to what is left: 4429 samples in calls of 64 end with one of 13.
        // The list must not be empty and needs a positive size, or the loop would make no
        // progress.
        const size_t n = std::min(input.size() - done, size_t(calls[c % calls.size()]));
        engine.Process(input.data() + done, output.data() + done, n);
        done += n;
    }
    return output;
}

// head and tail are the block sizes passed to Init, and calls is the cycle of call sizes for
// RunEngine.
struct EngineCase
{
    size_t head;
    size_t tail;
    size_t irLength;
    std::vector<int> calls;
};

class ConvolutionEngine : public testing::TestWithParam<EngineCase>
{
};
} // namespace

// Lengths sit on and around the stage boundaries (head block, 4x head, tail block, twice the
// tail block where the tail stage starts); calls of odd sizes cross every boundary.
TEST_P(ConvolutionEngine, EqualsDirectConvolutionWithoutLatency)
{
    const EngineCase& c = GetParam();
    const std::vector<float> ir = Noise(c.irLength, 7);
    // At least twice the response length, so the full response is in use for the second half. The
    // extra 333 samples make the input end off the block boundaries.
    const std::vector<float> input = Noise(std::max<size_t>(2 * c.irLength, 4096) + 333, 11);
    TwoStageFFTConvolver engine;
    ASSERT_TRUE(engine.Init(c.head, c.tail, ir.data(), ir.size()));
    EXPECT_EQ(c.irLength, engine.GetIRLength());
    // The comparison is strict: with a tail block of 512, a response of 1024 needs no tail stage
    // and one of 1025 does.
    EXPECT_EQ(c.irLength > 2 * c.tail, engine.HasTailStage());
    const std::vector<float> output = RunEngine(engine, input, c.calls);
    EXPECT_LT(RelativeError(output, DirectConvolution(input, ir, ir.size())), 1e-6);
}

// Besides the boundary lengths, the list has a head block of 60, which is no power of two, equal
// head and tail blocks, and a tail block smaller than the head.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, ConvolutionEngine,
    testing::Values(EngineCase{64, 512, 1, {64}}, EngineCase{64, 512, 63, {64}}, EngineCase{64, 512, 64, {64}},
                    EngineCase{64, 512, 65, {17, 64, 5}}, EngineCase{64, 512, 255, {64}},
                    EngineCase{64, 512, 256, {64}}, EngineCase{64, 512, 257, {100}},
                    EngineCase{64, 512, 1023, {64}}, EngineCase{64, 512, 1024, {1, 63, 64}},
                    EngineCase{64, 512, 1025, {64}}, EngineCase{64, 512, 1500, {64}},
                    EngineCase{64, 512, 3000, {37, 64, 200}}, EngineCase{60, 256, 5000, {60}},
                    EngineCase{256, 2048, 4095, {256}}, EngineCase{256, 2048, 4097, {256}},
                    EngineCase{256, 4096, 12000, {256, 100}}, EngineCase{512, 512, 3000, {512, 7}},
                    EngineCase{128, 64, 2000, {128}}), Velmo::Tests::CaseName());

TEST(ConvolutionEngineContract, ZeroBlockFailsEmptyIRIsSilentOutputMayAliasInputAndResetKeepsIR)
{
    const std::vector<float> ir = Noise(700, 3);
    TwoStageFFTConvolver engine;
    EXPECT_FALSE(engine.Init(0, 256, ir.data(), ir.size()));
    EXPECT_FALSE(engine.Init(64, 0, ir.data(), ir.size()));

    std::vector<float> block(64, 1.0f);
    // A length of 0 is a valid setup, unlike a block size of 0. Process must then overwrite the
    // ones in the block with zeros, not leave them.
    ASSERT_TRUE(engine.Init(64, 128, ir.data(), 0));
    engine.Process(block.data(), block.data(), block.size());
    EXPECT_TRUE(std::all_of(block.begin(), block.end(), [](float v) { return v == 0.0f; }));

    // An impulse in place returns the IR itself from its first sample on.
    ASSERT_TRUE(engine.Init(64, 128, ir.data(), ir.size()));
    std::vector<float> impulse(1024, 0.0f);
    impulse[0] = 1.0f;
    std::vector<float> copy = impulse;
    // The output is discarded; this run just moves the engine away from its initial state. After
    // Reset, without another Init, the next run must again yield the response from its first
    // sample.
    RunEngine(engine, copy, {64});
    engine.Reset();
    std::vector<float> inPlace = impulse;
    for (size_t done = 0; done < inPlace.size(); done += 64)
        engine.Process(inPlace.data() + done, inPlace.data() + done, 64);
    for (size_t i = 0; i < ir.size(); ++i)
        ASSERT_NEAR(ir[i], inPlace[i], 1e-6f) << i;
    for (size_t i = ir.size(); i < inPlace.size(); ++i)
        ASSERT_NEAR(0.0f, inPlace[i], 1e-6f) << i;
}

TEST(ConvolutionEngineContract, CopiesConvolveLikeTheOriginalFromAnyPointAndStrideReadsInterleavedIR)
{
    const std::vector<float> stereo = Noise(2 * 1500, 5);
    std::vector<float> right(1500);
    for (size_t i = 0; i < right.size(); ++i)
        right[i] = stereo[2 * i + 1];
    TwoStageFFTConvolver engine;
    // Starting at element 1 with a stride of 2 picks out the right channel. The length counts
    // samples of that channel, 1500, not the 3000 floats in the buffer.
    ASSERT_TRUE(engine.Init(64, 256, stereo.data() + 1, right.size(), 2));
    TwoStageFFTConvolver copy;
    copy = engine;
    const std::vector<float> input = Noise(5000, 9);
    const std::vector<double> expected = DirectConvolution(input, right, right.size());
    // The original runs first, so a copy that shared its history would no longer start from
    // silence and would miss the reference.
    EXPECT_LT(RelativeError(RunEngine(engine, input, {64}), expected), 1e-6);
    EXPECT_LT(RelativeError(RunEngine(copy, input, {64}), expected), 1e-6);

    // A copy taken midway carries the history on: both continue with the same samples.
    TwoStageFFTConvolver original;
    ASSERT_TRUE(original.Init(64, 256, right.data(), right.size()));
    std::vector<float> first(input.begin(), input.begin() + 2500), rest(input.begin() + 2500, input.end());
    // 2500 is 39 * 64 + 4, so the copy is taken 4 samples into a head block, and the partly filled
    // block has to be carried over too.
    RunEngine(original, first, {64, 37});
    TwoStageFFTConvolver midway(original);
    const std::vector<float> fromOriginal = RunEngine(original, rest, {64});
    const std::vector<float> fromCopy = RunEngine(midway, rest, {64});
    // Exact equality holds because both engines do the same arithmetic from the same state. The
    // reference check below shows that this state includes the first 2500 samples, whose echoes
    // reach into the rest.
    EXPECT_EQ(fromOriginal, fromCopy);
    EXPECT_LT(RelativeError(fromCopy, std::vector<double>(expected.begin() + 2500, expected.end())), 1e-6);
}
