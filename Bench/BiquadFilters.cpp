// Cost per sample per channel of the biquad effects and the order-8 Butterworth effect on one
// 64-sample stereo block at 48 kHz, against a plain direct-form-I loop over the same buffers
// with the same coefficients (the floor). Each effect benchmark also times the floor in the
// same run and reports effect time / floor time as "floor_ratio" (goal: within 2).
//
// The *AgainstFloor benchmarks interleave rounds of the effect and of a stricter floor, a
// plain DF1 loop that runs both channels' recursions in one pass (so that they overlap), and
// print the median ratio (goal: within 1.2).
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/Filters/BandFilter.h"
#include "Velmo/Audio/DSP/Filters/ButterworthLowPassFilter.h"
#include "Velmo/Audio/DSP/Filters/HighShelfFilter.h"
#include "Velmo/Audio/DSP/Filters/LowShelfFilter.h"
#include "Velmo/Audio/DSP/Filters/PeakFilter.h"
#include "Velmo/Audio/DSP/Filters/ResonantHighPassFilter.h"
#include "Velmo/Audio/DSP/Filters/ResonantLowPassFilter.h"
#include "Velmo/Audio/DSP/Filters/SimpleMultiModeFilter.h"

#include "BenchBlock.h"
#include "FloorRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace
{

using namespace Velmo::Audio::DSP;
using namespace Velmo::Audio::DSP::Filters;
using Velmo::Audio::DSP::Algorithm::BiquadCoefficients;

// Measures biquad and Butterworth effects in two families of benchmarks. The plain ones time the
// floor by hand, then the effect in the benchmark loop, and publish both as counters; the
// AgainstFloor ones pass both sides as lambdas to RunAgainstFloor. In either family the effect is
// configured first and its finished coefficients are then copied into the floor, so both sides
// compute the same filter over the same buffers. The floor loops hold their own filter history,
// which carries on from block to block.
constexpr int BlockSize = 64;
constexpr int Channels = 2;
constexpr double SampleRate = 48000.0;

// Values go to params by position, so {1000, 6} sets params 0 and 1, and the list must not be
// longer than the filter's params. Callers must run this before they copy coefficients for a
// floor.
void Configure(IFilter& filter, const std::vector<double>& values)
{
    CFilterInitConfig config;
    config.applyDefaults = true;
    config.maxBlockSize = BlockSize;
    config.rampOrders = 1;
    filter.Init(SampleRate, config);
    CFilterProperties properties;
    properties.Resize(filter);
    for (int i = 0; i < int(values.size()); ++i)
    {
        properties.GetParamValues().SetValue(i, values[size_t(i)]);
        // The flag marks this param as changed for UpdateInputs below.
        properties.GetDirtyFlags(FilterObjectParams).GetAt(i)->SetDirty();
    }
    filter.UpdateInputs(properties);
}

// The floor: `sections` direct-form-I sections per channel over the block's float buffers.
struct PlainLoop
{
    // Finishes one channel before it starts the next, taking each sample through the whole
    // cascade. The state must already be sized to 4 doubles per section for each channel;
    // RunEffect does that.
    void Run(Velmo::Bench::CBenchBlock& block)
    {
        for (int c = 0; c < Channels; ++c)
        {
            const float* in = block.streams[size_t(c)].GetSamples();
            float* out = block.streams[size_t(Channels + c)].GetSamplesForWrite();
            for (int k = 0; k < BlockSize; ++k)
            {
                // The samples are floats, but the recursion runs in double, so rounding to float
                // stays out of the feedback.
                double x = in[k];
                for (size_t s = 0; s < coefficients.size(); ++s)
                {
                    const BiquadCoefficients& q = coefficients[s];
                    // Each section owns four slots: its last two inputs, then its last two
                    // outputs. Section 2 starts at index 8.
                    double* z = &state[size_t(c)][4 * s];
                    // The feedback terms are added, so a1 and a2 are expected with their sign
                    // already turned.
                    const double y = q.b0 * x + q.b1 * z[0] + q.b2 * z[1] + q.a1 * z[2] + q.a2 * z[3];
                    // The older slot is filled first. The other way round, z[1] would get the new
                    // input and the sample before it would be lost. The same holds for z[3] and
                    // z[2].
                    z[1] = z[0];
                    z[0] = x;
                    z[3] = z[2];
                    z[2] = y;
                    x = y;
                }
                out[k] = float(x);
            }
        }
    }

    std::vector<BiquadCoefficients> coefficients;
    std::vector<std::vector<double>> state;
};

// Nanoseconds per block of the floor, timed here so the ratio compares numbers of one run.
double FloorNanoseconds(PlainLoop& loop, Velmo::Bench::CBenchBlock& block)
{
    // One round covers 128 samples, so the average is taken over 25.6 million of them.
    constexpr int rounds = 200000;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
    {
        loop.Run(block);
        // Makes the compiler assume that memory was read and changed, so it cannot drop or merge
        // the repeated runs.
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / rounds;
}

// The floor is taken by value because running it changes its history. Callers fill in only the
// coefficients. The library may call a benchmark several times while it settles on an iteration
// count, and the floor is then timed afresh each time.
void RunEffect(benchmark::State& state, IFilter& filter, PlainLoop floor)
{
    Velmo::Bench::CBenchBlock block(Channels, BlockSize);
    // Zero history means silence before the first block. Four sections give 16 doubles per
    // channel.
    floor.state.assign(Channels, std::vector<double>(4 * floor.coefficients.size(), 0.0));
    const double floorNs = FloorNanoseconds(floor, block);
    const auto start = std::chrono::steady_clock::now();
    int64_t blocks = 0;
    for (auto _ : state)
    {
        filter.Process(block.context);
        benchmark::ClobberMemory();
        ++blocks;
    }
    const double effectNs =
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / double(blocks);
    Velmo::Bench::ReportPerSample(state, BlockSize, Channels, SampleRate);
    // The floor time is per block, so 640 ns over 128 samples becomes 5 ns per sample.
    state.counters["floor_ns_per_sample"] = floorNs / (BlockSize * Channels);
    // Both times are per block, so the units cancel: 960 ns against 640 ns gives 1.5.
    state.counters["floor_ratio"] = effectNs / floorNs;
}

// Effect must be constructible from CBiquadFilter::Create and offer GetCoefficients, which is read
// only after Configure.
template <class Effect>
void BiquadEffect(benchmark::State& state, std::vector<double> values)
{
    Effect effect(CBiquadFilter::Create{Channels});
    Configure(effect, values);
    RunEffect(state, effect, PlainLoop{{effect.GetCoefficients()}, {}});
}

void ButterworthOrder8(benchmark::State& state)
{
    CButterworthLowPassFilter effect({Channels, 8});
    Configure(effect, {1000.0, 8.0});
    // The floor takes its number of sections from this vector's size, so no count is repeated
    // here.
    RunEffect(state, effect, PlainLoop{effect.GetCascade().sections, {}});
}

// Both channels in one pass through `S` cascaded sections, states in locals.
template <int S>
struct BothChannelsLoop
{
    // Needs coefficients to be filled beforehand. The history is copied to a local array, used for
    // the whole block and copied back, so it still carries over to the next call.
    void Run(Velmo::Bench::CBenchBlock& block)
    {
        const float* in[Channels];
        float* out[Channels];
        for (int c = 0; c < Channels; ++c)
        {
            in[c] = block.streams[size_t(c)].GetSamples();
            out[c] = block.streams[size_t(Channels + c)].GetSamplesForWrite();
        }
        double z[Channels][S][4];
        // The nested arrays are contiguous, so one flat copy moves them all: 32 doubles for four
        // sections.
        std::copy(&state[0][0][0], &state[0][0][0] + Channels * S * 4, &z[0][0][0]);
        // Samples are the outer loop and channels the inner one. Within a channel each output
        // waits for the previous one, but the two channels do not depend on each other, so the
        // processor can work on both at once.
        for (int k = 0; k < BlockSize; ++k)
            for (int c = 0; c < Channels; ++c)
            {
                double x = in[c][k];
                for (int s = 0; s < S; ++s)
                {
                    const BiquadCoefficients& q = coefficients[s];
                    double* w = z[c][s];
                    const double y = q.b0 * x + q.b1 * w[0] + q.b2 * w[1] + q.a1 * w[2] + q.a2 * w[3];
                    w[1] = w[0];
                    w[0] = x;
                    w[3] = w[2];
                    w[2] = y;
                    x = y;
                }
                out[c][k] = float(x);
            }
        std::copy(&z[0][0][0], &z[0][0][0] + Channels * S * 4, &state[0][0][0]);
    }

    BiquadCoefficients coefficients[S];
    // Starts at zero, as if silence came before the first block.
    double state[Channels][S][4] = {};
};

// sections must point to at least S entries. S is a template argument, so the compiler knows the
// cascade length and can unroll the inner loop.
template <int S>
void AgainstBothChannelsFloor(benchmark::State& state, IFilter& filter, const BiquadCoefficients* sections)
{
    Velmo::Bench::CBenchBlock block(Channels, BlockSize);
    BothChannelsLoop<S> loop;
    std::copy(sections, sections + S, loop.coefficients);
    auto floor = [&]
    {
        loop.Run(block);
        benchmark::ClobberMemory();
    };
    auto subject = [&]
    {
        filter.Process(block.context);
        benchmark::ClobberMemory();
    };
    Velmo::Bench::RunAgainstFloor(state, floor, subject, 20000);
}

template <class Effect>
void BiquadAgainstFloor(benchmark::State& state, std::vector<double> values)
{
    Effect effect(CBiquadFilter::Create{Channels});
    Configure(effect, values);
    // A single biquad is passed as an array of one section.
    AgainstBothChannelsFloor<1>(state, effect, &effect.GetCoefficients());
}

void ButterworthOrder8AgainstFloor(benchmark::State& state)
{
    CButterworthLowPassFilter effect({Channels, 8});
    Configure(effect, {1000.0, 8.0});
    // The 4 has to match the effect's cascade: order 8 is four sections of order 2.
    AgainstBothChannelsFloor<4>(state, effect, effect.GetCascade().sections.data());
}

} // namespace

// The suffix lets the plain macro further down reuse the same names. The trailing arguments become
// a braced list of doubles in param order, and the iteration count is fixed instead of being
// chosen by the library.
#define VELMO_BIQUAD_FLOOR_BENCH(Name, Effect, ...)                                                           \
    void Name##AgainstFloor(benchmark::State& state) { BiquadAgainstFloor<Effect>(state, {__VA_ARGS__}); }     \
    BENCHMARK(Name##AgainstFloor)->Iterations(Velmo::Bench::FloorRounds)

VELMO_BIQUAD_FLOOR_BENCH(LowPass, CResonantLowPassFilter, 1000, 6);
VELMO_BIQUAD_FLOOR_BENCH(HighPass, CResonantHighPassFilter, 1000, 6);
VELMO_BIQUAD_FLOOR_BENCH(BandPass, CBandFilter, 1000, 1);
VELMO_BIQUAD_FLOOR_BENCH(Peak, CPeakFilter, 1000, 1, 6);
VELMO_BIQUAD_FLOOR_BENCH(LowShelf, CLowShelfFilter, 200, 6);
VELMO_BIQUAD_FLOOR_BENCH(HighShelf, CHighShelfFilter, 5000, 6);
BENCHMARK(ButterworthOrder8AgainstFloor)->Iterations(Velmo::Bench::FloorRounds);

// Leaves the iteration count to the library, since RunEffect divides by the number of blocks it
// really processed.
#define VELMO_BIQUAD_BENCH(Name, Effect, ...)                                                                 \
    void Name(benchmark::State& state) { BiquadEffect<Effect>(state, {__VA_ARGS__}); }                         \
    BENCHMARK(Name)

VELMO_BIQUAD_BENCH(LowPass, CResonantLowPassFilter, 1000, 6);
VELMO_BIQUAD_BENCH(HighPass, CResonantHighPassFilter, 1000, 6);
VELMO_BIQUAD_BENCH(BandPass, CBandFilter, 1000, 1);
// The multi-mode filter is measured only in this family.
VELMO_BIQUAD_BENCH(MultiMode, CSimpleMultiModeFilter, 0, 1000, 50);
VELMO_BIQUAD_BENCH(Peak, CPeakFilter, 1000, 1, 6);
VELMO_BIQUAD_BENCH(LowShelf, CLowShelfFilter, 200, 6);
VELMO_BIQUAD_BENCH(HighShelf, CHighShelfFilter, 5000, 6);
BENCHMARK(ButterworthOrder8);
