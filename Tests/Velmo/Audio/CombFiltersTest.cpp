/*
 * Checks a feed-forward comb filter and its recursive counterpart by running known signals through
 * them and comparing samples, delays, tail sizes and response curves with values worked out by
 * hand. The helpers initialise a filter at 48 kHz, write its two parameters and push one mono
 * buffer through a single Process call. A filter keeps its state between feeds, so consecutive
 * feeds continue one stream, which the delay glide relies on. Curves take a separate path: they
 * are read after UpdateOutputObjects has run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "FilterTestSupport.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/Filters/CombFilter.h"
#include "Velmo/Audio/DSP/Filters/CombFilterIIR.h"
#include "Velmo/Serialization/MemDataObject.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace CombFiltersTestLocal
{

using namespace FilterTest;
using namespace Velmo::Audio::DSP::Filters;
using namespace Velmo::Audio::DSP::Functions;

namespace
{
constexpr double Rate = 48000.0;
constexpr double Pi = 3.141592653589793;

CFilterInitConfig Defaults()
{
    CFilterInitConfig config;
    config.applyDefaults = true;
    config.maxBlockSize = 8192;
    return config;
}

// Writes both parameters by index and raises their dirty flags so that UpdateInputs sees them as
// changed. The gain is a percentage: 50 shows up as a factor of 0.5 in the samples below.
void SetParams(IFilter& filter, double frequency, double gain)
{
    CFilterProperties properties;
    properties.Resize(filter);
    properties.GetParamValues().SetValue(0, frequency);
    properties.GetParamValues().SetValue(1, gain);
    properties.GetDirtyFlags(FilterObjectParams).GetAt(0)->SetDirty();
    properties.GetDirtyFlags(FilterObjectParams).GetAt(1)->SetDirty();
    filter.UpdateInputs(properties);
}

// Initialised with these values, so the delay sits at its target.
template <class Filter>
void Start(Filter& filter, double frequency, double gain)
{
    filter.Init(Rate, Defaults());
    SetParams(filter, frequency, gain);
    // Has to follow SetParams, because the reset jumps to whatever target is set at that moment;
    // reset first, and the new delay would be approached by a glide.
    filter.ResetDSP();
}

std::vector<float> Feed(IFilter& filter, const std::vector<float>& input)
{
    const int n = int(input.size());
    Buffers in(1, n), out(1, n);
    in.Fill(0, input);
    filter.Process(MakeContext(&in, &out, n));
    return std::vector<float>(out[0], out[0] + n);
}

// The length must be at least 1, since the first element is written unconditionally.
std::vector<float> Impulse(int length)
{
    std::vector<float> x(size_t(length), 0.0f);
    x[0] = 1.0f;
    return x;
}
} // namespace

TEST(CombResponse, FeedForwardGainAndReading)
{
    EXPECT_EQ(1.0, CCombFilterGain().Evaluate(1234.0));
    CCombFilterGain comb;
    comb.wet = 1.0;
    comb.delay = 48.0;
    comb.invSampleRate = 1.0 / Rate;
    // A delay of 48 samples is one whole period at 1000 Hz, so the paths add up to 2. At 500 Hz it
    // is half a period and they cancel; at 250 Hz it is a quarter, giving |1 - j| = sqrt(2).
    EXPECT_NEAR(2.0, comb.Evaluate(0.0), 1e-12);
    EXPECT_NEAR(2.0, comb.Evaluate(1000.0), 1e-12);
    EXPECT_NEAR(0.0, comb.Evaluate(500.0), 1e-7);
    EXPECT_NEAR(std::sqrt(2.0), comb.Evaluate(250.0), 1e-12);
    comb.wet = -1.0;
    EXPECT_NEAR(0.0, comb.Evaluate(0.0), 1e-7);
    EXPECT_NEAR(0.0, comb.Evaluate(3000.0), 1e-6);
    // 2000 Hz is another null of the inverted comb. A squared magnitude rounded slightly below
    // zero there would turn into NaN under a square root.
    EXPECT_FALSE(std::isnan(comb.Evaluate(2000.0)));

    Velmo::Serialization::CMemDataObject onlyWet;
    ASSERT_TRUE(onlyWet.WriteDouble("wet", 0.5));
    // An incomplete object reports failure but still loads what it has. The absent fields fall
    // back to their defaults instead of keeping the 48 samples and the rate set above.
    EXPECT_FALSE(comb.DeSerialize(onlyWet));
    EXPECT_EQ(1.0, comb.dry);
    EXPECT_EQ(0.5, comb.wet);
    EXPECT_EQ(0.0, comb.delay);
    EXPECT_EQ(0.0, comb.invSampleRate);
}

TEST(CombFilter, LineSizeMixAndDelay)
{
    CCombFilter comb({1});
    Start(comb, 1000.0, 0.0);
    EXPECT_EQ(4096, comb.GetLineSize());
    std::vector<float> input(200);
    for (int i = 0; i < 200; ++i)
        input[size_t(i)] = float(std::sin(i * 0.37) + 0.1 * i);
    // Exact comparison: at zero gain the delayed path must not disturb even the last bit.
    EXPECT_EQ(input, Feed(comb, input));

    CCombFilter full({1});
    Start(full, 1000.0, 100.0);
    const std::vector<float> out = Feed(full, input);
    // 48000 / 1000 gives 48 samples of delay, and the line starts silent, so the first 48 outputs
    // are the input alone.
    for (int n = 0; n < 200; ++n)
        EXPECT_FLOAT_EQ(input[size_t(n)] + (n >= 48 ? input[size_t(n - 48)] : 0.0f), out[size_t(n)]) << n;

    // 10.25 samples: 0.75 x[n - 10] + 0.25 x[n - 11].
    CCombFilter fractional({1});
    Start(fractional, Rate / 10.25, 50.0);
    const std::vector<float> impulse = Feed(fractional, Impulse(16));
    EXPECT_NEAR(0.5 * 0.75, impulse[10], 1e-6);
    EXPECT_NEAR(0.5 * 0.25, impulse[11], 1e-6);
    EXPECT_EQ(0.0f, impulse[12]);
    // The tail is the whole part of the delay: 10.25 gives 10, and 48.9 further down gives 48
    // rather than 49.
    EXPECT_EQ(10, fractional.GetTailSize());
}

TEST(CombFilter, DelayGlidesByATenthEvery50ms)
{
    CCombFilter comb({1});
    Start(comb, 1000.0, 50.0);
    SetParams(comb, 500.0, 50.0);
    // 2400 samples are 50 ms, after which a tenth of the 48-sample gap is left: 91.2. The next
    // 4800 samples shrink it by another factor of 100, to 0.048. Silence is enough, as the glide
    // does not depend on the signal.
    Feed(comb, std::vector<float>(2400));
    EXPECT_NEAR(48.0 + 0.9 * 48.0, comb.GetCurrentDelay(), 0.01);
    Feed(comb, std::vector<float>(4800));
    EXPECT_NEAR(96.0 - 0.001 * 48.0, comb.GetCurrentDelay(), 0.01);
    SetParams(comb, 1000.0, 50.0);
    comb.ResetDSP();
    EXPECT_EQ(48.0, comb.GetCurrentDelay());

    CCombFilter tail({1});
    Start(tail, Rate / 48.9, 50.0);
    EXPECT_EQ(48, tail.GetTailSize());
}

TEST(CombFilter, CurvesFollowMixOnce)
{
    CCombFilter comb({1});
    Start(comb, 1000.0, 0.0);
    // Uses up the change pending from the setup, so the flags raised later can come only from the
    // new mix.
    comb.UpdateOutputObjects();
    DirtyFlags& flags = comb.GetOutputCurveDirtyFlags();
    flags.GetAt(0)->ClearDirty();
    flags.GetAt(1)->ClearDirty();
    SetParams(comb, 1000.0, 50.0);
    comb.UpdateOutputObjects();
    EXPECT_TRUE(flags.GetAt(0)->IsDirty());
    EXPECT_TRUE(flags.GetAt(1)->IsDirty());
    flags.GetAt(0)->ClearDirty();
    comb.UpdateOutputObjects();
    EXPECT_FALSE(flags.GetAt(0)->IsDirty());
    EXPECT_NEAR(1.5, comb.GetOutputCurves().GetValue(0).Evaluate(1000.0), 1e-12);
}

TEST(CombFilterIIR, ImpulseRingsAtTheLoopDelay)
{
    CCombFilterIIR zero({1});
    Start(zero, 1000.0, 0.0);
    const std::vector<float> input = {0.5f, -1.0f, 0.25f, 0.0f, 0.75f};
    EXPECT_EQ(input, Feed(zero, input));

    CCombFilterIIR comb({1});
    Start(comb, 1000.0, 50.0);
    const std::vector<float> out = Feed(comb, Impulse(200));
    // The loop is one sample longer than the nominal 48, so echoes land at multiples of 49, each
    // half the previous one, and sample 48 is still zero.
    EXPECT_EQ(1.0f, out[0]);
    EXPECT_EQ(0.5f, out[49]);
    EXPECT_EQ(0.25f, out[98]);
    EXPECT_EQ(0.125f, out[147]);
    EXPECT_EQ(0.0f, out[48]);
}

TEST(CombFilterIIR, ResponseMatchesTheMeasuredComb)
{
    for (double feedback : {50.0, -70.0, 90.0})
    {
        CCombFilterIIR comb({1});
        Start(comb, 1000.0, feedback);
        comb.UpdateOutputObjects();
        constexpr int length = 1 << 15;
        // The response is cut after 32768 samples, or 668 round trips. Even at a feedback of 0.9
        // the remainder is around 1e-30, far too small to affect the 0.01 dB tolerance.
        const std::vector<float> h = Feed(comb, Impulse(length));
        // 979.59 Hz is 48000 / 49, where the real loop peaks; a curve computed for 48 samples
        // would put the peak at 1000 Hz instead.
        for (double f : {0.0, 250.0, 979.59, 1000.0, 3333.0})
        {
            std::complex<double> sum;
            for (int n = 0; n < length; ++n)
                sum += double(h[size_t(n)]) * std::polar(1.0, -2.0 * Pi * f / Rate * n);
            EXPECT_NEAR(20 * std::log10(std::abs(sum)), comb.GetOutputCurves().GetValue(1).Evaluate(f), 0.01)
                << feedback << " at " << f;
        }
    }
}

// At +-100 % the recursion is kept just below unity gain: the state stays bounded and the tail
// covers the decay, so stopping after the tail cuts nothing audible.
TEST(CombFilterIIR, FullFeedbackStaysBoundedAndTailCoversTheDecay)
{
    CCombFilterIIR comb({1});
    Start(comb, 1000.0, 100.0);
    EXPECT_LT(comb.GetFeedback(), 1.0);
    // A constant 1 is the worst case for positive feedback g: the output climbs towards the
    // geometric sum 1 / (1 - g).
    const std::vector<float> out = Feed(comb, std::vector<float>(48000, 1.0f));
    for (float y : out)
        ASSERT_LE(std::fabs(y), 1.0f / (1.0f - float(CCombFilterIIR::MaxFeedback)) + 1.0f);

    CCombFilterIIR ring({1});
    Start(ring, 1000.0, -100.0);
    const int tail = ring.GetTailSize();
    EXPECT_GT(tail, 48);
    // One sample longer than the tail, so that index tail is the first sample after it.
    std::vector<float> impulse = Impulse(tail + 1);
    const std::vector<float> decay = Feed(ring, impulse);
    EXPECT_LT(std::fabs(decay[size_t(tail)]), 1e-4);
    float loudestEarly = 0.0f;
    // Starts at 1 because sample 0 is the impulse itself; the echoes after it must still be loud,
    // which shows that the long tail is needed.
    for (int n = 1; n < 2000; ++n)
        loudestEarly = std::max(loudestEarly, std::fabs(decay[size_t(n)]));
    EXPECT_GT(loudestEarly, 0.9f);
}

} // namespace CombFiltersTestLocal
