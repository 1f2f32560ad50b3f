// The steady-block forms of the single-multiply and filter effects (contiguous channels, no
// ramps) against their frame loops, which run for interleaved channels: two instances with
// the same settings, one fed contiguous blocks and one the same audio interleaved, must give
// bit-identical samples, through blocks with ramps, blocks without, and signals small enough
// to need flushing. Also the flush rules written as float compares against their bit forms.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Velmo/Audio/DSP/Algorithm/Biquad.h"
#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Audio/DSP/FilterPropertiesVariations.h"
#include "Velmo/Audio/DSP/FlushToZero.h"
#include "Velmo/Audio/DSP/Filters/BandFilter.h"
#include "Velmo/Audio/DSP/Filters/BrickwallLimiter.h"
#include "Velmo/Audio/DSP/Filters/ButterworthHighPassFilter.h"
#include "Velmo/Audio/DSP/Filters/ButterworthLowPassFilter.h"
#include "Velmo/Audio/DSP/Filters/FaderGain.h"
#include "Velmo/Audio/DSP/Filters/Gain.h"
#include "Velmo/Audio/DSP/Filters/HighShelfFilter.h"
#include "Velmo/Audio/DSP/Filters/Level.h"
#include "Velmo/Audio/DSP/Filters/LowShelfFilter.h"
#include "Velmo/Audio/DSP/Filters/PeakFilter.h"
#include "Velmo/Audio/DSP/Filters/ResonantHighPassFilter.h"
#include "Velmo/Audio/DSP/Filters/ResonantLowPassFilter.h"
#include "Velmo/Audio/DSP/Filters/SimpleChorus.h"
#include "Velmo/Audio/DSP/Filters/SimpleMultiModeFilter.h"
#include "Velmo/Audio/DSP/Filters/SimplePan.h"
#include "Velmo/Audio/DSP/Filters/SimpleTremolo.h"
#include "Velmo/Containers/Vector.h"

namespace ContiguousAndStridedAgreeTestLocal
{

namespace FastPathAgreement
{
using namespace Velmo::Audio::DSP;
using namespace Velmo::Audio::DSP::Filters;

// Owns the streams by value and hands out pointers into its vector. Adding a stream can move the
// others, so the list is filled completely before a filter sees it. Indices are not checked and
// must stay below GetCount().
class StreamList : public Velmo::Containers::IVector<IAudioStream>
{
public:
    int GetCount() const override { return int(streams.size()); }
    const IAudioStream* GetAt(int index) const override { return &streams[size_t(index)]; }
    IAudioStream* GetAt(int index) override { return &streams[size_t(index)]; }
    std::vector<CAudioStream> streams;
};

constexpr int Block = 64;
// 24 blocks cover the three phases of Signal evenly: blocks 0 to 7 are noise, 8 to 15 the decay
// and 16 to 23 silence.
constexpr int Blocks = 24;

// Stereo in place, either as two contiguous channels or interleaved in one buffer.
struct Layout
{
    // The streams point into samples, so that vector must keep its size, and a copied Layout would
    // still address the buffer of its source. Channel 1 starts at offset 64 with step 1 when
    // contiguous, and at offset 1 with step 2 when interleaved.
    explicit Layout(bool interleaved) : samples(2 * Block), interleaved(interleaved)
    {
        for (int c = 0; c < 2; ++c)
            list.streams.emplace_back(samples.data() + (interleaved ? c : c * Block), Block, 0, interleaved ? 2 : 1,
                                      false);
    }
    // Maps channel and frame to the same place the streams use: channel 1, frame 3 is element 67
    // when contiguous and element 7 when interleaved.
    float& At(int c, int k) { return samples[size_t(interleaved ? 2 * k + c : c * Block + k)]; }

