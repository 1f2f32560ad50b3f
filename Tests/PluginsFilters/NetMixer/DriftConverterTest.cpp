#include "PluginsFilters/NetMixer/DriftConverter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace Velmo::Audio::IO::TCPIO
{
namespace
{

// Runs `input` (stereo, the second channel the first negated) through the converter in blocks
// of `block`, the ratio of block k given by `ratio(k)`; returns the first channel's output and
// checks that the second one mirrors it.
template <class Ratio>
std::vector<float> Convert(CDriftConverter& converter, const std::vector<float>& input, int block, Ratio ratio)
{
    std::vector<float> left(input.size()), right(input.size());
    for (size_t i = 0; i < input.size(); ++i)
        right[i] = -(left[i] = input[i]);
    std::vector<float> out;
    std::vector<float> a, b;
    for (size_t at = 0, k = 0; at < input.size(); at += size_t(block), ++k)
    {
        const int n = int(std::min(input.size() - at, size_t(block)));
        const double r = ratio(int(k));
        const int capacity = CDriftConverter::MaxOutput(n, r);
        a.assign(size_t(capacity), 0.0f);
        b.assign(size_t(capacity), 0.0f);
        const float* in[] = {left.data() + at, right.data() + at};
        const int strides[] = {1, 1};
        float* outs[] = {a.data(), b.data()};
        const int made = converter.Process(in, strides, n, r, outs, capacity);
        for (int i = 0; i < made; ++i)
            EXPECT_EQ(b[size_t(i)], -a[size_t(i)]);
        out.insert(out.end(), a.begin(), a.begin() + made);
    }
    return out;
}

std::vector<float> Noise(size_t count)
{
    std::vector<float> noise(count);
    uint32_t seed = 7;
    for (float& v : noise)
        v = float(int32_t(seed = seed * 1664525u + 1013904223u)) * 4.6e-10f;
    return noise;
}

// At a ratio of exactly 1 every quality passes noise through bit for bit, delayed by the
// converter's own delay, over blocks shorter and longer than its chunk: the output starts on
// the stream's first sample (no zero history ahead of it) and holds the delay back.
TEST(DriftConverter, RatioOnePassesThroughExactly)
{
    const std::vector<float> noise = Noise(20000);
    for (int quality : {0, 1, 2})
        for (int block : {64, 333, 2500})
        {
            SCOPED_TRACE(testing::Message() << "quality " << quality << ", block " << block);
            CDriftConverter converter(2, quality);
            ASSERT_TRUE(converter.IsValid());
            const int delay = converter.GetConverterDelay();
            EXPECT_GT(delay, 0);
            EXPECT_EQ(converter.GetDelay(), delay);
            const std::vector<float> out = Convert(converter, noise, block, [](int) { return 1.0; });
            ASSERT_EQ(out.size(), noise.size() - size_t(delay));
            EXPECT_FALSE(converter.IsConverting());
            EXPECT_TRUE(std::equal(out.begin(), out.end(), noise.begin()));
        }
}

// A converter that converts from a stream's first block on (another rate, or a correction
// known before the stream) starts on the stream's audio too, and gives out each block's audio
// at once even where the ratio is far above 1: a cosine, whose first sample is
// its peak, comes out without the converter's zero start ahead of it, as many samples as the
// ratio asks less the delay held back, and without a click after its onset.
TEST(DriftConverter, AStreamConvertedFromItsStartBeginsOnItsAudio)
{
    constexpr double Amplitude = 0.5;
    const double w = 2.0 * M_PI * 441.0 / 44100.0;
    std::vector<float> cosine(16384);
    for (size_t i = 0; i < cosine.size(); ++i)
        cosine[i] = float(Amplitude * std::cos(w * double(i)));
    for (const double ratio : {48000.0 / 44100.0, 1.0 - 300e-6, 44100.0 / 48000.0, 12.0})
        for (int quality : {0, 2})
        {
            SCOPED_TRACE(testing::Message() << "ratio " << ratio << ", quality " << quality);
            CDriftConverter converter(2, quality);
            const std::vector<float> out = Convert(converter, cosine, 256, [&](int) { return ratio; });
            ASSERT_GT(out.size(), size_t(64));
            EXPECT_TRUE(converter.IsConverting());
            EXPECT_GT(out[0], Amplitude * 0.25) << "starts on silence";
            // No more than the ratio asks less the delay held back (which grows by the ratio's
            // inverse when the converter filters below the input's band).
            const double delay = converter.GetConverterDelay();
            EXPECT_LE(double(out.size()), (double(cosine.size()) - delay) * ratio + 3.0);
            EXPECT_GE(double(out.size()), (double(cosine.size()) - 2.0 * delay) * ratio - 3.0);
            // Past the band-limited onset the output is the cosine at the ratio's spacing.
            double worst = 0.0;
            for (size_t i = size_t(4.0 * delay); i + 1 < out.size(); ++i)
                worst = std::max(worst, std::fabs(double(out[i + 1]) - 2.0 * out[i] + out[i - 1]));
            // A sample skipped or repeated would step it by Amplitude * w / ratio (2.6e-3 at
            // 12 times); the fastest filter's images at 12 times are a tenth of that.
            EXPECT_LT(worst, Amplitude * w * w / (ratio * ratio) * 1.01 + 5e-4);
        }
}

// A sine passed through, then converted 200 ppm slow and fast, then handed back: the output has
// no discontinuity anywhere (its second difference stays within the sine's own), as many
// samples come out as the ratios ask, and after the hand-back the samples are the input's
// again, bit for bit, a whole number of samples later.
TEST(DriftConverter, TakesOverAndHandsBackWithoutAClick)
{
    constexpr double SampleRate = 48000.0, Frequency = 997.0, Amplitude = 0.5;
    const double w = 2.0 * M_PI * Frequency / SampleRate;
    std::vector<float> sine(49152);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = float(Amplitude * std::sin(w * double(i)));
    for (int quality : {0, 2})
        for (int block : {64, 256})
        {
            SCOPED_TRACE(testing::Message() << "quality " << quality << ", block " << block);
            CDriftConverter converter(2, quality);
            const int blocks = int(sine.size()) / block;
            bool converted = false;
            double expected = 0.0;
            const auto ratio = [&](int k) {
                // Passing through, 200 ppm slow, 200 ppm fast, passing through again.
                const double r = k < blocks / 4       ? 1.0
                                 : k < blocks / 2     ? 1.0 - 200e-6
                                 : k < blocks * 5 / 8 ? 1.0 + 200e-6
                                                      : 1.0;
                expected += block * r;
                converted = converted || converter.IsConverting();
                return r;
            };
            const std::vector<float> out = Convert(converter, sine, block, ratio);
            EXPECT_TRUE(converted);
            EXPECT_FALSE(converter.IsConverting()) << "handed back";
            EXPECT_NEAR(double(out.size()), expected - converter.GetConverterDelay(), 4.0) << "the delay held back";
            double worst = 0.0;
            for (size_t i = 1; i + 1 < out.size(); ++i)
                worst = std::max(worst, std::fabs(double(out[i + 1]) - 2.0 * out[i] + out[i - 1]));
            EXPECT_LT(worst, Amplitude * w * w * 1.01 + 1e-4); // a skipped sample would be ~ Amplitude * w
            // Bit-exact again: the last quarter is the input shifted by a whole sample count.
            const size_t tail = out.size() - 4000;
            bool found = false;
            for (int shift = -400; shift <= 400 && !found; ++shift)
            {
                const ptrdiff_t from = ptrdiff_t(tail) - shift;
                found = from >= 0 && size_t(from) + (out.size() - tail) <= sine.size() &&
                        std::equal(out.begin() + ptrdiff_t(tail), out.end(), sine.begin() + from);
            }
            EXPECT_TRUE(found);
        }
}

// Taken into a stream that has played unconverted, the converter passes a sine through without
// lag, converts it 200 ppm slow, is steered back and releases what it held: the output has no
// discontinuity anywhere, its first block is the input's, and once released it ends on the
// input's last sample, as many samples in all as the ratios asked.
TEST(DriftConverter, TakenIntoARunningStreamAndReleasedWithoutASkip)
{
    constexpr double Frequency = 997.0, Amplitude = 0.5;
    const double w = 2.0 * M_PI * Frequency / 48000.0;
    std::vector<float> sine(32768);
    for (size_t i = 0; i < sine.size(); ++i)
        sine[i] = float(Amplitude * std::sin(w * double(i)));
    for (int quality : {0, 1, 2})
        for (int block : {64, 256})
        {
            SCOPED_TRACE(testing::Message() << "quality " << quality << ", block " << block);
            CDriftConverter converter(2, quality, true);
            EXPECT_EQ(converter.GetDelay(), 0.0);
            const int blocks = int(sine.size()) / block;
            double expected = 0.0;
            bool converted = false;
            std::vector<float> out = Convert(converter, sine, block, [&](int k) {
                const double r = k >= blocks / 4 && k < blocks / 2 ? 1.0 - 200e-6 : 1.0;
                expected += block * r;
                converted = converted || converter.IsConverting();
                return r;
            });
            EXPECT_TRUE(converted);
            ASSERT_FALSE(converter.IsConverting()) << "handed back";
            EXPECT_TRUE(std::equal(out.begin(), out.begin() + block, sine.begin()));
            std::vector<float> held(size_t(converter.GetConverterDelay()) + 64), spare(held.size());
            float* outs[] = {held.data(), spare.data()};
            const int released = converter.Release(outs, 0, int(held.size()));
            EXPECT_EQ(converter.GetDelay(), 0.0);
            out.insert(out.end(), held.begin(), held.begin() + released);
            EXPECT_NEAR(double(out.size()), expected, 4.0);
            EXPECT_EQ(out.back(), sine.back());
            double worst = 0.0;
            for (size_t i = 1; i + 1 < out.size(); ++i)
                worst = std::max(worst, std::fabs(double(out[i + 1]) - 2.0 * out[i] + out[i - 1]));
            EXPECT_LT(worst, Amplitude * w * w * 1.01 + 1e-4);
        }
}

} // namespace
} // namespace Velmo::Audio::IO::TCPIO
