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

// Measures modulation effects in two ways. LfoEffect picks an entry of a table of factories and
// parameters, builds the filter, initialises it, sets its parameters and then times Process alone.
// The AgainstFloor benchmarks and the tick comparison instead run a hand-written loop beside the
// framework code. Those loops keep their phases and delay lines between calls, so they process a
// continuous signal, and they read sine tables copied from CLFO, so both sides interpolate the
// same values.
constexpr int LfoBlockSize = 64;
constexpr int LfoChannels = 2;
constexpr double LfoSampleRate = 48000.0;

// Passes one channel although the blocks are stereo, so a block counts as 64 frames and not as 128
// samples.
void LfoReportPerFrame(benchmark::State& state)
{
    Velmo::Bench::ReportPerSample(state, LfoBlockSize, 1, LfoSampleRate);
}

// One benchmark case; the parameter list may differ in length between cases of the same class, as
// the two phasers show.
struct SLfoEffect
{
    const char* label;
    // Returns a new filter that the caller owns; LfoEffect puts it in a unique_ptr.
    std::function<IFilter*()> make;
    std::vector<double> params;
};

// The position in this list is the benchmark argument, so a new entry also needs a wider
// DenseRange at the registration of LfoEffect, and reordering changes which effect an argument
// selects. The list is built on the first call and the returned reference stays valid afterwards.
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
        // The block's streams hold the inputs first and then the outputs: channel 1 is copied from
        // stream 1 to stream 3.
        for (int c = 0; c < LfoChannels; ++c)
            std::memcpy(block.streams[size_t(LfoChannels + c)].GetSamplesForWrite(),
                        block.streams[size_t(c)].GetSamples(), sizeof(float) * LfoBlockSize);
        // Makes the compiler treat the copied samples as read, so the copies cannot be dropped.
        benchmark::ClobberMemory();
    }
    LfoReportPerFrame(state);
}
BENCHMARK(LfoPlainCopyFloor);

void LfoEffect(benchmark::State& state)
{
    const SLfoEffect& effect = LfoEffects()[size_t(state.range(0))];
    std::unique_ptr<IFilter> filter(effect.make());
    // Setup stays outside the timed loop, and the same filter runs through the iterations, so its
    // internal state carries over from block to block.
    filter->Init(LfoSampleRate, Velmo::Bench::EffectConfig(LfoBlockSize));
    Velmo::Bench::SetParams(*filter, effect.params);
    Velmo::Bench::CBenchBlock block(LfoChannels, LfoBlockSize);
    for (auto _ : state)
    {
        filter->Process(block.context);
        benchmark::ClobberMemory();
    }
    // The benchmark name shows just the index, so the label tells which effect was run.
    state.SetLabel(effect.label);
    LfoReportPerFrame(state);
}
// Both ends are included: 0 to 10 covers the 11 entries.
BENCHMARK(LfoEffect)->DenseRange(0, 10);

