/*
 * Checks the gain filter from its decibel parameter to the samples it writes. Values reach it
 * either through SetGain between blocks or as a ramp carried by the process context, and the tests
 * tell apart a plain copy at unity from the loop that multiplies frames. Where rounding, signed
 * zeros or subnormals matter, results are compared by bit pattern. Further cases cover the
 * parameter range, the descriptor, the response curves and cloning. Init has to come before a gain
 * is set, since earlier values are ignored.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "FilterTestSupport.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/FilterPropertiesVariations.h"
#include "Velmo/Audio/DSP/Filters/Gain.h"

using namespace FilterTest;
using Velmo::Audio::DSP::Filters::CGain;

namespace
{
// The block size of 64 is the upper limit for the blocks in these tests; the longest ramp uses
// exactly that many samples. With applyDefaults set, Init alone already puts the default gain into
// effect.
CFilterInitConfig Defaults()
{
    CFilterInitConfig config;
    config.applyDefaults = true;
    config.maxBlockSize = 64;
    config.rampOrders = 1;
    return config;
}

CGain::Create Stereo(double minGain = -40.0, double maxGain = 40.0, const char* format = "%+.2f")
{
    CGain::Create create;
    create.channelsCount = 2;
    create.minGain = minGain;
    create.maxGain = maxGain;
    create.valueFormat = format;
    return create;
}

// Changes the gain between blocks, without a ramp. The flag marks parameter 0 as changed and has
// to be set before UpdateInputs hands the values over.
void SetGain(IFilter& filter, double decibels)
{
    CFilterProperties properties;
    properties.Resize(filter);
    properties.GetParamValues().SetValue(0, decibels);
    properties.GetDirtyFlags(FilterObjectParams).GetAt(0)->SetDirty();
    filter.UpdateInputs(properties);
}

// Exposes the exact representation, so that +0 and -0 differ and a subnormal is not mistaken for
// zero, which an ordinary float comparison could miss. Copying the bytes avoids the undefined
// behaviour of reading a float through an integer pointer.
uint32_t Bits(float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
} // namespace

TEST(Gain, DecibelsBecomeFactorsOnEveryChannel)
{
    struct Case
    {
        double decibels;
        float factor;
    };
    // A factor is 10^(dB/20): -20 dB gives 0.1, 40 dB gives 100, and 6 dB gives about 1.995.
    const Case cases[] = {{6.0, 1.99526231f}, {-20.0, 0.1f}, {40.0, 100.0f}, {-40.0, 0.01f}, {-6.0, 0.501187234f}};
    const std::vector<float> left = {0.5f, -0.25f, 1.0f, 0.0f}, right = {-1.0f, 0.125f, 0.75f, 0.3f};
    for (const Case& c : cases)
    {
        CGain gain(Stereo());
        gain.Init(48000.0, Defaults());
        SetGain(gain, c.decibels);
        // The output starts at 9, a value no expected product has, so a sample that was never
        // written shows up.
        Buffers in(2, 4), out(2, 4, 9.0f);
        in.Fill(0, left);
        in.Fill(1, right);
        gain.Process(MakeContext(&in, &out, 4));
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_FLOAT_EQ(out.At(0, k), left[k] * c.factor) << c.decibels << " dB, sample " << k;
            EXPECT_FLOAT_EQ(out.At(1, k), right[k] * c.factor) << c.decibels << " dB, sample " << k;
        }
        EXPECT_FALSE(out.IsSilent(0));
    }
}

TEST(Gain, ProcessesInterleavedBuffersInPlace)
{
    CGain gain(Stereo());
    gain.Init(48000.0, Defaults());
    SetGain(gain, -20.0);
    std::vector<float> frames = {1.0f, -1.0f, 0.5f, -0.5f, 0.25f, -0.25f};
    // Both streams view the same array with a stride of two: left takes elements 0, 2 and 4, right
    // takes 1, 3 and 5.
    CAudioStream left(frames.data(), 3, 0, 2, false), right(frames.data(), 3, 1, 2, false);
    // A minimal stream list that borrows its pointers; the two streams above must outlive it.
    struct Pair : Velmo::Containers::IVector<IAudioStream>
    {
        IAudioStream* streams[2];
        int GetCount() const override { return 2; }
        const IAudioStream* GetAt(int i) const override { return streams[i]; }
        IAudioStream* GetAt(int i) override { return streams[i]; }
    } streams;
    streams.streams[0] = &left;
    streams.streams[1] = &right;
    // Passing the same list as input and output makes each sample be overwritten where it was
    // read. A sample scaled twice would come out as 0.01 instead of 0.1.
    gain.Process(MakeContext(&streams, &streams, 3));
    const float expected[] = {0.1f, -0.1f, 0.05f, -0.05f, 0.025f, -0.025f};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(frames[i], expected[i]) << i;
}

TEST(Gain, UnityGainWithoutChangesCopiesAndKeepsSilence)
{
    CGain gain(Stereo());
    gain.Init(48000.0, Defaults());
    ASSERT_EQ(gain.GetLinearGain(), 1.0f);

    // A subnormal sample survives only a copy: the frame path would flush it.
    Buffers in(2, 8, 0.5f), out(2, 8, 9.0f);
    in[0][3] = 1e-40f;
    in.streams[1].SetSilent(true);
    gain.Process(MakeContext(&in, &out, 8));
    // 1e-40 lies below the smallest normal float, about 1.18e-38. Comparing bits proves it arrived
    // unchanged even where float arithmetic treats subnormals as zero.
    EXPECT_EQ(Bits(out.At(0, 3)), Bits(1e-40f));
    EXPECT_EQ(out.At(0, 0), 0.5f);
    EXPECT_TRUE(out.IsSilent(1));

    // Without inputs the outputs are silenced.
    Buffers alone(2, 8, 9.0f);
    gain.Process(MakeContext(nullptr, &alone, 8));
    EXPECT_TRUE(alone.IsSilent(0) && alone.IsSilent(1));
}

TEST(Gain, BlockWithChangesRunsTheFramePathEvenAtUnity)
{
    CGain gain(Stereo());
    gain.Init(48000.0, Defaults());
    CFilterPropertiesVariations variations;
    variations.InitDefaults(gain, 1);
    variations.ComputeRamps(8); // nothing flagged: no ramps, but the block carries variations

    Buffers in(2, 8, 0.5f), out(2, 8, 9.0f);
    in[0][3] = 1e-40f;
    in.streams[1].SetSilent(true);
    CFilterProcessContext context = MakeContext(&in, &out, 8);
    // The mere presence of variations selects the multiplying loop, although the gain is still
    // exactly 1.
    context.variations = &variations;
    gain.Process(context);
    // The same subnormal that a copy preserves is now flushed to positive zero, which shows that
    // the sample went through the arithmetic.
    EXPECT_EQ(Bits(out.At(0, 3)), 0u);
    EXPECT_EQ(out.At(0, 0), 0.5f);
    EXPECT_FALSE(out.IsSilent(1)) << "processed, not copied";
    EXPECT_EQ(out.At(1, 0), 0.0f);
}

TEST(Gain, RampIsGeometricAndEndsExactlyOnTheTarget)
{
    constexpr int n = 64;
    CGain gain(Stereo());
    gain.Init(48000.0, Defaults());
    SetGain(gain, -40.0);
    CFilterPropertiesVariations variations;
    variations.Init(gain, 1);
    // The ramp covers 40 dB in 64 samples, or 0.625 dB per sample. Only the end value is flagged,
    // and that flag is what makes ComputeRamps produce a ramp.
    variations.GetStart().GetParamValues().SetValue(0, -40.0);
    variations.GetEnd().GetParamValues().SetValue(0, 0.0);
    variations.GetEnd().GetDirtyFlags(FilterObjectParams).GetAt(0)->SetDirty();
    variations.ComputeRamps(n);

    Buffers in(2, n, 1.0f), out(2, n);
    CFilterProcessContext context = MakeContext(&in, &out, n);
    context.variations = &variations;
    gain.Process(context);

    // The constant ratio between neighbours is 10^(0.625/20), about 1.0746. Equal steps in
    // decibels are equal factors, not equal differences.
    const double ratio = std::pow(10.0, 40.0 / n * 0.05);
    EXPECT_FLOAT_EQ(out.At(0, 0), 0.01f);
    for (int k = 1; k < n; ++k)
    {
        EXPECT_NEAR(out.At(0, k) / out.At(0, k - 1), ratio, 1e-5) << k;
        EXPECT_EQ(out.At(1, k), out.At(0, k));
    }
    // The first sample carries the start value, so the last one is still a step short of the
    // target: -0.625 dB, about 0.9306.
    EXPECT_NEAR(out.At(0, n - 1), std::pow(10.0, -40.0 / n * 0.05), 1e-4);
    // After the block the gain is the exact target and not the product of 64 rounded steps.
    // Without that, the unity test for the next block would fail and the copy would not be taken.
    EXPECT_EQ(gain.GetLinearGain(), 1.0f);
    variations.ApplyTo(true);

    // The next block without changes is a plain copy again.
    Buffers next(2, n, 0.75f), nextOut(2, n);
    next.streams[0].SetSilent(true);
    gain.Process(MakeContext(&next, &nextOut, n));
    EXPECT_TRUE(nextOut.IsSilent(0));
    EXPECT_EQ(nextOut.At(1, 5), 0.75f);
}

// The fast conversion agrees with the plain power in float over the whole parameter range
// and over the small per-sample increments of ramps.
TEST(Gain, DecibelFactorsMatchThePlainPowerInFloat)
{
    using Velmo::Audio::DSP::Filters::CDecibelsCache;
    // The reference result: the power is computed in double and rounded to float once at the end.
    auto plain = [](double dB) { return float(std::pow(10.0, dB * 0.05)); };
    int differing = 0;
    // Covers -200 to 200 dB in steps of 0.001. Divided by 4096, the same values become increments
    // of at most about 0.049 dB, where the factor is close to 1. Mismatches are counted, so a
    // failure reports one total instead of hundreds of thousands of messages.
    for (int i = -200000; i <= 200000; ++i)
    {
        const double dB = i * 0.001;
        differing += CDecibelsCache::DecibelsToFactor(dB) != plain(dB);
        const double increment = dB / 4096.0;
        differing += CDecibelsCache::DecibelsToFactor(increment) != plain(increment);
    }
    EXPECT_EQ(differing, 0);
    // Asking for -6 twice in a row checks the repeated lookup as well as the first one.
    CDecibelsCache cache;
    EXPECT_EQ(cache.ToFactor(-6.0), plain(-6.0));
    EXPECT_EQ(cache.ToFactor(-6.0), plain(-6.0));
    EXPECT_EQ(cache.ToFactor(0.0), 1.0f);
    // Alternating and rotating values never return another value's factor.
    for (const double dB : {-12.0, -6.0, -12.0, -6.0, 3.0, -12.0, 3.0, 0.0, -6.0})
        EXPECT_EQ(cache.ToFactor(dB), plain(dB)) << dB;
}

// Ramped blocks through every frame loop (mono and stereo contiguous, a general channel
// count, interleaved streams) agree bit for bit with a plain loop that steps the factor per
// sample, over blocks whose ramps go up, down, and stay.
TEST(Gain, RampedBlocksMatchAPlainSteppedLoopBitForBit)
{
    // An odd length leaves a remainder for a loop that works in groups: 37 is four groups of eight
    // and five samples.
    constexpr int n = 37;
    for (const int channels : {1, 2, 3})
        for (const bool interleaved : {false, true})
        {
            CGain::Create create = Stereo(-60.0, 60.0);
            create.channelsCount = channels;
            CGain gain(create);
            gain.Init(48000.0, Defaults());
            SetGain(gain, -3.0);
            CFilterPropertiesVariations variations;
            variations.Init(gain, 1);
            variations.GetStart().GetParamValues().SetValue(0, -3.0);
            // Rounded to float just as the filter's own gain is, since a reference kept in double
            // would already differ in the last bits.
            float reference = float(std::pow(10.0, -3.0 * 0.05));
            double from = -3.0;
            // From -3 dB the first ramp falls by 14.5 dB, about 0.392 dB per sample or a factor of
            // 0.956. The repeated 4.25 gives a ramp whose step is exactly 1.
            for (const double to : {-17.5, 4.25, 4.25, -0.5})
            {
                variations.GetEnd().GetParamValues().SetValue(0, to);
                variations.GetEnd().GetDirtyFlags(FilterObjectParams).GetAt(0)->SetDirty();
                variations.ComputeRamps(n);
                Buffers in(channels, n), out(channels, n);
                std::vector<float> interleavedIn(size_t(channels) * n), interleavedOut(size_t(channels) * n);
                for (int c = 0; c < channels; ++c)
                    for (int k = 0; k < n; ++k)
                        in[c][k] = interleavedIn[size_t(k) * channels + c] = std::sin(0.3f * k + c) * 0.9f;
                CFilterProcessContext context = MakeContext(&in, &out, n);
                Interleaved stridedIn(interleavedIn.data(), channels, n);
                Interleaved stridedOut(interleavedOut.data(), channels, n);
                // Only the context is redirected; the planar input still serves as the source of
                // the expected values.
                if (interleaved)
                {
                    context.inputs = &stridedIn;
                    context.outputs = &stridedOut;
                }
                context.variations = &variations;
                gain.Process(context);

                // The step is rounded to float once and then applied repeatedly, so the reference
                // gathers the same rounding as the filter. A fresh power for each sample would be
                // more accurate but would not match bit for bit.
                const float step = float(std::pow(10.0, (to - from) / n * 0.05));
                float g = reference;
                for (int k = 0; k < n; ++k)
                {
                    for (int c = 0; c < channels; ++c)
                    {
                        const float expected = in[c][k] * g;
                        const float got = interleaved ? interleavedOut[size_t(k) * channels + c] : out.At(c, k);
                        ASSERT_EQ(Bits(got), Bits(expected)) << channels << interleaved << to << " " << c << "," << k;
                    }
                    // Stepping after the inner loop gives the channels of a frame the same factor
                    // and leaves the first frame at the start gain.
                    g *= step;
                }
                // Closes the block. The next pass sets no start value, yet its expected ramp
                // begins at the target just reached.
                variations.ApplyTo(true);
                // Restarts from the exact target and drops the drift accumulated in g, as the
                // filter must do too.
                reference = float(std::pow(10.0, to * 0.05));
                EXPECT_EQ(gain.GetLinearGain(), reference);
                from = to;
            }
        }
}

TEST(Gain, TinyProductsComeOutAsExactZero)
{
    // The lower limit is widened to -200 so that -180 dB lies inside the range.
    CGain gain(Stereo(-200.0, 40.0));
    gain.Init(48000.0, Defaults());
    SetGain(gain, -180.0); // 1e-9
    // 1e-31 times 1e-9 is 1e-40, a subnormal. The bit comparison demands +0 for the negative
    // sample as well, so a -0 would fail.
    Buffers in(2, 4, 1e-31f), out(2, 4, 9.0f);
    in[1][2] = -1e-31f;
    gain.Process(MakeContext(&in, &out, 4));
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(Bits(out.At(c, k)), 0u) << c << "," << k;
}

TEST(Gain, DefaultIsZeroDecibelsClampedIntoTheRange)
{
    struct Case
    {
        double minGain, maxGain, expected;
    };
    // Zero decibels is used when the range contains it, otherwise the nearest limit: 6..40 gives
    // 6, and -40..-6 gives -6.
    const Case cases[] = {{-60.0, 60.0, 0.0}, {6.0, 40.0, 6.0}, {-40.0, -6.0, -6.0}, {-40.0, 40.0, 0.0}};
    for (const Case& c : cases)
    {
        CGain gain(Stereo(c.minGain, c.maxGain));
        const auto* info = gain.GetInputParamInfos().GetAt(0);
        EXPECT_EQ(info->GetDefault(), c.expected) << c.minGain << ".." << c.maxGain;
        EXPECT_EQ(info->GetMin(), c.minGain);
        EXPECT_EQ(info->GetMax(), c.maxGain);
        // No gain is set here; Init applies the clamped default, so 6 dB must already show as a
        // factor of about 1.995.
        gain.Init(44100.0, Defaults());
        EXPECT_FLOAT_EQ(gain.GetLinearGain(), float(std::pow(10.0, c.expected * 0.05)));
    }
}

TEST(Gain, DescribesItselfAndItsResponse)
{
    CGain gain(Stereo(-40.0, 40.0, "%+.1f"));
    const IConstFilterProductInfo& product = gain.GetProductInfo();
    EXPECT_STREQ(product.GetName(), "Gain");
    EXPECT_STREQ(product.GetVersion(), "2.0");
    EXPECT_STREQ(product.GetVendor(), "Ostrand Audio");
    EXPECT_EQ(product.GetCategory(), 13);

    ASSERT_EQ(gain.GetInputParamInfos().GetCount(), 1);
    const auto* param = gain.GetInputParamInfos().GetAt(0);
    EXPECT_STREQ(param->GetName(), "Gain");
    EXPECT_STREQ(param->GetUnit(), "dB");
    EXPECT_EQ(param->GetType(), 2);
    char* text = nullptr;
    // The text is returned in an array that the caller owns and must release with delete[].
    param->GetValueToText()->ValueToText(3.0, &text);
    EXPECT_STREQ(text, "+3.0");
    delete[] text;

    ASSERT_EQ(gain.GetOutputCurveInfos().GetCount(), 2);
    const auto* magnitude = gain.GetOutputCurveInfos().GetAt(0);
    const auto* phase = gain.GetOutputCurveInfos().GetAt(1);
    EXPECT_STREQ(magnitude->GetName(), "Frequency Response (Gain)");
    EXPECT_STREQ(phase->GetName(), "Frequency Response (Phase)");
    EXPECT_EQ(magnitude->GetXInfo().GetMin(), 20.0);
    EXPECT_EQ(magnitude->GetXInfo().GetMax(), 22000.0);
    EXPECT_STREQ(magnitude->GetXInfo().GetUnit(), "Hz");
    // The curve's axis is in factors, not decibels: -40 and 40 dB become 0.01 and 100, and the
    // default of 1 is 0 dB.
    EXPECT_EQ(magnitude->GetYInfo().GetMin(), 0.01);
    EXPECT_EQ(magnitude->GetYInfo().GetMax(), 100.0);
    EXPECT_EQ(magnitude->GetYInfo().GetDefault(), 1.0);
    EXPECT_STREQ(phase->GetYInfo().GetName(), "Phase");
    EXPECT_EQ(phase->GetYInfo().GetMax(), 1.0);

    const IProcessInfo& io = gain.GetProcessInfo();
    EXPECT_EQ(io.GetInputs().GetCount(), 2);
    EXPECT_EQ(io.GetIOConfigurations().GetCount(), 2);
    EXPECT_EQ(gain.GetLatency(), 0);
    EXPECT_EQ(gain.GetTailSize(), 0);
}

TEST(Gain, ResponseCurveFollowsTheGainAndFlagsOnlyRealChanges)
{
    CGain gain(Stereo());
    gain.Init(48000.0, Defaults());
    SetGain(gain, 20.0);
    DirtyFlags& flags = gain.GetOutputCurveDirtyFlags();
    ASSERT_EQ(flags.GetCount(), 2);
    // Curves and flags are brought up to date by this call. At 20 dB the magnitude becomes 10 and
    // is flagged, while the phase stays at zero and keeps its flag clear.
    gain.UpdateOutputObjects();
    EXPECT_TRUE(flags.GetAt(0)->IsDirty());
    EXPECT_FALSE(flags.GetAt(1)->IsDirty());
    EXPECT_FLOAT_EQ(float(gain.GetOutputCurves().GetValue(0).Evaluate(1000.0)), 10.0f);
    EXPECT_EQ(gain.GetOutputCurves().GetValue(1).Evaluate(1000.0), 0.0);

    // Cleared by hand so that the second update, with the same gain, can show that it does not
    // raise the flag again.
    flags.GetAt(0)->ClearDirty();
    gain.UpdateOutputObjects();
    EXPECT_FALSE(flags.GetAt(0)->IsDirty());
}

TEST(Gain, IgnoresValuesBeforeInitAndSkipsBlocksWithTooFewStreams)
{
    CGain gain(Stereo());
    SetGain(gain, 20.0);
    EXPECT_EQ(gain.GetLinearGain(), 1.0f);

    gain.Init(48000.0, Defaults());
    SetGain(gain, 20.0);
    // One input stream is too few for a two-channel filter. The block is then left as it was,
    // still holding 9, unlike a block with no inputs at all, whose outputs are silenced.
    Buffers mono(1, 8, 0.5f), out(2, 8, 9.0f);
    gain.Process(MakeContext(&mono, &out, 8));
    EXPECT_EQ(out.At(0, 0), 9.0f);
    EXPECT_EQ(out.At(1, 7), 9.0f);
}

TEST(Gain, CloneSharesTheDescriptorAndProcessesAlike)
{
    CGain gain(Stereo());
    // The caller owns the clone. It shares the product description by address but has output
    // curves of its own.
    std::unique_ptr<IFilter> clone(gain.Clone());
    EXPECT_EQ(&clone->GetProductInfo(), &gain.GetProductInfo());
    EXPECT_EQ(clone->GetInputParamInfos().GetAt(0)->GetMin(), -40.0);
    EXPECT_NE(&clone->GetOutputCurves(), &gain.GetOutputCurves());

    // The clone was made before Init, so both filters need their own Init and gain before their
    // outputs can be compared.
    for (IFilter* filter : {static_cast<IFilter*>(&gain), clone.get()})
    {
        filter->Init(48000.0, Defaults());
        SetGain(*filter, -6.0);
    }
    Buffers in(2, 16, 0.8f), a(2, 16), b(2, 16);
    gain.Process(MakeContext(&in, &a, 16));
    clone->Process(MakeContext(&in, &b, 16));
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(a.At(1, k), b.At(1, k));
}