    std::vector<float> samples;
    bool interleaved;
    StreamList list;
};

// Noise, then a decay into the subnormal range, then silence, block after block.
float Signal(int c, int t)
{
    // A hash of channel and time instead of a random generator: both runs, and Input later, get
    // the same value for the same position without shared state. The unsigned products wrap
    // harmlessly, and the remainder 0 to 20000 maps to -1 to 1.
    const uint32_t h = uint32_t(t) * 2654435761u + uint32_t(c) * 40503u;
    const float noise = float(h % 20001u) / 10000.0f - 1.0f;
    if (t < 8 * Block)
        return 0.8f * noise;
    // Starts near 1e-36 and halves every 16 samples. It passes below FLT_MIN after about 100
    // samples and ends, 512 samples on, below the smallest subnormal, so the filters meet normal,
    // subnormal and zero input in turn.
    if (t < 16 * Block)
        return noise * 1e-36f * std::pow(0.5f, float(t - 8 * Block) / 16.0f);
    // The scattered negative zeros matter because the outputs are compared by bits, where -0 and
    // +0 differ.
    return t % 7 == 0 ? -0.0f : 0.0f;
}

// The input sample at position i of a run's output (block after block, channel after channel).
float Input(size_t i)
{
    // Inverts the order in which Run appends samples. Position 200 lies in the fourth group of 64,
    // so it is channel 1 of block 1 at offset 8, which is Signal(1, 72).
    return Signal(int(i / Block) % 2, int(i / (2 * Block)) * Block + int(i % Block));
}

// Describes one effect under test. The factory is called once per run, so the contiguous and the
// interleaved run each start from a new instance and share no filter state.
struct Case
{
    const char* name;
    std::function<IFilter*()> make;
    // Parameter values of the steady setting and of the ramps' targets.
    std::vector<double> steady;
    // Same order and length as steady, since both are written to the same parameters by index.
    std::vector<double> target;
};

// Writes the values from parameter 0 upwards and marks each as changed. The list must not be
// longer than the parameters the set was sized for.
void Set(CFilterProperties& set, const std::vector<double>& values)
{
    for (size_t i = 0; i < values.size(); ++i)
    {
        set.GetParamValues().SetValue(int(i), values[i]);
        set.GetDirtyFlags(FilterObjectParams).GetAt(int(i))->SetDirty();
    }
}

// Plays the whole signal through a new filter in the given layout and appends the result to
// output. The filter takes ownership of nothing here: settings, ramps and buffers are locals that
// outlive the last Process call.
void Run(const Case& test, bool interleaved, std::vector<float>& output)
{
    std::unique_ptr<IFilter> filter(test.make());
    CFilterInitConfig config;
    config.applyDefaults = true;
    config.maxBlockSize = Block;
    config.rampOrders = 1;
    filter->Init(48000.0, config);
    CFilterProperties steady;
    steady.Resize(*filter);
    Set(steady, test.steady);
    filter->UpdateInputs(steady);
    CFilterPropertiesVariations variations;
    variations.InitDefaults(*filter, 1);
    Set(variations.GetStart(), test.steady);
    // Start and end must be in place before ComputeRamps, which derives the ramps over one block
    // from them.
    Set(variations.GetEnd(), test.target);
    variations.ComputeRamps(Block);

    Layout io(interleaved);
    CFilterProcessContext context;
    // Input and output are the same list, so the effect works in place. Each pass therefore has to
    // write fresh input over the previous output before calling Process.
    context.inputs = &io.list;
    context.outputs = &io.list;
    context.samplesCount = Block;
    for (int b = 0; b < Blocks; ++b)
    {
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < Block; ++k)
                io.At(c, k) = Signal(c, b * Block + k);
        // Blocks 3 and 12 ramp to the target and back: the steady blocks after them start
        // from states the ramps left.
        const bool ramp = b == 3 || b == 12;
        // Null variations mean a steady block, the form under comparison. Block 3 ramps within the
        // noise and block 12 within the decay, where the input is already around 1e-41, so ramps
        // also run on subnormal samples.
        context.variations = ramp ? &variations : nullptr;
        filter->Process(context);
        if (ramp)
            filter->UpdateInputs(steady);
        // Reads back through At in the order channel 0, then channel 1, whatever the layout. The
        // two runs thus line up index by index, with 24 * 128 = 3072 samples each.
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < Block; ++k)
                output.push_back(io.At(c, k));
    }
}