// One block of 64 LFO steps: CLFO::Tick against the same masked, interpolated read of a bare
// float table. The ratio is the framework's overhead on the modulation source.
void LfoTickAgainstBareTable(benchmark::State& state)
{
    Algorithm::CLFO lfo(4096);
    lfo.FillSine(-1.0f, 1.0f);
    // Table entries per sample for 3 Hz: 4096 * 3 / 48000 = 0.256, so a block of 64 steps advances
    // 16.384 entries.
    lfo.increment = 4096.0 * 3.0 / LfoSampleRate;
    std::vector<float> table(lfo.GetTable().GetData(), lfo.GetTable().GetData() + 4096);
    double phase = 0.0;
    // Both loops add into this sum, which DoNotOptimize then uses, so the table reads cannot be
    // removed.
    double sink = 0.0;
    auto floor = [&]
    {
        for (int k = 0; k < LfoBlockSize; ++k)
        {
            const double p = phase;
            phase += lfo.increment;
            const int i = int(p);
            const float f = float(p - i);
            // The mask lets the phase run past the table's end within a block and joins the last
            // entry to the first: at phase 4095.75, a is entry 4095, b is entry 0 and f is 0.75.
            const float a = table[size_t(i & 4095)], b = table[size_t((i + 1) & 4095)];
            sink += double(a + (b - a) * f);
        }
        // Once per block is enough, as the mask covers the overrun until then; it keeps the phase
        // small enough for the int conversion and for a precise fraction.
        phase = std::fmod(phase, 4096.0);
        benchmark::DoNotOptimize(sink);
    };
    auto subject = [&]
    {
        for (int k = 0; k < LfoBlockSize; ++k)
            sink += lfo.Tick(0.0);
        // Called once per block, as the floor does its fmod.
        lfo.Wrap();
        benchmark::DoNotOptimize(sink);
    };
    // A call is a block of 64 steps, so floor_ns and framework_ns are per block, not per step.
    Velmo::Bench::RunAgainstFloor(state, floor, subject, 20000);
}
BENCHMARK(LfoTickAgainstBareTable)->Iterations(Velmo::Bench::FloorRounds);

// The floors of Tremolo and Chorus: the same per-sample work written as plain loops over the
// block's float streams with bare interpolated sine tables (one per channel), next to the
// effect processing the same block. Goal: within 1.5x.
struct SBareLfo
{
    std::vector<float> table;
    // Read position in table entries; the fraction is the interpolation weight.
    double phase = 0.0;
    double increment = 0.0;

    // The offset is the starting phase in table entries, not in degrees or radians. The local CLFO
    // serves to fill the table, which is copied because the CLFO ends with the constructor.
    explicit SBareLfo(double offset)
    {
        Algorithm::CLFO lfo(4096);
        lfo.FillSine(-1.0f, 1.0f);
        table.assign(lfo.GetTable().GetData(), lfo.GetTable().GetData() + 4096);
        // 5 Hz: about 0.4267 entries per sample, or 9600 samples per cycle.
        increment = 4096.0 * 5.0 / LfoSampleRate;
        phase = offset;
    }
    // Returns the value at the current phase and then advances, so the first call reads the offset
    // itself. From offset 0 the fourth call is at 1.28 and blends entries 1 and 2 with weight
    // 0.28. The caller has to call Wrap regularly, here after each block, to keep the phase within
    // int range.
    double Tick()
    {
        const double p = phase;
        phase += increment;
        const int i = int(p);
        const float f = float(p - i);
        const float a = table[size_t(i & 4095)], b = table[size_t((i + 1) & 4095)];
        return double(a + (b - a) * f);
    }
    // Causes no jump in the output: 4100.5 becomes 4.5, and the mask in Tick already read entry 4
    // for both.
    void Wrap() { phase = std::fmod(phase, 4096.0); }
};

void TremoloAgainstFloor(benchmark::State& state)
{
    CSimpleTremolo tremolo;
    tremolo.Init(LfoSampleRate, Velmo::Bench::EffectConfig(LfoBlockSize));
    Velmo::Bench::SetParams(tremolo, {50, 5});
    Velmo::Bench::CBenchBlock block(LfoChannels, LfoBlockSize);
    // One oscillator per channel, even with equal phases, so that the floor pays for two table
    // reads per frame.
    SBareLfo lfos[LfoChannels] = {SBareLfo(0.0), SBareLfo(0.0)};
    const double depth = 0.5, gain = 1.0;
    Velmo::Bench::FilterAgainstFloor(state, tremolo, block,
                          [&]
                          {
                              const float* in[LfoChannels];
                              float* out[LfoChannels];
                              for (int c = 0; c < LfoChannels; ++c)
                              {
                                  in[c] = block.streams[size_t(c)].GetSamples();
                                  out[c] = block.streams[size_t(LfoChannels + c)].GetSamplesForWrite();
                              }
                              for (int k = 0; k < LfoBlockSize; ++k)
                                  for (int c = 0; c < LfoChannels; ++c)
                                  {
                                      // Maps the sine from -1..1 to a factor of 0..1, which is
                                      // squared below: a tick of 0 gives m = 0.5 and a gain of
                                      // 0.25, a tick of 1 leaves the sample unchanged.
                                      const double m = double(float(lfos[c].Tick() - 1.0)) * depth + 1.0;
                                      out[c][k] = float(m * m * gain * double(in[c][k]));
                                  }
                              for (SBareLfo& lfo : lfos)
                                  lfo.Wrap();
                          });
}
BENCHMARK(TremoloAgainstFloor)->Iterations(Velmo::Bench::FloorRounds);

