/*
 * Checks a convolution effect against direct convolution in double precision, and its impulse
 * response (IR) preparation against samples worked out by hand. Tests of the running effect hand
 * over an IR with SetIR, wait until the preparation task has published the next generation, and
 * then call Process, which installs the prepared set. Where a test needs the IR in full from the
 * first sample, it runs an empty block first, because an idle effect installs a set without a
 * crossfade. The ConvolverIR tests call the static preparation functions directly, with no effect
 * and no task. One further test runs processing, IR changes and output refreshes on three threads
 * at once.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <thread>

#include "ConvolverTestSupport.h"
#include "EffectTestSupport.h"
#include "Velmo/Audio/AudioData.h"
#include "Velmo/Audio/AudioDataPropertyValue.h"
#include "Velmo/Audio/DSP/Filters/Convolver.h"
#include "Velmo/Core/RefCountItem.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace ConvolverTestLocal
{

using namespace FilterTest;
using namespace ConvolverTestSupport;
using Velmo::Audio::CAudioData;
using Velmo::Audio::CAudioDataPropertyValue;
using Velmo::Audio::DSP::Filters::CBgFFTConvolver;
using Velmo::Audio::DSP::Filters::CConvolver;

namespace
{
std::vector<float> Noise(size_t n, unsigned seed, float scale = 1.0f)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(-scale, scale);
    std::vector<float> samples(n);
    for (float& s : samples)
        s = value(random);
    return samples;
}

// n may be 0. The tests use such an empty block to make the effect idle, so that a waiting set is
// installed without a crossfade.
void ProcessSamples(CConvolver& convolver, Buffers& in, Buffers& out, int n)
{
    CFilterProcessContext context = MakeContext(&in, &out, n);
    convolver.Process(context);
}

// Reference result, summed in double so that its own rounding stays far below the 1e-6 limit of
// the tests. The output is cut to the input's length, without the ringing after it. The test k <=
// t also keeps the unsigned index t - k from wrapping below zero.
std::vector<double> Direct(const std::vector<float>& x, const std::vector<float>& h)
{
    std::vector<double> y(x.size(), 0.0);
    for (size_t t = 0; t < x.size(); ++t)
        for (size_t k = 0; k < h.size() && k <= t; ++k)
            y[t] += double(h[k]) * double(x[t - k]);
    return y;
}
} // namespace

TEST(Convolver, TransparentWithoutIRThenConvolvesEveryChannelWithAMonoIRWithoutLatency)
{
    CConvolver convolver(2);
    InitAndSettle(convolver, 48000.0, 64);
    EXPECT_EQ(0, convolver.GetTailSize());
    Buffers in(2, 64), out(2, 64);
    const std::vector<float> noise = Noise(64, 1);
    in.Fill(0, noise);
    in.Fill(1, noise);
    ProcessSamples(convolver, in, out, 64);
    for (int k = 0; k < 64; ++k)
        ASSERT_EQ(noise[size_t(k)], out.At(1, k));

    // Energy below 1 at the effect's rate: used unchanged.
    const std::vector<float> ir = Noise(3000, 2, 0.01f);
    Buffers none(2, 0), noneOut(2, 0);
    ProcessSamples(convolver, none, noneOut, 0);
    SetIR(convolver, MakeIR({ir}, 48000.0));
    // Generation 1 is the set without an IR that Init caused, so the first IR set afterwards is
    // generation 2. Waiting for 1 here would return at once, before the IR is ready.
    ASSERT_TRUE(WaitForGeneration(convolver, 2));
    convolver.UpdateOutputParams();
    EXPECT_NEAR(3000.0 / 48000.0, convolver.GetSecondaryOutputParamValues().GetValue(0), 1e-12);

    // The effect was idle (the last block was empty): the set is installed at once.
    ProcessSamples(convolver, none, noneOut, 0);
    EXPECT_FALSE(convolver.IsCrossfading());
    EXPECT_EQ(3000, convolver.GetTailSize());
    const std::vector<float> input = Noise(6400, 3);
    std::vector<float> left, right;
    for (size_t done = 0; done < input.size(); done += 64)
    {
        // The input is cut into 100 blocks of 64 samples. The engine has to carry its history
        // across them, since the 3000-sample IR spans almost 47 blocks.
        std::vector<float> part(input.begin() + long(done), input.begin() + long(done) + 64);
        in.Fill(0, part);
        in.Fill(1, part);
        ProcessSamples(convolver, in, out, 64);
        for (int k = 0; k < 64; ++k)
        {
            left.push_back(out.At(0, k));
            right.push_back(out.At(1, k));
        }
    }
    const std::vector<double> expected = Direct(input, ir);
    // The largest error of both channels is measured relative to the peak of the expected signal,
    // so the limit does not depend on the IR's level.
    double peak = 0.0, error = 0.0;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        peak = std::max(peak, std::fabs(expected[i]));
        error = std::max({error, std::fabs(left[i] - expected[i]), std::fabs(right[i] - expected[i])});
    }
    EXPECT_LT(error / peak, 1e-6);
}

TEST(Convolver, NewIRWhileRunningCrossfadesOver40msAndAParamChangeWaitsForTheEnd)
{
    CConvolver convolver(1);
    InitAndSettle(convolver, 44100.0, 64);
    Buffers in(1, 64, 1.0f), out(1, 64);
    SetIR(convolver, MakeIR({{1.0f}}, 44100.0));
    ASSERT_TRUE(WaitForGeneration(convolver, 2));
    ProcessSamples(convolver, in, out, 64);
    // Set 1 was installed with a crossfade from the empty set (a copy of the input): both
    // give 1 here.
    for (int i = 0; i < 40; ++i)
        ProcessSamples(convolver, in, out, 64);
    // The loop above ran 40 * 64 = 2560 samples. A 40 ms crossfade takes 1764 samples at 44100 Hz,
    // so it must be over, and the next IR starts from a settled state.
    ASSERT_FALSE(convolver.IsCrossfading());
    EXPECT_FLOAT_EQ(1.0f, out.At(0, 63));

    SetIR(convolver, MakeIR({{0.5f}}, 44100.0));
    ASSERT_TRUE(WaitForGeneration(convolver, 3));
    std::vector<float> output;
    // This block installs the 0.5 set, so output[0] is the first sample of the crossfade and the
    // indexes below count from its start.
    ProcessSamples(convolver, in, out, 64);
    for (int k = 0; k < 64; ++k)
        output.push_back(out.At(0, k));
    EXPECT_TRUE(convolver.IsCrossfading());
    // A change during the crossfade is prepared but not installed before the end.
    SetIR(convolver, MakeIR({{0.25f}}, 44100.0));
    ASSERT_TRUE(WaitForGeneration(convolver, 4));
    // The loop stops at 30 blocks, 1920 samples. That is past the 1764 samples of this crossfade
    // but too early for the following one to have finished.
    while (output.size() < 1900)
    {
        ProcessSamples(convolver, in, out, 64);
        for (int k = 0; k < 64; ++k)
            output.push_back(out.At(0, k));
    }
    // The fade moves by 25 / 44100 per sample and so reaches 1 after 1764 samples, which is 40 ms.
    // With a constant input of 1 the output falls in a straight line from 1 to 0.5: at k = 1000
    // the fade is at 0.567 and the output is 0.717.
    const float step = float(25.0 / 44100.0);
    for (int k : {0, 1, 500, 1000, 1700})
        EXPECT_NEAR(1.0f - 0.5f * std::min(1.0f, step * float(k)), output[size_t(k)], 1e-4f) << k;
    EXPECT_NEAR(0.5f, output[1765], 1e-6f);
    // The third set starts its own crossfade only after the second one ended.
    EXPECT_TRUE(convolver.IsCrossfading());
    // The fade from 0.5 to 0.25 can have run for at most 1920 - 1764 = 156 samples, so the output
    // has not reached 0.25 yet.
    EXPECT_GT(output.back(), 0.25f);
}

TEST(Convolver, StereoIRConvolvesTwoOfFourChannelsAndPassesTheOthers)
{
    CConvolver convolver(4);
    InitAndSettle(convolver, 48000.0, 64);
    // The right IR has its 0.25 at index 1, so that channel is delayed by one sample: its output
    // is 0 at sample 0 and 0.25 from sample 1 on. This shows that each channel gets its own IR and
    // not a copy of the left one.
    SetIR(convolver, MakeIR({{0.5f, 0.0f}, {0.0f, 0.25f}}, 48000.0));
    ASSERT_TRUE(WaitForGeneration(convolver, 2));
    Buffers none(4, 0), noneOut(4, 0);
    ProcessSamples(convolver, none, noneOut, 0);
    Buffers in(4, 64, 1.0f), out(4, 64);
    ProcessSamples(convolver, in, out, 64);
    EXPECT_FLOAT_EQ(0.5f, out.At(0, 10));
    EXPECT_NEAR(0.0f, out.At(1, 0), 1e-6f);
    EXPECT_FLOAT_EQ(0.25f, out.At(1, 10));
    EXPECT_FLOAT_EQ(1.0f, out.At(2, 10));
    EXPECT_FLOAT_EQ(1.0f, out.At(3, 10));
    // A channel beyond the IR's two has no engine at all; its input is passed through, as the two
    // checks above show.
    EXPECT_EQ(nullptr, convolver.GetCurrentEngine(2));
}

TEST(Convolver, LongIRUsesTheBackgroundTailAndAChangedBlockSizeClearsTheSets)
{
    CConvolver convolver(2);
    InitAndSettle(convolver, 48000.0, 512);
    const std::vector<float> ir = Noise(70000, 4, 0.003f);
    SetIR(convolver, MakeIR({ir}, 48000.0));
    ASSERT_TRUE(WaitForGeneration(convolver, 2));
    Buffers none(2, 0), noneOut(2, 0);
    ProcessSamples(convolver, none, noneOut, 0);
    // The engine's type tells whether the tail is handed to the background. For 70000 samples at
    // block 512 the tail block is 16384, and the 70000 - 2 * 16384 = 37232 samples behind the head
    // reach the 32768 needed for it.
    EXPECT_NE(nullptr, dynamic_cast<const CBgFFTConvolver*>(convolver.GetCurrentEngine(0)));
    // The second channel's engine is a copy of the first, also with its stages in the background.
    EXPECT_NE(nullptr, dynamic_cast<const CBgFFTConvolver*>(convolver.GetCurrentEngine(1)));
    EXPECT_EQ(70000, convolver.GetTailSize());

    const std::vector<float> input = Noise(40 * 512, 5);
    std::vector<float> left, right;
    Buffers in(2, 512), out(2, 512);
    for (size_t done = 0; done < input.size(); done += 512)
    {
        std::vector<float> part(input.begin() + long(done), input.begin() + long(done) + 512);
        in.Fill(0, part);
        in.Fill(1, part);
        ProcessSamples(convolver, in, out, 512);
        for (int k = 0; k < 512; ++k)
        {
            left.push_back(out.At(0, k));
            right.push_back(out.At(1, k));
        }
    }
    std::vector<double> expected(input.size(), 0.0);
    for (size_t t = 0; t < input.size(); ++t)
        for (size_t k = 0; k <= t && k < ir.size(); ++k)
            expected[t] += double(ir[k]) * double(input[t - k]);
    double peak = 0.0, error = 0.0;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        peak = std::max(peak, std::fabs(expected[i]));
        error = std::max({error, std::fabs(left[i] - expected[i]), std::fabs(right[i] - expected[i])});
    }
    EXPECT_LT(error / peak, 1e-6);

    // The engines are built for one block size, so a second Init with 256 instead of 512 must drop
    // them. Until an IR is prepared again there is no engine and no tail.
    InitAndSettle(convolver, 48000.0, 256);
    EXPECT_EQ(nullptr, convolver.GetCurrentEngine(0));
    EXPECT_EQ(0, convolver.GetTailSize());
}

// At short blocks a long IR's large head stage and its tail are handed to the pool in the
// same block (one wake-up, the tails behind the heads): the output through both, in two
// channels with their own IRs, equals direct convolution.
TEST(Convolver, ShortBlocksWithALongStereoIRMatchDirectConvolutionThroughTheTail)
{
    CConvolver convolver(2);
    InitAndSettle(convolver, 48000.0, 64);
    // Each channel has its own IR and its own input, so a mix-up of channels on the pool would
    // show. The expected energy is 33000 * 0.01² / 3 = 1.1 per IR, above the limit of 1 under
    // which an IR is used unchanged, so params are passed explicitly below and the output is
    // compared with the unscaled IRs.
    const std::vector<float> irs[2] = {Noise(33000, 8, 0.01f), Noise(33000, 9, 0.01f)};
    SetIR(convolver, MakeIR({irs[0], irs[1]}, 48000.0), {100.0, 0.0, 0.0});
    ASSERT_TRUE(WaitForGeneration(convolver, 2));
    Buffers none(2, 0), noneOut(2, 0);
    ProcessSamples(convolver, none, noneOut, 0);
    ASSERT_NE(nullptr, dynamic_cast<const CBgFFTConvolver*>(convolver.GetCurrentEngine(1)));

    // Three tail blocks: the first tail result plays from 8192 on.
    const std::vector<float> inputs[2] = {Noise(3 * 4096, 10), Noise(3 * 4096, 11)};
    std::vector<float> outputs[2];
    Buffers in(2, 64), out(2, 64);
    for (size_t done = 0; done < inputs[0].size(); done += 64)
    {
        for (int c = 0; c < 2; ++c)
            in.Fill(c, std::vector<float>(inputs[c].begin() + long(done), inputs[c].begin() + long(done) + 64));
        ProcessSamples(convolver, in, out, 64);
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 64; ++k)
                outputs[c].push_back(out.At(c, k));
    }
    for (int c = 0; c < 2; ++c)
    {
        const std::vector<double> expected = Direct(inputs[c], irs[c]);
        double peak = 0.0, error = 0.0;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            peak = std::max(peak, std::fabs(expected[i]));
            error = std::max(error, std::fabs(outputs[c][i] - expected[i]));
        }
        EXPECT_LT(error / peak, 1e-6) << c;
    }
}

TEST(ConvolverIR, TailBlocksAndEngineKindsFollowBlockSizeAndLength)
{
    // The tail block is a multiple of the effect's block that depends on the length: 8 * 512 =
    // 4096 for 10000 samples and 32 * 512 = 16384 for 40000. A block size of 0 must still give a
    // usable size, here 32.
    EXPECT_EQ(4096, CConvolver::TailBlockSize(512, 10000));
    EXPECT_EQ(16384, CConvolver::TailBlockSize(512, 40000));
    EXPECT_EQ(16384, CConvolver::TailBlockSize(512, 70000));
    EXPECT_EQ(64 * 64, CConvolver::TailBlockSize(64, 96000));
    EXPECT_EQ(16 * 2, CConvolver::TailBlockSize(0, 100));
    // States the rule for a background tail: what remains after two tail blocks must be at least
    // two more tail blocks, and at least 1024 samples. At block 512, 40000 samples leave 40000 -
    // 32768 = 7232, which is too few, while 70000 leave 37232, which is enough.
    auto background = [](int block, int length) {
        const int tail = CConvolver::TailBlockSize(block, length);
        return length - 2 * tail >= std::max(1024, 2 * tail);
    };
    EXPECT_FALSE(background(512, 10000));
    EXPECT_FALSE(background(512, 40000));
    EXPECT_TRUE(background(512, 70000));
}

namespace
{
// One preparation case: the settings to apply and the check of the outcome. The shared loop at the
// end of the test gives each case a fresh copy of the same source.
struct IRCase
{
    const char* name;
    CConvolver::ConvolverSettings settings;
    // The rate the effect runs at. The cases use the source's own 48000, so a change of length
    // comes from the settings and not from a rate conversion.
    double effectRate;
    // Checks the processed IR against the source.
    std::function<void(const std::vector<float>& source, const CConvolver::SProcessedIR& result)> check;
};

// Copies the prepared samples out, so they stay valid without the result. The cast only gives
// access to the streams; nothing is written through it. The count comes from result.length, which
// is the prepared length and can be shorter than the source.
std::vector<float> Samples(const CConvolver::SProcessedIR& result, int channel = 0)
{
    auto& data = const_cast<Velmo::Audio::DSP::IAudioData&>(*result.data);
    const float* s = data.GetStreams().GetAt(channel)->GetSamples();
    return std::vector<float>(s, s + result.length);
}

CConvolver::ConvolverSettings Defaults()
{
    CConvolver::ConvolverSettings s;
    // Normalization 1 divides by the energy, 2 divides by the peak, and 0 leaves the level alone.
    // Cases that compare samples exactly switch it to 0.
    s.normalization = 1;
    return s;
}
} // namespace

TEST(ConvolverIR, PreparationStepsShapeTheIRAsTheParamsAsk)
{
    // A sawtooth of period 50 that runs from -0.5 to 0.48. Its energy is 83.4 and its peak 0.5,
    // reached at index 0, so both kinds of normalization have a visible effect.
    std::vector<float> ramp(1000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 0.02f * float(i % 50) - 0.5f; // energy well above 1
    std::vector<IRCase> cases;
    {
        IRCase c{"mix 0 gives a unit impulse", Defaults(), 48000.0, {}};
        // With no wet part, only the dry signal is left. As an IR that is a single 1 at index 0,
        // which reproduces the input.
        c.settings.mix = 0.0;
        c.check = [](const std::vector<float>&, const CConvolver::SProcessedIR& r) {
            const std::vector<float> s = Samples(r);
            EXPECT_FLOAT_EQ(1.0f, s[0]);
            for (size_t i = 1; i < s.size(); ++i)
                ASSERT_EQ(0.0f, s[i]) << i;
        };
        cases.push_back(c);
    }
    {
        IRCase c{"energy normalization divides by the energy", Defaults(), 48000.0, {}};
        c.check = [](const std::vector<float>& src, const CConvolver::SProcessedIR& r) {
            // The divisor is the energy itself, not its square root: the first sample becomes -0.5
            // / 83.4 = -0.006. The step of 97 below has no common factor with the period of 50, so
            // the check meets different points of the sawtooth.
            double energy = 0.0;
            for (float v : src)
                energy += double(v) * v;
            const std::vector<float> s = Samples(r);
            for (size_t i = 0; i < s.size(); i += 97)
                ASSERT_NEAR(src[i] / energy, s[i], 1e-6) << i;
        };
        cases.push_back(c);
    }
    {
        IRCase c{"amplitude normalization divides by the peak", Defaults(), 48000.0, {}};
        c.settings.normalization = 2;
        c.check = [](const std::vector<float>& src, const CConvolver::SProcessedIR& r) {
            const std::vector<float> s = Samples(r);
            EXPECT_NEAR(-1.0f, s[0], 1e-6f);
            EXPECT_NEAR(src[10] / 0.5f, s[10], 1e-6f);
        };
        cases.push_back(c);
    }
    {
        IRCase c{"an octave up halves the IR and doubles the energy factor", Defaults(), 48000.0, {}};
        // Reading the source at twice the speed leaves 1000 * 0.5 = 500 samples, with 2 samples
        // allowed for the edges. Resampled data cannot refer to the source, so the result has to
        // own a copy.
        c.settings.rateRatio = 0.5;
        c.check = [](const std::vector<float>& src, const CConvolver::SProcessedIR& r) {
            EXPECT_NEAR(500, r.length, 2);
            EXPECT_NE(nullptr, r.copy);
        };
        cases.push_back(c);
    }
    {
        IRCase c{"start 50 % then length 50 % keeps 250 samples from 500", Defaults(), 48000.0, {}};
        c.settings.normalization = 0;
        // The length is a share of what the start trim left, not of the whole IR: 1000 samples
        // lose the first 500, and half of the remaining 500 gives source samples 500 to 749. Taken
        // from the whole, it would be 500 samples.
        c.settings.start = 0.5;
        c.settings.length = 0.5;
        c.check = [](const std::vector<float>& src, const CConvolver::SProcessedIR& r) {
            ASSERT_EQ(250, r.length);
            const std::vector<float> s = Samples(r);
            EXPECT_EQ(src[500], s[0]);
            EXPECT_EQ(src[749], s[249]);
        };
        cases.push_back(c);
    }
    {
        IRCase c{"reverse comes before the start trim", Defaults(), 48000.0, {}};
        c.settings.normalization = 0;
        // Reversing first puts source sample 999 - i at index i; trimming 100 samples then leaves
        // 899 in front and 0 at the end. In the other order the result would start with source
        // sample 999.
        c.settings.reverse = true;
        c.settings.start = 0.1;
        c.check = [](const std::vector<float>& src, const CConvolver::SProcessedIR& r) {
            ASSERT_EQ(900, r.length);
            const std::vector<float> s = Samples(r);
            EXPECT_EQ(src[899], s[0]);
            EXPECT_EQ(src[0], s[899]);
        };
        cases.push_back(c);
    }
    for (double rate : {0.0, 9.0, -9.0})
    {
        IRCase c{"fade in over 10 %", Defaults(), 48000.0, {}};
        c.settings.normalization = 0;
        c.settings.fadeIn = 0.1;
        c.settings.fadeInRate = rate;
        // The rate bends the fade curve: 0 gives the exponent 4, 9 gives 4 * 10 = 40, and -9 gives
        // 4 / 10 = 0.4. Halfway through the fade, at i = 50, the gain is 0.0625 for rate 0 and
        // about 0.76 for rate -9.
        const double exponent = rate > 0 ? 4.0 * (1.0 + rate) : 4.0 / (1.0 - rate);
        // The exponent is captured by value because the check runs in the loop further down, after
        // this variable is gone.
        c.check = [exponent](const std::vector<float>& src, const CConvolver::SProcessedIR& r) {
            const std::vector<float> s = Samples(r);
            for (int i : {0, 1, 37, 50, 99, 100, 500})
                ASSERT_NEAR(src[size_t(i)] * std::pow(std::min(1.0, i / 100.0), exponent), s[size_t(i)], 1e-6) << i;
        };
        cases.push_back(c);
    }
    {
        IRCase c{"fade out counts from the end", Defaults(), 48000.0, {}};
        c.settings.normalization = 0;
        c.settings.fadeOut = 0.1;
        // The fade covers the last 100 samples with the gain ((999 - i) / 100)^4. The last sample
        // gets 0, index 989 gets 0.1^4, and index 800 lies before the fade and stays exact.
        c.check = [](const std::vector<float>& src, const CConvolver::SProcessedIR& r) {
            const std::vector<float> s = Samples(r);
            EXPECT_EQ(0.0f, s[999]);
            EXPECT_NEAR(src[989] * std::pow(0.1, 4.0), s[989], 1e-7);
            EXPECT_EQ(src[800], s[800]);
        };
        cases.push_back(c);
    }
    for (const IRCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The source must outlive the result: when no step changes the samples, result.data points
        // at the source itself and there is no copy.
        auto ir = MakeIR({ramp}, 48000.0);
        CConvolver::SProcessedIR result;
        ASSERT_TRUE(CConvolver::ProcessImpulseResponse(*ir, c.settings, c.effectRate, result));
        c.check(ramp, result);
    }
}

TEST(ConvolverIR, QuietIRIsUsedUnchangedAndTrailingNearSilenceShortensOnlyTheEngine)
{
    // The first half has an energy of 1000 * 0.01² = 0.1, below 1, so energy normalization leaves
    // it alone. The second half at 1e-12 is not zero, but it lies below the 1e-10 limit given to
    // EffectiveLength.
    std::vector<float> ir(2000, 1e-12f);
    for (int i = 0; i < 1000; ++i)
        ir[size_t(i)] = 0.01f;
    auto data = MakeIR({ir}, 48000.0);
    CConvolver::SProcessedIR result;
    ASSERT_TRUE(CConvolver::ProcessImpulseResponse(*data, Defaults(), 48000.0, result));
    EXPECT_EQ(nullptr, result.copy);
    EXPECT_EQ(data.get(), result.data);
    // The prepared length keeps the quiet end; only the effective length of 1000 leaves it out.
    EXPECT_EQ(2000, result.length);
    EXPECT_EQ(1000, CConvolver::EffectiveLength(*data, 0, 2000, 1e-10));
    EXPECT_FLOAT_EQ(4.0f * 4.0f, CConvolver::MeasureEnergy(*MakeIR({{0.0f}, {4.0f}}, 1.0)));
    EXPECT_FLOAT_EQ(4.0f, CConvolver::MeasurePeak(*MakeIR({{1.0f}, {-4.0f}}, 1.0)));
    // Without data the energy is reported as 1, so dividing by it changes nothing, while the peak
    // is 0.
    CAudioData empty;
    EXPECT_FLOAT_EQ(1.0f, CConvolver::MeasureEnergy(empty));
    EXPECT_FLOAT_EQ(0.0f, CConvolver::MeasurePeak(empty));
}

TEST(Convolver, CurvesShowThePreparedIRAndItsSpectrum)
{
    CConvolver convolver(1);
    InitAndSettle(convolver, 48000.0, 64);
    // Without an IR the impulse curve is flat at 0 and the spectrum is 1, matching an effect that
    // passes its input through.
    EXPECT_EQ(0.0, convolver.GetOutputCurves().GetValue(0).Evaluate(0.5));
    EXPECT_EQ(1.0, convolver.GetOutputCurves().GetValue(1).Evaluate(1000.0));
    std::vector<float> impulse(100, 0.0f);
    impulse[0] = 1.0f;
    SetIR(convolver, MakeIR({impulse}, 48000.0));
    ASSERT_TRUE(WaitForGeneration(convolver, 2));
    // The curves change only on this call, so it has to come after the wait for the new set.
    convolver.UpdateOutputObjects();
    EXPECT_TRUE(convolver.GetOutputCurveDirtyFlags().GetAt(1)->IsDirty());
    EXPECT_EQ(1.0, convolver.GetOutputCurves().GetValue(0).Evaluate(0.0));
    EXPECT_EQ(0.0, convolver.GetOutputCurves().GetValue(0).Evaluate(0.5));
    // A single 1 at index 0 contains all frequencies equally, so its magnitude is 1 from 0 Hz
    // upwards.
    for (double f : {0.0, 100.0, 5000.0, 20000.0})
        EXPECT_NEAR(1.0, convolver.GetOutputCurves().GetValue(1).Evaluate(f), 1e-9) << f;
}

// The audio thread processes while another thread keeps changing the IR and a third
// refreshes the outputs: sets and curves cross only under the worker's lock.
// Every fourth IR is long enough for engines with their tail and large head stages on the
// pool (handed over and waited for by the processing thread, and by pool threads during
// crossfades, while replaced engines are freed on the preparation task).
TEST(ConvolverThreads, ProcessingIRChangesAndOutputRefreshesMeet)
{
    CConvolver convolver(2);
    InitAndSettle(convolver, 48000.0, 128);
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        // The lengths cycle through 500, 3500, 6500 and 36000 samples. The IRs are at 44100 Hz and
        // the effect runs at 48000 Hz, so each preparation also has to convert the rate.
        for (int i = 0; i < 30; ++i)
            SetIR(convolver,
                  MakeIR({Noise(size_t(i % 4 == 3 ? 36000 : 500 + 3000 * (i % 4)), unsigned(i), 0.01f)}, 44100.0),
                  {double(20 * (i % 5))});
        stop = true;
    });
    std::thread refresher([&] {
        while (!stop)
        {
            convolver.UpdateOutputObjects();
            convolver.UpdateOutputParams();
            (void)convolver.GetOutputCurves().GetValue(0).Evaluate(0.3);
        }
    });
    Buffers in(2, 128, 0.5f), out(2, 128);
    // Runs at least 201 blocks, even if the changer finishes early, and at most 3000, even if it
    // is slow.
    for (int i = 0; i < 3000 && !(stop && i > 200); ++i)
        ProcessSamples(convolver, in, out, 128);
    // Both threads use the convolver by reference, so they must have ended before it goes out of
    // scope.
    changer.join();
    refresher.join();
    // Which IRs are sounding at this point depends on timing, so only finite output can be
    // demanded.
    for (int k = 0; k < 128; ++k)
        ASSERT_TRUE(std::isfinite(out.At(0, k)));
}

// Impulse responses from outside: nothing crashes, and what is used is finite.
TEST(ConvolverIR, HostileImpulseResponsesAreRefusedOrMadeFinite)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct SCase
    {
        const char* name;
        std::unique_ptr<CAudioData> ir;
        // The return value expected from ProcessImpulseResponse, the same for all three
        // normalizations. True also covers an empty IR and one with invalid samples, whose result
        // must then be finite.
        bool usable;
    };
    std::vector<SCase> cases;
    cases.push_back({"no channels", std::make_unique<CAudioData>(), true});
    cases.back().ir->sampleRate = 48000.0;
    cases.push_back({"no samples", MakeIR({{}}, 48000.0), true});
    cases.push_back({"not a number", MakeIR({{0.5f, nan, 0.25f}}, 48000.0), true});
    cases.push_back({"infinite", MakeIR({{inf, 0.5f}, {0.1f, -inf}}, 48000.0), true});
    // Each value is a valid float, just below the maximum of about 3.4e38, but the square of one
    // already exceeds the float range.
    cases.push_back({"huge", MakeIR({{3e38f, 3e38f, 3e38f}}, 48000.0), false});
    cases.push_back({"rate 0", MakeIR({{0.5f, 0.25f}}, 0.0), false});
    for (SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        for (int normalization : {0, 1, 2})
        {
            CConvolver::ConvolverSettings settings;
            settings.normalization = normalization;
            // A mix of 0.5 brings both the dry impulse and the source's samples into the result.
            settings.mix = 0.5;
            CConvolver::SProcessedIR result;
            const bool usable = CConvolver::ProcessImpulseResponse(*c.ir, settings, 48000.0, result);
            EXPECT_EQ(c.usable, usable);
            if (!usable)
                continue;
            auto& data = const_cast<Velmo::Audio::DSP::IAudioData&>(*result.data);
            for (int ch = 0; ch < data.GetStreams().GetCount(); ++ch)
                for (int64_t i = 0; i < result.length; ++i)
                    ASSERT_TRUE(std::isfinite(data.GetStreams().GetAt(ch)->GetSamples()[i])) << ch << " " << i;
        }
    }
}

// An IR that cannot be used keeps the one in use.
TEST(Convolver, AnUnusableIRKeepsThePreviousOne)
{
    CConvolver convolver(1);
    InitAndSettle(convolver, 48000.0, 64);
    SetIR(convolver, MakeIR({{0.5f}}, 48000.0));
    ASSERT_TRUE(WaitForGeneration(convolver, 2));
    SetIR(convolver, MakeIR({{0.25f, 0.25f}}, 0.0));
    // A refused IR publishes no generation, so there is nothing to wait for; the pause gives the
    // task time to look at it.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(2, convolver.GetPreparedGeneration());
    // The lengths tell the two IRs apart: 1 sample for the one in use, 2 for the refused one.
    EXPECT_EQ(1, convolver.GetPreparedLength());
    Buffers none(1, 0), noneOut(1, 0), in(1, 64, 1.0f), out(1, 64);
    ProcessSamples(convolver, none, noneOut, 0);
    ProcessSamples(convolver, in, out, 64);
    EXPECT_FLOAT_EQ(0.5f, out.At(0, 5));
}

} // namespace ConvolverTestLocal
