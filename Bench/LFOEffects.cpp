// Cost of the LFO effects (Chorus, Flanger, Phaser, Tremolo, Sweep Filter, Rotator, Warble
// Wah) on 64-sample stereo blocks at 48 kHz, as nanoseconds per stereo frame and as the share
// of the block's real-time budget. A plain stereo copy is the floor of the effects; the LFO's
// own step is compared with the same interpolated table read written as a bare loop.
#include "Velmo/Audio/DSP/Algorithm/LFO.h"
#include "Velmo/Audio/DSP/Filters/Rotator.h"
#include "Velmo/Audio/DSP/Filters/SimpleAutoFilter.h"
#include "Velmo/Audio/DSP/Filters/SimpleChorus.h"
#include "Velmo/Audio/DSP/Filters/SimpleFlanger.h"
#include "Velmo/Audio/DSP/Filters/SimplePhaser.h"
#include "Velmo/Audio/DSP/Filters/SimpleTremolo.h"
#include "Velmo/Audio/DSP/Filters/WarbleWah.h"

#include "BenchBlock.h"
#include "FloorRatio.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{

using namespace Velmo::Audio::DSP;
using namespace Velmo::Audio::DSP::Filters;

constexpr int LfoBlockSize = 64;
constexpr int LfoChannels = 2;
constexpr double LfoSampleRate = 48000.0;

void LfoReportPerFrame(benchmark::State& state)
{
    Velmo::Bench::ReportPerSample(state, LfoBlockSize, 1, LfoSampleRate);
}

struct SLfoEffect
{
    const char* label;
    std::function<IFilter*()> make;
    std::vector<double> params;
};

const std::vector<SLfoEffect>& LfoEffects()
{
    static const std::vector<SLfoEffect> effects = {
        {"Chorus 20 ms depth 50", [] { return new CSimpleChorus; }, {20, 50, 0.4}},
        {"Flanger 5 ms feedback 50", [] { return new CSimpleFlanger; }, {5, 50, 0.4, 13, 0, 50}},
        {"Phaser 16 stages feedback 50", [] { return new CSimplePhaser; }, {50, 50, 5, 13, 0, 50}},
        {"Phaser 32 stages", [] { return new CSimplePhaser; }, {100, 50, 5}},
        {"Tremolo depth 50", [] { return new CSimpleTremolo; }, {50, 5}},
        {"Sweep Filter LP", [] { return new CSimpleAutoFilter; }, {0, 1000, 50, 50}},
        {"Sweep Filter Notch", [] { return new CSimpleAutoFilter; }, {3, 1000, 50, 50}},
        {"Rotator hi cut 5 kHz", [] { return new CRotator; }, {20, 100, 5000}},
        {"Rotator hi cut off", [] { return new CRotator; }, {20, 100, 22000}},
        {"Warble Wah manual", [] { return new CWarbleWah(2); }, {0, 0, 50}},
        {"Warble Wah LFO", [] { return new CWarbleWah(2); },
         {0, 0, 0, 1, 100, 50, 10, 500, 400, 1, 0, 0, 2200, 1, 0, 0, 1, 2, 13, 30}},
    };
    return effects;
}

void LfoPlainCopyFloor(benchmark::State& state)
{
    Velmo::Bench::CBenchBlock block(LfoChannels, LfoBlockSize);
    for (auto _ : state)
    {
        for (int c = 0; c < LfoChannels; ++c)
            std::memcpy(block.streams[size_t(LfoChannels + c)].GetSamplesForWrite(),
                        block.streams[size_t(c)].GetSamples(), sizeof(float) * LfoBlockSize);
        benchmark::ClobberMemory();
    }
    LfoReportPerFrame(state);
}
BENCHMARK(LfoPlainCopyFloor);

void LfoEffect(benchmark::State& state)
{
    const SLfoEffect& effect = LfoEffects()[size_t(state.range(0))];
    std::unique_ptr<IFilter> filter(effect.make());
    filter->Init(LfoSampleRate, Velmo::Bench::EffectConfig(LfoBlockSize));
    Velmo::Bench::SetParams(*filter, effect.params);
    Velmo::Bench::CBenchBlock block(LfoChannels, LfoBlockSize);
    for (auto _ : state)
    {
        filter->Process(block.context);
        benchmark::ClobberMemory();
    }
    state.SetLabel(effect.label);
    LfoReportPerFrame(state);
}
BENCHMARK(LfoEffect)->DenseRange(0, 10);

// One block of 64 LFO steps: CLFO::Tick against the same masked, interpolated read of a bare
// float table. The ratio is the framework's overhead on the modulation source.
void LfoTickAgainstBareTable(benchmark::State& state)
{
    Algorithm::CLFO lfo(4096);
    lfo.FillSine(-1.0f, 1.0f);
    lfo.increment = 4096.0 * 3.0 / LfoSampleRate;
    std::vector<float> table(lfo.GetTable().GetData(), lfo.GetTable().GetData() + 4096);
    double phase = 0.0;
    double sink = 0.0;
    auto floor = [&]
    {
        for (int k = 0; k < LfoBlockSize; ++k)
        {
            const double p = phase;
            phase += lfo.increment;
            const int i = int(p);
            const float f = float(p - i);
            const float a = table[size_t(i & 4095)], b = table[size_t((i + 1) & 4095)];
            sink += double(a + (b - a) * f);
        }
        phase = std::fmod(phase, 4096.0);
        benchmark::DoNotOptimize(sink);
    };
    auto subject = [&]
    {
        for (int k = 0; k < LfoBlockSize; ++k)
            sink += lfo.Tick(0.0);
        lfo.Wrap();
        benchmark::DoNotOptimize(sink);
    };
    Velmo::Bench::RunAgainstFloor(state, floor, subject, 20000);
}
BENCHMARK(LfoTickAgainstBareTable)->Iterations(Velmo::Bench::FloorRounds);

} // namespace
