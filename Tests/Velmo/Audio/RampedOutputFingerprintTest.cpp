// Fingerprints of the exact output of gain ramps and bypass fades over a fixed script of
// blocks: every output sample's bits, and the gains reached, folded into one hash per
// scenario. The expected hashes were taken from the per-sample loops these paths started
// from; any restructuring of those loops must keep every bit.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "FilterTestSupport.h"
#include "Velmo/Audio/DSP/FilterBypassManager.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/FilterPropertiesVariations.h"
#include "Velmo/Audio/DSP/Filters/Gain.h"

using namespace FilterTest;
using Velmo::Audio::DSP::Filters::CGain;

namespace
{
// FNV-1a over 32-bit words.
struct Fingerprint
{
    // Feeds the word to the hash low byte first through shifts, so the result does not depend on
    // the host's byte order: 1.0f is 0x3f800000 and goes in as 00, 00, 80, 3f.
    void Add(uint32_t word)
    {
        for (int b = 0; b < 4; ++b)
        {
            hash ^= (word >> (8 * b)) & 0xffu;
            hash *= 0x100000001b3ull;
        }
    }
    // Hashes the bit pattern and not the number, so 0.0f and -0.0f, which compare equal, still
    // give different fingerprints.
    void Add(float value) { Add(std::bit_cast<uint32_t>(value)); }
    uint64_t hash = 0xcbf29ce484222325ull;
};

// Test signal: loud, quiet, and a few subnormal-producing samples.
float Signal(int channel, int64_t k)
{
    // 3e-38f is itself a normal float, but a gain below about 0.39 takes the product under the
    // smallest normal value, 1.18e-38. At -12 dB (about 0.25) it becomes roughly 7.5e-39, a
    // subnormal.
    if (k % 29 == 5)
        return 3e-38f;
    // The 0.7 phase step per channel keeps the channels distinct, so swapped or repeated channels
    // change the hash. k is the position in the whole run, not in the block.
    return std::sin(0.013f * float(k) + 0.7f * float(channel)) * (k % 11 == 0 ? 0.01f : 0.9f);
}

// The range from -200 to 60 is wide enough for the targets used below, from -190.0 to 12.25.
CGain::Create Channels(int channels)
{
    CGain::Create create;
    create.channelsCount = channels;
    create.minGain = -200.0;
    create.maxGain = 60.0;
    return create;
}

CFilterInitConfig Config(int maxBlock)
{
    CFilterInitConfig config;
    config.applyDefaults = true;
    config.maxBlockSize = maxBlock;
    config.rampOrders = 1;
    return config;
}

// One block through `filter` or `manager` on contiguous or interleaved streams; the
// outputs go into the fingerprint.
void RunBlock(IFilter* filter, CFilterBypassManager* manager, int channels, int n, bool interleaved, int64_t& clock,
              const IConstFilterPropertiesVariations* variations, Fingerprint& print)
{
    // Outputs start at 99, a value the signal never reaches, so a sample left unwritten enters the
    // hash as 99 and shows up as a mismatch.
    Buffers in(channels, n), out(channels, n, 99.0f);
    std::vector<float> inFrames(size_t(channels) * size_t(n)), outFrames(size_t(channels) * size_t(n), 99.0f);
    // Both layouts receive the same samples; the interleaved index is k * channels + c, so with
    // two channels frame 3 of channel 1 sits at index 7.
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < n; ++k)
            in[c][k] = inFrames[size_t(k) * size_t(channels) + size_t(c)] = Signal(c, clock + k);
    // Advancing the clock after the fill makes the signal continue across blocks instead of
    // restarting.
    clock += n;
    Interleaved stridedIn(inFrames.data(), channels, n), stridedOut(outFrames.data(), channels, n);
    CFilterProcessContext context = interleaved ? MakeContext(&stridedIn, &stridedOut, n) : MakeContext(&in, &out, n);
    context.variations = variations;
    // A given manager takes precedence, and `filter` is then not called directly from here;
    // `filter` may be null only when there is a manager.
    if (manager)
        manager->Process(context);
    else
        filter->Process(context);
    // Samples are hashed channel by channel for either layout. Interleaved and contiguous runs of
    // the same scenario must therefore reach the same hash.
    for (int c = 0; c < channels; ++c)
        for (int k = 0; k < n; ++k)
            print.Add(interleaved ? outFrames[size_t(k) * size_t(channels) + size_t(c)] : out.At(c, k));
}

// Runs one gain filter through the target list and hashes the samples of each block plus the gain
// reached after it. State carries over from block to block, so the order of targets is part of the
// expected hash.
uint64_t GainRampScenario(int channels, int n, bool interleaved)
{
    CGain gain(Channels(channels));
    gain.Init(48000.0, Config(n));
    CFilterPropertiesVariations variations;
    variations.InitDefaults(gain, 1);
    variations.ApplyTo(true);
    Fingerprint print;
    int64_t clock = 0;
    // Targets per block; NAN: a block without changes.
    const double targets[] = {-6.0, -12.0, -12.0, NAN, 3.5, -80.0, -190.0, -190.0, NAN, 0.0, 0.0, 12.25, -0.01, NAN};
    for (const double target : targets)
    {
        // NAN compares unequal to itself, hence isnan. Such a block sets no value and marks
        // nothing dirty, whereas a repeated target such as the second -12.0 is written and marked
        // again.
        if (!std::isnan(target))
        {
            variations.GetEnd().GetParamValues().SetValue(0, target);
            variations.GetEnd().GetDirtyFlags(FilterObjectParams).GetAt(0)->SetDirty();
        }
        // The order matters: the new end value must be in place before the ramps are computed for
        // n samples, and the block must run before ApplyTo and the reading of the gain.
        variations.ComputeRamps(n);
        RunBlock(&gain, nullptr, channels, n, interleaved, clock, &variations, print);
        variations.ApplyTo(true);
        print.Add(gain.GetLinearGain());
    }
    return print.hash;
}

