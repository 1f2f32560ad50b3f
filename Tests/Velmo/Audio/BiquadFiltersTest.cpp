/*
 * Checks the second-order filters against independent formulas, by their response curves and by
 * audio passed through them. A filter is initialised, receives its parameters through SetParams
 * and then either refreshes its curves with UpdateOutputObjects or processes a block, where each
 * channel carries its own state. The remaining tests cover how that state is cleared and flushed
 * to zero, when curves count as changed, how clones and ramps behave, and whether the poles stay
 * stable at a low sample rate.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <memory>
#include <vector>

#include "FilterTestSupport.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/FilterPropertiesVariations.h"
#include "Velmo/Audio/DSP/FlushToZero.h"
#include "Velmo/Audio/DSP/Filters/BandFilter.h"
#include "Velmo/Audio/DSP/Filters/HighShelfFilter.h"
#include "Velmo/Audio/DSP/Filters/LowShelfFilter.h"
#include "Velmo/Audio/DSP/Filters/PeakFilter.h"
#include "Velmo/Audio/DSP/Filters/ResonantHighPassFilter.h"
#include "Velmo/Audio/DSP/Filters/ResonantLowPassFilter.h"
#include "Velmo/Audio/DSP/Filters/SimpleMultiModeFilter.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace BiquadFiltersTestLocal
{

using namespace FilterTest;
using namespace Velmo::Audio::DSP::Filters;
using Velmo::Audio::DSP::Algorithm::BiquadCoefficients;

namespace
{
constexpr double Pi = 3.141592653589793;
constexpr double Rate = 48000.0;

// Passing false leaves the filter without any parameter values, which the test for silent output
// before coefficients relies on. One ramp order gives linear parameter ramps.
CFilterInitConfig Defaults(bool applyDefaults = true)
{
    CFilterInitConfig config;
    config.applyDefaults = applyDefaults;
    config.maxBlockSize = 4096;
    config.rampOrders = 1;
    return config;
}

// Sends just the leading parameters given in values: each is marked dirty so the filter takes it
// over, while later ones stay unmarked and keep what the filter has. The order of the values is
// the filter's own, for example frequency then decibels for the shelves.
void SetParams(IFilter& filter, const std::vector<double>& values)
{
    CFilterProperties properties;
    properties.Resize(filter);
    for (int i = 0; i < int(values.size()); ++i)
    {
        properties.GetParamValues().SetValue(i, values[size_t(i)]);
        properties.GetDirtyFlags(FilterObjectParams).GetAt(i)->SetDirty();
    }
    filter.UpdateInputs(properties);
}

// The effect's measured response at f: its impulse response (through the real float streams)
// transformed at that frequency.
double MeasuredGain(IFilter& filter, double f, int length = 16384)
{
    // Clears what an earlier measurement left in the state, since the same filter is measured at
    // one frequency after another.
    filter.ResetDSP();
    Buffers in(1, length), out(1, length);
    in[0][0] = 1.0f;
    filter.Process(MakeContext(&in, &out, length));
    std::complex<double> sum;
    // The angle per sample: 1000 Hz at 48000 Hz gives about 0.131 radians. The sum below equals
    // the true response as long as the impulse response has died away within length samples, about
    // a third of a second by default.
    const double w = 2.0 * Pi * f / Rate;
    for (int n = 0; n < length; ++n)
        sum += double(out.At(0, n)) * std::polar(1.0, -w * n);
    return std::abs(sum);
}

// Textbook second-order sections (a0 not yet normalised), evaluated as complex ratios.
std::complex<double> Section(double b0, double b1, double b2, double a0, double a1, double a2, double w)
{
    // z1 stands for a delay of one sample. Dividing both polynomials by a0 would cancel out in the
    // ratio, so the formulas can be used as they are. The feedback terms here stand in the
    // denominator with a plus sign, the opposite of the sign used by the filters' own
    // coefficients.
    const std::complex<double> z1 = std::polar(1.0, -w), z2 = z1 * z1;
    return (b0 + b1 * z1 + b2 * z2) / (a0 + a1 * z1 + a2 * z2);
}

// For amplitudes; a gain of exactly 0 gives minus infinity, so the frequencies compared in
// decibels must avoid a filter's zeros.
double dB(double x) { return 20.0 * std::log10(x); }

struct ResponseCase
{
    const char* name;
    // The caller owns the returned filter and wraps it in a unique_ptr.
    std::function<CBiquadFilter*()> make;
    std::vector<double> params;
    // Textbook magnitude at angle w.
    std::function<double(double w)> textbook;
};

// Builds the expected curves from closed formulas rather than from the filters' code, so an error
// there can't hide in both. The nested lambdas capture by value because the returned functions
// outlive this call; capturing by reference would leave them with dangling locals.
std::vector<ResponseCase> ResponseCases()
{
    const auto w0 = [](double f) { return 2.0 * Pi * f / Rate; };
    // The gain at the cut-off equals q, so q = 1 passes through 0 dB there and a boost of +12 dB
    // needs q = 10^0.6, about 3.98.
    const auto lowPass = [=](double f, double q) {
        return [=](double w) {
            const double a = std::sin(w0(f)) / (2 * q), c = std::cos(w0(f));
            return std::abs(Section((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + a, -2 * c, 1 - a, w));
        };
    };
    const auto highPass = [=](double f, double q) {
        return [=](double w) {
            const double a = std::sin(w0(f)) / (2 * q), c = std::cos(w0(f));
            return std::abs(Section((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + a, -2 * c, 1 - a, w));
        };
    };
    // The width enters as sin(w0) * octaves / 2, the same as the low-pass term with q = 1 /
    // octaves. The gain at the centre is 1 for any width.
    const auto bandPass = [=](double f, double octaves) {
        return [=](double w) {
            const double a = std::sin(w0(f)) * octaves / 2, c = std::cos(w0(f));
            return std::abs(Section(a, 0, -a, 1 + a, -2 * c, 1 - a, w));
        };
    };
    const auto peak = [=](double f, double octaves, double gainDb) {
        return [=](double w) {
            // A is the square root of the linear gain, because it multiplies the numerator term
            // and divides the denominator term. At +12 dB it is 10^0.3, about 2, and the gain at
            // the centre is its square, 10^0.6 or about 3.98.
            const double A = std::pow(10.0, gainDb / 40), a = std::sin(w0(f)) * octaves / 2, c = std::cos(w0(f));
            return std::abs(Section(1 + a * A, -2 * c, 1 - a * A, 1 + a / A, -2 * c, 1 - a / A, w));
        };
    };
    // Shelves with slope 1: 2 sqrt(A) alpha = sin(w0) sqrt(2) sqrt(A).
    const auto shelf = [=](bool high, double f, double gainDb) {
        return [=](double w) {
            const double A = std::pow(10.0, gainDb / 40), c = std::cos(w0(f));
            const double k = std::sin(w0(f)) * std::sqrt(2.0) * std::sqrt(A);
            // The high shelf is the low shelf mirrored in frequency: the sign of c is flipped and
            // the one-sample terms are negated.
            if (high)
                return std::abs(Section(A * ((A + 1) + (A - 1) * c + k), -2 * A * ((A - 1) + (A + 1) * c),
                                        A * ((A + 1) + (A - 1) * c - k), (A + 1) - (A - 1) * c + k,
                                        2 * ((A - 1) - (A + 1) * c), (A + 1) - (A - 1) * c - k, w));
            return std::abs(Section(A * ((A + 1) - (A - 1) * c + k), 2 * A * ((A - 1) - (A + 1) * c),
                                    A * ((A + 1) - (A - 1) * c - k), (A + 1) + (A - 1) * c + k,
                                    -2 * ((A - 1) + (A + 1) * c), (A + 1) + (A - 1) * c - k, w));
        };
    };
    const auto q = [](double boostDb) { return std::pow(10.0, boostDb / 20); };
    // One channel, to match the single-channel buffers used by MeasuredGain.
    const auto mono = [] { return CBiquadFilter::Create{1}; };
    return {
        {"LP 1 kHz 0 dB", [=] { return new CResonantLowPassFilter(mono()); }, {1000, 0}, lowPass(1000, 1)},
        {"LP 5 kHz +12 dB", [=] { return new CResonantLowPassFilter(mono()); }, {5000, 12}, lowPass(5000, q(12))},
        {"HP 1 kHz 0 dB", [=] { return new CResonantHighPassFilter(mono()); }, {1000, 0}, highPass(1000, 1)},
        {"HP 300 Hz -3 dB", [=] { return new CResonantHighPassFilter(mono()); }, {300, -3}, highPass(300, q(-3))},
        {"BP 1 kHz 1 oct", [=] { return new CBandFilter(mono()); }, {1000, 1}, bandPass(1000, 1)},
        {"BP 3 kHz 0.3 oct", [=] { return new CBandFilter(mono()); }, {3000, 0.3}, bandPass(3000, 0.3)},
        {"Peak 1 kHz +12 dB", [=] { return new CPeakFilter(mono()); }, {1000, 1, 12}, peak(1000, 1, 12)},
        {"Peak 4 kHz -9 dB", [=] { return new CPeakFilter(mono()); }, {4000, 2, -9}, peak(4000, 2, -9)},
        {"Low shelf 200 Hz +12 dB", [=] { return new CLowShelfFilter(mono()); }, {200, 12}, shelf(false, 200, 12)},
        {"High shelf 5 kHz -12 dB", [=] { return new CHighShelfFilter(mono()); }, {5000, -12}, shelf(true, 5000, -12)},
        // Multi-mode low-pass at 0 % resonance: qr = 10^-0.15, output gain 1 / sqrt(qr sqrt 2).
        {"Filter LP 0 %", [=] { return new CSimpleMultiModeFilter(mono()); }, {0, 2000, 0},
         [=](double w) {
             // About 0.708, so the gain correction is 1 / sqrt(1.001) and hardly changes the level
             // at 0 % resonance.
             const double qr = std::pow(10.0, -0.15);
             return lowPass(2000, qr)(w) / std::sqrt(qr * std::sqrt(2.0));
         }},
        {"Filter BP 100 %", [=] { return new CSimpleMultiModeFilter(mono()); }, {2, 2000, 100},
         [=](double w) { return bandPass(2000, 0.08)(w) * std::sqrt(10.0); }},
    };
}
} // namespace

// Holds three views of each filter against the formula: the linear curve, the decibel curve and
// the response measured from audio. The curves have to be refreshed after the parameters are set,
// or they would describe the previous settings.
TEST(BiquadFilters, MagnitudeMatchesResponseFunctionAndTextbook)
{
    // Leaves out 0 Hz and 24000 Hz, where some of these filters have a gain of exactly zero and
    // the decibel value would be infinite.
    const double frequencies[] = {50, 200, 700, 1000, 2000, 4000, 9000, 15000, 21000};
    for (const ResponseCase& c : ResponseCases())
    {
        std::unique_ptr<CBiquadFilter> filter(c.make());
        filter->Init(Rate, Defaults());
        SetParams(*filter, c.params);
        filter->UpdateOutputObjects();
        const Velmo::Math::IFunction& gain = filter->GetOutputCurves().GetValue(0);
        const Velmo::Math::IFunction& gainDb = filter->GetOutputCurves().GetValue(1);
        for (double f : frequencies)
        {
            const double expected = c.textbook(2.0 * Pi * f / Rate);
            EXPECT_NEAR(dB(expected), dB(gain.Evaluate(f)), 0.01) << c.name << " at " << f;
            EXPECT_NEAR(dB(expected), gainDb.Evaluate(f), 0.01) << c.name << " at " << f;
            EXPECT_NEAR(dB(expected), dB(MeasuredGain(*filter, f)), 0.01) << c.name << " at " << f;
        }
    }
}

// Spot values that follow from the formulas without evaluating them in full. A shelf reaches half
// its decibels at the corner, so +12 dB gives 10^0.3 at 200 Hz and 10^0.6 at 0 Hz. A peak or shelf
// at 0 dB has equal numerator and denominator and is flat at any frequency. Mode 3 is a notch,
// with gain 0 at its centre whatever the resonance. Gains are compared linearly, so zero is
// allowed here.
TEST(BiquadFilters, DocumentedLevels)
{
    struct Case
    {
        std::function<CBiquadFilter*()> make;
        std::vector<double> params;
        double frequency;
        double gain;
    };
    const Case cases[] = {
        {[] { return new CResonantLowPassFilter(); }, {1000, 0}, 1000, 1.0},
        {[] { return new CResonantLowPassFilter(); }, {1000, 20}, 1000, 10.0},
        {[] { return new CResonantHighPassFilter(); }, {1000, 0}, 24000, 1.0},
        {[] { return new CBandFilter(); }, {1000, 0.01}, 1000, 1.0},
        {[] { return new CPeakFilter(); }, {1000, 1, 12}, 1000, std::pow(10.0, 0.6)},
        {[] { return new CPeakFilter(); }, {1000, 1, 0}, 3333, 1.0},
        {[] { return new CLowShelfFilter(); }, {200, 12}, 0, std::pow(10.0, 0.6)},
        {[] { return new CLowShelfFilter(); }, {200, 12}, 200, std::pow(10.0, 0.3)},
        {[] { return new CHighShelfFilter(); }, {5000, -12}, 5000, std::pow(10.0, -0.3)},
        {[] { return new CHighShelfFilter(); }, {5000, -12}, 24000, std::pow(10.0, -0.6)},
        {[] { return new CHighShelfFilter(); }, {10, 0}, 777, 1.0},
        {[] { return new CSimpleMultiModeFilter(); }, {3, 1000, 0}, 1000, 0.0},
        {[] { return new CSimpleMultiModeFilter(); }, {3, 1000, 100}, 1000, 0.0},
        {[] { return new CSimpleMultiModeFilter(); }, {0, 1000, 100}, 1000, 10.0 / std::sqrt(10.0 * std::sqrt(2.0))},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<CBiquadFilter> filter(c.make());
        filter->Init(Rate, Defaults());
        SetParams(*filter, c.params);
        filter->UpdateOutputObjects();
        EXPECT_NEAR(c.gain, filter->GetOutputCurves().GetValue(0).Evaluate(c.frequency), 1e-6)
            << filter->GetProductInfo().GetName() << " " << c.params[0] << " at " << c.frequency;
    }
}

TEST(BiquadFilters, MultiModeSelectsModeByRoundedType)
{
    // The mode shows in the gains at 0 Hz and at half the sample rate.
    const struct
    {
        double type;
        // The type is rounded and then limited to 0 to 3: 0.4 becomes the low-pass 0, 1.4 the
        // high-pass 1, 1.5 the band-pass 2, while -2 ends at 0 and 7 at the notch 3, which passes
        // both ends of the spectrum.
        bool passesLow, passesHigh;
    } cases[] = {{0.4, true, false}, {1.4, false, true}, {1.5, false, false}, {-2.0, true, false}, {7.0, true, true}};
    for (const auto& c : cases)
    {
        CSimpleMultiModeFilter filter;
        filter.Init(Rate, Defaults());
        SetParams(filter, {c.type, 1000, 0});
        filter.UpdateOutputObjects();
        const Velmo::Math::IFunction& gain = filter.GetOutputCurves().GetValue(0);
        EXPECT_EQ(c.passesLow, gain.Evaluate(0) > 0.5) << c.type;
        EXPECT_EQ(c.passesHigh, gain.Evaluate(24000) > 0.5) << c.type;
    }
}

// Before parameters arrive the filter writes zeros over the output, here over the initial 3.0.
// After that an impulse on the left must leave the right channel at exactly zero, which would fail
// if the channels shared one state.
TEST(BiquadFilters, SilentUntilCoefficientsAndPerChannelState)
{
    CResonantLowPassFilter filter(CBiquadFilter::Create{2});
    filter.Init(Rate, Defaults(false));
    Buffers in(2, 16, 0.5f), out(2, 16, 3.0f);
    filter.Process(MakeContext(&in, &out, 16));
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(0.0f, out.At(0, k));

    SetParams(filter, {1000, 0});
    filter.ResetDSP(); // the states still hold the inputs of the silent block
    Buffers in2(2, 16), out2(2, 16);
    in2[0][0] = 1.0f; // only the left channel gets an impulse
    filter.Process(MakeContext(&in2, &out2, 16));
    EXPECT_NE(0.0f, out2.At(0, 3));
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(0.0f, out2.At(1, k));

    // A skipped silent block clears the state; a zero-length skip keeps it.
    EXPECT_NE(0.0, filter.GetState(0).y1);
    Buffers none(2, 16), silentOut(2, 16);
    for (auto& s : none.streams)
        s.SetSilent(true);
    // A block of no samples means no time has passed, so the ringing held in the state must
    // survive it.
    filter.ProcessSilence(MakeContext(&none, &silentOut, 0));
    EXPECT_NE(0.0, filter.GetState(0).y1);
    filter.ProcessSilence(MakeContext(&none, &silentOut, 16));
    EXPECT_EQ(0.0, filter.GetState(0).y1);
}

// With a first coefficient of 1 and the rest 0 the section returns its input, which isolates the
// flush. The limit is 2^-1021, about 4.5e-308: 1e-308 lies below it and becomes 0 in both the
// result and the state, while 1e-300 passes unchanged.
TEST(BiquadFilters, TinyOutputsFlushToZero)
{
    Velmo::Audio::DSP::Algorithm::BiquadState state;
    EXPECT_EQ(0.0, Velmo::Audio::DSP::Algorithm::ProcessBiquad({1, 0, 0, 0, 0}, state, 1e-308));
    EXPECT_EQ(0.0, state.y1);
    EXPECT_EQ(1e-300, Velmo::Audio::DSP::Algorithm::ProcessBiquad({1, 0, 0, 0, 0}, state, 1e-300));
}

// The effects flush their states once a block: through an impulse's decay into the tiny range
// every output sample is the one a section flushing every sample gives, no block leaves a
// state below 2^-1021 other than zero, and the tail ends in exact zeros.
TEST(BiquadFilters, DecayingTailsMatchThePerSampleFlushAndEndInZeros)
{
    struct Case
    {
        const char* name;
        std::function<CBiquadFilter*()> make;
        std::vector<double> params;
    };
    const Case cases[] = {
        {"LowPass", [] { return new CResonantLowPassFilter(CBiquadFilter::Create{2}); }, {1000, 6}},
        {"HighShelf", [] { return new CHighShelfFilter(CBiquadFilter::Create{2}); }, {5000, 6}},
        {"Band", [] { return new CBandFilter(CBiquadFilter::Create{2}); }, {700, 2}},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.name);
        std::unique_ptr<CBiquadFilter> filter(test.make());
        filter->Init(Rate, Defaults());
        SetParams(*filter, test.params);
        const BiquadCoefficients c = filter->GetCoefficients();
        const double gain = filter->GetOutputGain();
        // One state per channel, run with the filter's own coefficients but flushed at each
        // sample. It starts at zero just like the filter, so both see identical histories.
        Velmo::Audio::DSP::Algorithm::BiquadState reference[2];
        Buffers in(2, 64), out(2, 64);
        // A state is acceptable when it is exactly zero or large enough not to be flushed.
        auto settled = [](double v) { return v == 0.0 || std::fabs(v) >= 0x1p-1021; };
        bool zero = false;
        int block = 0;
        // Stops once the four state values of both channels are zero after a block; the 4000-block
        // limit keeps a tail that never dies from looping forever. At the end, block holds the
        // number of blocks processed.
        for (; block < 4000 && !zero; ++block)
        {
            // The impulse has to be taken out again after the first block because the input buffer
            // is reused. The right channel gets a different size and sign, so its tail reaches the
            // tiny range at another moment.
            in[0][0] = block == 0 ? 1.0f : 0.0f;
            in[1][0] = block == 0 ? -0.3f : 0.0f;
            filter->Process(MakeContext(&in, &out, 64));
            zero = true;
            for (int ch = 0; ch < 2; ++ch)
            {
                for (int k = 0; k < 64; ++k)
                {
                    double y = Velmo::Audio::DSP::Algorithm::ProcessBiquad(c, reference[ch], double(in.At(ch, k)));
                    // The gain is applied to the output and not to the reference state, so it
                    // stays outside the feedback. The result is then narrowed to float and flushed
                    // once more, since a value that is normal as a double can be subnormal as a
                    // float.
                    if (gain != 1.0)
                        y *= gain;
                    ASSERT_EQ(Velmo::Audio::DSP::FlushToZeroByBits(float(y)), out.At(ch, k))
                        << "block " << block << " sample " << k;
                }
                const auto& s = filter->GetState(ch);
                for (double v : {s.x1, s.x2, s.y1, s.y2})
                {
                    ASSERT_TRUE(settled(v)) << v << " after block " << block;
                    zero = zero && v == 0.0;
                }
            }
        }
        EXPECT_TRUE(zero);
        // From 1 to below 2^-1021 over many blocks: the tail crossed the tiny range mid-block.
        EXPECT_GT(block, 10);
    }
}

// SetParams marks the parameters dirty even when the values are the same, so the second call shows
// that the curves react to changed values and not to the flags alone. The flags are cleared by the
// reader in between; otherwise they would still be set from the first update.
TEST(BiquadFilters, CurvesDirtyOnlyOnRealChangesAndClonesOwnTheirCurves)
{
    CPeakFilter filter;
    filter.Init(Rate, Defaults());
    DirtyFlags& flags = filter.GetOutputCurveDirtyFlags();
    SetParams(filter, {1000, 1, 6});
    filter.UpdateOutputObjects();
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(flags.GetAt(i)->IsDirty()) << i;
        flags.GetAt(i)->ClearDirty();
    }
    SetParams(filter, {1000, 1, 6});
    filter.UpdateOutputObjects();
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(flags.GetAt(i)->IsDirty()) << i;

    std::unique_ptr<IFilter> clone(filter.Clone());
    auto& copy = dynamic_cast<CPeakFilter&>(*clone);
    EXPECT_EQ(filter.GetCoefficients(), copy.GetCoefficients());
    // Separate objects with equal contents: a clone that shared its curves would change them for
    // the original too.
    EXPECT_NE(&filter.GetOutputCurves().GetValue(0), &copy.GetOutputCurves().GetValue(0));
    EXPECT_EQ(filter.GetOutputCurves().GetValue(0).Evaluate(1000), copy.GetOutputCurves().GetValue(0).Evaluate(1000));
    EXPECT_FALSE(copy.GetOutputCurveDirtyFlags().GetAt(0)->IsDirty());
}

TEST(BiquadFilters, MultiModeCurvesFollowEveryChange)
{
    CSimpleMultiModeFilter filter;
    filter.Init(Rate, Defaults());
    filter.UpdateOutputObjects();
    // The reference is taken while the curve still shows the defaults. The later update changes
    // that same object, so readers can hold on to it.
    const Velmo::Math::IFunction& gain = filter.GetOutputCurves().GetValue(0);
    SetParams(filter, {2, 3000, 100});
    filter.UpdateOutputObjects();
    EXPECT_TRUE(filter.GetOutputCurveDirtyFlags().GetAt(0)->IsDirty());
    EXPECT_NEAR(std::sqrt(10.0), gain.Evaluate(3000), 1e-9); // band-pass peak times the output gain
}

// The ramp starts from the frequency already set, 1000 Hz, and ends at 2000 Hz. Just the end set's
// frequency is marked dirty; the second parameter stays at 0 throughout.
TEST(BiquadFilters, RampFollowsEverySampleAndEndsOnTheTarget)
{
    constexpr int n = 256;
    CResonantLowPassFilter filter;
    filter.Init(Rate, Defaults());
    SetParams(filter, {1000, 0});
    CFilterPropertiesVariations variations;
    variations.Init(filter, 1);
    variations.GetStart().GetParamValues().SetValue(0, 1000.0);
    variations.GetStart().GetParamValues().SetValue(1, 0.0);
    variations.GetEnd().GetParamValues().SetValue(0, 2000.0);
    variations.GetEnd().GetParamValues().SetValue(1, 0.0);
    variations.GetEnd().GetDirtyFlags(FilterObjectParams).GetAt(0)->SetDirty();
    variations.ComputeRamps(n);
    Buffers in(1, n, 0.25f), out(1, n);
    CFilterProcessContext context = MakeContext(&in, &out, n);
    context.variations = &variations;
    filter.Process(context);

    CResonantLowPassFilter target;
    target.Init(Rate, Defaults());
    SetParams(target, {2000, 0});
    // Compared for exact equality with a filter set straight to 2000 Hz, so rounding gathered over
    // 256 ramp steps must not remain in the coefficients after the block.
    EXPECT_EQ(target.GetCoefficients(), filter.GetCoefficients());
    for (int k = 0; k < n; ++k)
        ASSERT_TRUE(std::isfinite(out.At(0, k)));
}

// Cut-offs at or above half the sample rate (reachable at low sample rates) stay stable.
TEST(BiquadFilters, StableAtLowSampleRates)
{
    // One maker per filter type; a new type needs its frequency at index 0 or its own case in the
    // index choice below.
    const std::function<CBiquadFilter*()> makers[] = {
        [] { return new CResonantLowPassFilter(); }, [] { return new CResonantHighPassFilter(); },
        [] { return new CBandFilter(); },           [] { return new CPeakFilter(); },
        [] { return new CLowShelfFilter(); },       [] { return new CHighShelfFilter(); },
        [] { return new CSimpleMultiModeFilter(); }};
    for (const auto& make : makers)
    {
        std::unique_ptr<CBiquadFilter> filter(make());
        // Half of this rate is 4000 Hz, far below the 22000 Hz set next. Used as it stands, that
        // frequency gives sin(w0) = -1, and a low-pass with q = 1 would get a last feedback term
        // of 1.5 / 0.5 = 3 in size, well outside the stable range.
        filter->Init(8000.0, Defaults());
        std::vector<double> params;
        for (int i = 0; i < filter->GetInputParamInfos().GetCount(); ++i)
            params.push_back(filter->GetInputParamInfos().GetAt(i)->GetDefault());
        // The multi-mode filter has its type at index 0 and the frequency at 1; the others begin
        // with the frequency. The remaining parameters keep their declared defaults.
        params[dynamic_cast<CSimpleMultiModeFilter*>(filter.get()) ? 1 : 0] = 22000.0;
        SetParams(*filter, params);
        const BiquadCoefficients c = filter->GetCoefficients();
        // Poles inside the unit circle: |a2| < 1 and |a1| < 1 - a2 (with a1, a2 added).
        EXPECT_LT(std::abs(c.a2), 1.0) << filter->GetProductInfo().GetName();
        EXPECT_LT(std::abs(c.a1), 1.0 - c.a2) << filter->GetProductInfo().GetName();
    }
}

} // namespace BiquadFiltersTestLocal
