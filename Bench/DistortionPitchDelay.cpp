// Cost of the distortion, pitch and delay effects on 64-sample stereo blocks at 48 kHz, as
// nanoseconds per stereo frame and as the share of the block's real-time budget one core
// spends. Each effect runs at a setting that takes its processing path. A plain stereo copy is
// the floor; the half-band filter's own step is measured beside them.
#include "Velmo/Audio/DSP/Algorithm/HalfBandFilter.h"
#include "Velmo/Audio/DSP/Filters/Echo.h"
#include "Velmo/Audio/DSP/Filters/MultiTapDelay.h"
#include "Velmo/Audio/DSP/Filters/PitchBender.h"
#include "Velmo/Audio/DSP/Filters/SimpleBitCrusher.h"
#include "Velmo/Audio/DSP/Filters/SimpleFDNReverb.h"
#include "Velmo/Audio/DSP/Filters/SimpleFrequencyShifter.h"
#include "Velmo/Audio/DSP/Filters/SimpleHarmonizer.h"
#include "Velmo/Audio/DSP/Filters/SimpleHarmonizerMultiMono.h"
#include "Velmo/Audio/DSP/Filters/SimplePitchShifter.h"
#include "Velmo/Audio/DSP/Filters/SimpleWaveShaper.h"

#include "BenchBlock.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{

using namespace Velmo::Audio::DSP;
using namespace Velmo::Audio::DSP::Filters;

// Every benchmark here sets up its processor and block once, then times repeated passes over that
// same block, so filter state carries on from one iteration to the next. The effects are
// table-driven: the benchmark argument picks a row, the row's factory creates the filter, and its
// values are applied after initialization and before the first timed block. All runs report
// through one helper, which keeps their figures comparable.
constexpr int DpdBlockSize = 64;
constexpr int DpdChannels = 2;
constexpr double DpdSampleRate = 48000.0;

void DpdReportPerFrame(benchmark::State& state)
{
    // One channel is passed although the blocks are stereo, so that a left and right pair counts
    // once: 64 frames a block rather than 128 samples.
    Velmo::Bench::ReportPerSample(state, DpdBlockSize, 1, DpdSampleRate);
}

struct SDpdEffect
{
    const char* label;
    // Returns a new filter that the caller must own. A factory rather than a stored instance gives
    // each run its own filter, with no state left from an earlier one.
    std::function<IFilter*()> make;
    // Values carry no names, so their order is what ties them to the effect's parameters.
    std::vector<double> params;
};

const std::vector<SDpdEffect>& DpdEffects()
{
    // Built on the first call and then shared. A row's position is its benchmark argument, so
    // inserting or reordering rows renumbers the runs.
    static const std::vector<SDpdEffect> effects = {
        {"Bit Crusher 8 bits ~5kHz held", [] { return new CSimpleBitCrusher(2); }, {8, 3, 0}},
        {"Bit Crusher 8 bits ~5kHz anti-aliased", [] { return new CSimpleBitCrusher(2); }, {8, 3, 6}},
        {"Wave Shaper Clip drive 3 (2x)", [] { return new CSimpleWaveShaper(2); }, {1, 50, 0, 3, 100}},
        {"Echo 300 ms feedback 50", [] { return new CEcho(CEcho::Create(2, 8000)); }, {300, 13, 50, 50}},
        {"MultiTap Delay 8 taps", [] { return new CMultiTapDelay(CMultiTapDelay::Create(2, 8, 5000)); },
         {8, 120, 13, 50, 50, 50}},
        {"Reverb High 2 s", [] { return new CSimpleFDNReverb(2); }, {2, 20, 2, 50, 100, 12000, 100, 30}},
        {"Reverb Very High 2 s", [] { return new CSimpleFDNReverb(2); }, {3, 20, 2, 50, 100, 12000, 100, 30}},
        {"Freq Shifter +100 Hz", [] { return new CSimpleFrequencyShifter(2); }, {0, 100, 50}},
        {"Pitch Shifter +5 st (2x)", [] { return new CSimplePitchShifter(2); }, {5, 25, 0, 100, 0, 1, 2}},
        {"Harmonizer two voices", [] { return new CSimpleHarmonizer(2); }, {0, 50, 0, 1, 2, 50, 0, 1, 4, 50}},
        {"Harmonizer MC two voices", [] { return new CSimpleHarmonizerMultiMono(2); },
         {0, 50, 0, 1, 2, 50, 0, 1, 4, 50}},
        {"Pitch Bender -5 st (4x)", [] { return new CPitchBender(2); }, {0, -5, 5, 100}},
    };
    return effects;
}

void DpdPlainCopyFloor(benchmark::State& state)
{
    Velmo::Bench::CBenchBlock block(DpdChannels, DpdBlockSize);
    for (auto _ : state)
    {
        // The block holds its input streams first and its outputs after them, so stream 0 is
        // copied to 2 and stream 1 to 3.
        for (int c = 0; c < DpdChannels; ++c)
            std::memcpy(block.streams[size_t(DpdChannels + c)].GetSamplesForWrite(),
                        block.streams[size_t(c)].GetSamples(), sizeof(float) * DpdBlockSize);
        // Makes the compiler treat the written samples as observed, so the copies cannot be
        // dropped as dead stores.
        benchmark::ClobberMemory();
    }
    DpdReportPerFrame(state);
}
BENCHMARK(DpdPlainCopyFloor);

// Two channels of high-rate samples through a six-section steep half-band filter.
void HalfBandStep(benchmark::State& state)
{
    Algorithm::CHalfBandFilter filter(2, 6);
    filter.Design(6, 1);
    Velmo::Bench::CBenchBlock block(DpdChannels, DpdBlockSize);
    for (auto _ : state)
    {
        for (int c = 0; c < DpdChannels; ++c)
        {
            const float* in = block.streams[size_t(c)].GetSamples();
            float* out = block.streams[size_t(DpdChannels + c)].GetSamplesForWrite();
            // The channel index goes with each sample because one filter object serves both
            // channels, each running through its whole block in turn.
            for (int k = 0; k < DpdBlockSize; ++k)
                out[k] = float(filter.Step(in[k], c));
        }
        benchmark::ClobberMemory();
    }
    // A frame here is one high-rate sample on both channels, so the time per frame covers two Step
    // calls.
    DpdReportPerFrame(state);
}
BENCHMARK(HalfBandStep);

void DpdEffect(benchmark::State& state)
{
    const SDpdEffect& effect = DpdEffects()[size_t(state.range(0))];
    std::unique_ptr<IFilter> filter(effect.make());
    // Initialization precedes the parameters, the same order MakeBuiltInGain uses, and is given
    // the block size that Process later receives.
    filter->Init(DpdSampleRate, Velmo::Bench::EffectConfig(DpdBlockSize));
    Velmo::Bench::SetParams(*filter, effect.params);
    Velmo::Bench::CBenchBlock block(DpdChannels, DpdBlockSize);
    for (auto _ : state)
    {
        filter->Process(block.context);
        benchmark::ClobberMemory();
    }
    // The benchmark name shows only the row number, so the label identifies the effect: argument 7
    // reads as "Freq Shifter +100 Hz".
    state.SetLabel(effect.label);
    DpdReportPerFrame(state);
}
// The range is inclusive and matches the twelve table rows, 0 to 11. It must change with the
// table, since the lookup does no bounds check and a row beyond the range would not run.
BENCHMARK(DpdEffect)->DenseRange(0, 11);

} // namespace