void ChorusAgainstFloor(benchmark::State& state)
{
    CSimpleChorus chorus;
    chorus.Init(LfoSampleRate, Velmo::Bench::EffectConfig(LfoBlockSize));
    Velmo::Bench::SetParams(chorus, {20, 50, 0.4});
    Velmo::Bench::CBenchBlock block(LfoChannels, LfoBlockSize);
    SBareLfo lfos[LfoChannels] = {SBareLfo(0.0), SBareLfo(0.0)};
    // A power-of-two delay line per channel, 60 ms long at least, as the effect keeps.
    constexpr int LineSize = 4096;
    // Zero-filled, so the delayed part is silent until written samples come into reach. 4096
    // samples are about 85 ms at 48 kHz.
    std::vector<double> lines[LfoChannels] = {std::vector<double>(LineSize), std::vector<double>(LineSize)};
    int writeIndex = 0;
    // 20 ms are 960 samples. With depth 0.5 the delay swings between 480 and 1440 samples, well
    // inside the line even with the extra sample that interpolation reads.
    const double delay = 20.0 * LfoSampleRate * 0.001, depth = 0.5, wet = 0.5, dry = 0.5;
    Velmo::Bench::FilterAgainstFloor(state, chorus, block,
                          [&]
                          {
                              const float* in[LfoChannels];
                              float* out[LfoChannels];
                              for (int c = 0; c < LfoChannels; ++c)
                              {
                                  in[c] = block.streams[size_t(c)].GetSamples();
                                  out[c] = block.streams[size_t(LfoChannels + c)].GetSamplesForWrite();
                              }
                              for (int k = 0; k < LfoBlockSize; ++k)
                              {
                                  // Moves once per frame, outside the channel loop, because both
                                  // channels share the index.
                                  writeIndex = (writeIndex + 1) & (LineSize - 1);
                                  for (int c = 0; c < LfoChannels; ++c)
                                  {
                                      const double x = double(in[c][k]);
                                      const double d = (lfos[c].Tick() * depth + 1.0) * delay;
                                      const int id = int(d);
                                      const double f = d - id;
                                      std::vector<double>& line = lines[c];
                                      // Stored before the read, so id counts back from the current
                                      // sample; an id of 0 would return x itself.
                                      line[size_t(writeIndex)] = x;
                                      const int r = writeIndex - id;
                                      // r can be negative, and the mask folds it back into the
                                      // line: writeIndex 100 and id 960 give -860, which becomes
                                      // 3236. This relies on LineSize being a power of two.
                                      const double a = line[size_t(r & (LineSize - 1))];
                                      // r - 1 is the next older sample: a delay of 960.25 takes
                                      // three quarters of the sample 960 back and one quarter of
                                      // the one 961 back.
                                      const double y = a + (line[size_t((r - 1) & (LineSize - 1))] - a) * f;
                                      out[c][k] = float(y * wet + x * dry);
                                  }
                              }
                              for (SBareLfo& lfo : lfos)
                                  lfo.Wrap();
                          });
}
BENCHMARK(ChorusAgainstFloor)->Iterations(Velmo::Bench::FloorRounds);

} // namespace