// Builds the effects with their steady and target settings. The lambdas capture the creation
// structs by value because they are called after this function has returned. A setting has to
// alter the signal, or the check for a change at the end of the comparison fails.
std::vector<Case> Cases()
{
    CBiquadFilter::Create biquad;
    biquad.channelsCount = 2;
    CButterworthFilter::Create butterworth;
    butterworth.channelsCount = 2;
    CGain::Create gain;
    gain.channelsCount = 2;
    CFaderGain::Create fader;
    fader.channelsCount = 2;
    CBrickwallLimiter::Create limiter;
    limiter.channelsCount = 2;
    return {
        {"Gain", [=] { return new CGain(gain); }, {-7.0}, {3.0}},
        {"Fader", [=] { return new CFaderGain(fader); }, {0.3}, {1.7}},
        {"Level", [] { return new CLevel(2); }, {63.0}, {20.0}},
        {"Pan", [] { return new CSimplePan; }, {-35.0}, {60.0}},
        {"LowPass", [=] { return new CResonantLowPassFilter(biquad); }, {1200.0, 6.0}, {300.0, 1.0}},
        {"HighPass", [=] { return new CResonantHighPassFilter(biquad); }, {900.0, 3.0}, {4000.0, 8.0}},
        {"Band", [=] { return new CBandFilter(biquad); }, {700.0, 2.0}, {2500.0, 0.5}},
        {"Peak", [=] { return new CPeakFilter(biquad); }, {1000.0, 9.0, 1.5}, {3000.0, -6.0, 0.7}},
        {"LowShelf", [=] { return new CLowShelfFilter(biquad); }, {200.0, 6.0}, {400.0, -9.0}},
        {"HighShelf", [=] { return new CHighShelfFilter(biquad); }, {5000.0, -6.0}, {8000.0, 4.0}},
        {"MultiMode", [=] { return new CSimpleMultiModeFilter(biquad); }, {1500.0, 7.0, 1.0}, {600.0, 2.0, 2.0}},
        {"ButterworthLowPass", [=] { return new CButterworthLowPassFilter(butterworth); }, {1000.0, 8.0}, {300.0, 5.0}},
        {"ButterworthBlended", [=] { return new CButterworthLowPassFilter(butterworth); }, {1500.0, 5.5}, {700.0, 2.25}},
        {"ButterworthHighPass", [=] { return new CButterworthHighPassFilter(butterworth); }, {800.0, 7.0}, {2000.0, 4.0}},
        {"Limiter", [=] { return new CBrickwallLimiter(limiter); }, {200.0, 6.0}, {900.0, 0.0}},
        {"Tremolo", [] { return new CSimpleTremolo(CSimpleTremolo::Config()); }, {80.0, 5.0}, {30.0, 9.0}},
        {"Chorus", [] { return new CSimpleChorus(CSimpleChorus::Config()); }, {10.0, 40.0, 1.0}, {20.0, 70.0, 3.0}},
    };
}

} // namespace FastPathAgreement

TEST(ContiguousAndStridedAgree, EveryEffectGivesTheSameSamplesEitherWay)
{
    for (const FastPathAgreement::Case& test : FastPathAgreement::Cases())
    {
        SCOPED_TRACE(test.name);
        // Starts empty for each effect, because Run appends instead of overwriting.
        std::vector<float> contiguous, strided;
        FastPathAgreement::Run(test, false, contiguous);
        FastPathAgreement::Run(test, true, strided);
        ASSERT_EQ(contiguous.size(), strided.size());
        bool changed = false;
        for (size_t i = 0; i < contiguous.size(); ++i)
        {
            uint32_t a, b;
            // Compares bits, since a float comparison would accept -0 for +0 and reject two
            // identical NaNs. The assertion ends the whole test at the first mismatch, so later
            // effects are not run then.
            std::memcpy(&a, &contiguous[i], 4);
            std::memcpy(&b, &strided[i], 4);
            ASSERT_EQ(a, b) << "sample " << i << ": " << contiguous[i] << " against " << strided[i];
            // Two paths that both passed the input through would agree trivially; at least one
            // sample must differ from the input for the agreement to mean something.
            changed = changed || contiguous[i] != FastPathAgreement::Input(i);
        }
        EXPECT_TRUE(changed) << "the setting leaves the signal as it is";
    }
}

TEST(ContiguousAndStridedAgree, FlushRulesMatchTheirBitForms)
{
    using Velmo::Audio::DSP::FlushToZero;
    using Velmo::Audio::DSP::FlushToZeroByBits;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Both sides of the threshold are present: FLT_MIN is the smallest normal value and its
    // neighbour towards zero the largest subnormal, while 1e-45 rounds to the smallest one.
    const float floats[] = {0.0f,     -0.0f, FLT_MIN, -FLT_MIN, std::nextafter(FLT_MIN, 0.0f), -1e-40f,
                            1e-45f,   1.0f,  -3.5f,   FLT_MAX,  inf, -inf, nan};
    for (const float value : floats)
    {
        uint32_t a, b;
        const float x = FlushToZero(value), y = FlushToZeroByBits(value);
        std::memcpy(&a, &x, 4);
        std::memcpy(&b, &y, 4);
        EXPECT_EQ(a, b) << value;
    }
    // Biased exponent 0 or 1 becomes +0.
    const double limit = 0x1p-1021;
    const double doubles[] = {0.0, -0.0, limit, -limit, std::nextafter(limit, 0.0), 1e-310, -1e-320, 1e-300, -2.0,
                              std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};
    for (const double value : doubles)
    {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        // The mask leaves out the lowest exponent bit, so exponents 0 and 1 both give zero. The
        // limit 2^-1021 has biased exponent 2 and is kept, while the next double below it has 1
        // and is flushed. Negative zero loses its sign, and infinity and NaN pass unchanged.
        const double expected = (bits & 0x7fe0000000000000ull) == 0 ? 0.0 : value;
        const double got = Velmo::Audio::DSP::Algorithm::FlushTiny(value);
        uint64_t e, g;
        std::memcpy(&e, &expected, 8);
        std::memcpy(&g, &got, 8);
        EXPECT_EQ(e, g) << value;
    }
}

} // namespace ContiguousAndStridedAgreeTestLocal