// Hashes the output of a bypass manager driven by a fixed script. Zero latency wraps a real gain
// at -6 dB; a positive latency wraps a probe filter with factor 0.5 that is set up with that
// latency.
uint64_t BypassFadeScenario(int channels, int n, bool interleaved, double fadeMs, int latency)
{
    CProbeFilter::Options options;
    options.inputs = channels;
    options.outputs = channels;
    options.factor = 0.5f;
    options.latency = latency;
    CProbeFilter probe(options);
    CGain gain(Channels(channels));
    // The cast gives both branches a common pointer type, as the two filter classes do not convert
    // to each other.
    IFilter* filter = latency > 0 ? static_cast<IFilter*>(&probe) : &gain;
    filter->Init(48000.0, Config(n));
    if (latency == 0)
    {
        // The gain gets its -6 dB before the manager is initialised and before the first block, so
        // the script's fades are not mixed with a parameter change.
        CFilterProperties properties;
        properties.Resize(gain);
        properties.GetParamValues().SetValue(0, -6.0);
        properties.GetDirtyFlags(FilterObjectParams).GetAt(0)->SetDirty();
        gain.UpdateInputs(properties);
    }
    CFilterBypassManager manager;
    manager.SetFadeTime(fadeMs);
    manager.Init(filter, 48000.0, n);
    Fingerprint print;
    int64_t clock = 0;
    // Bypass switches before some blocks: 1 bypass, 0 activate, -1 leave as is. Switches
    // mid-fade reverse the fade from its current gain.
    const int script[] = {-1, 1, -1, -1, 0, -1, 1, 0, 1, -1, -1, -1, -1, -1, -1, -1, -1, 0, -1, -1, -1,
                          -1, -1, -1, -1, 1, 0, -1, -1, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    // The bypass at the ninth entry has nine blocks before the next switch. With 64 samples that
    // is 576, enough for a 10 ms fade of 480 samples at 48 kHz.
    for (const int action : script)
    {
        if (action >= 0)
            manager.SetBypass(action == 1);
        RunBlock(filter, &manager, channels, n, interleaved, clock, nullptr, print);
        print.Add(manager.GetGain());
        // The cast picks the integer overload; a plain bool would be ambiguous between uint32_t
        // and float. Hashing the steady flag also pins the block in which a fade is reported as
        // finished.
        print.Add(uint32_t(manager.IsSteady()));
    }
    return print.hash;
}
} // namespace

TEST(RampedOutputFingerprint, GainRampsKeepEveryBit)
{
    // The contiguous and interleaved rows for 2 channels and 64 samples share one hash on purpose.
    // Sizes 1, 5 and 37 cover blocks that are not a multiple of a power-of-two group.
    const struct
    {
        int channels, n;
        bool interleaved;
        uint64_t expected;
    } cases[] = {
        {1, 64, false, 873600269868552957ull},
        {2, 64, false, 467808452944866895ull},
        {2, 64, true, 467808452944866895ull},
        {3, 64, false, 5363621189247108427ull},
        {2, 37, false, 7536360721714448430ull},
        {1, 1, false, 13933414613652712942ull},
        {2, 5, false, 17926408048885861946ull},
        {2, 256, false, 2755906759964427254ull},
        {8, 64, false, 12627175757644704031ull},
        {2, 100, true, 2242659974213277243ull},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GainRampScenario(c.channels, c.n, c.interleaved), c.expected)
            << c.channels << " channels, " << c.n << " samples, interleaved " << c.interleaved;
}

TEST(RampedOutputFingerprint, BypassFadesKeepEveryBit)
{
    // Block and fade lengths are paired to place the fade's end differently. 1 ms is 48 samples
    // and fits within one block of 64, while 0.5 ms is 24 samples and outlasts the script's
    // longest run of 12 one-sample blocks without a switch.
    const struct
    {
        int channels, n;
        bool interleaved;
        double fadeMs;
        int latency;
        uint64_t expected;
    } cases[] = {
        {2, 64, false, 10.0, 0, 15542495624487105688ull},
        {1, 64, false, 10.0, 0, 5365917573525514007ull},
        {2, 64, true, 10.0, 0, 15542495624487105688ull},
        {2, 33, false, 3.0, 0, 13434809340983256719ull},
        {2, 1, false, 0.5, 0, 8303978543377727144ull},
        {2, 64, false, 1.0, 0, 2058016048265728204ull},
        {2, 64, false, 10.0, 7, 10183148444640550542ull},
        {3, 50, false, 2.0, 0, 8257894726080947117ull},
        {2, 1500, false, 40.0, 0, 6537977256448764379ull},
    };
    // A hash mismatch does not tell which sample differs, so the message names the scenario to
    // rerun.
    for (const auto& c : cases)
        EXPECT_EQ(BypassFadeScenario(c.channels, c.n, c.interleaved, c.fadeMs, c.latency), c.expected)
            << c.channels << " channels, " << c.n << " samples, interleaved " << c.interleaved << ", " << c.fadeMs
            << " ms, latency " << c.latency;
}
