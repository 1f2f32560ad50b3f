// Cost of the built-in effects of the mixer's strips, busses and master on 64-sample stereo
// blocks at 48 kHz, as nanoseconds per stereo sample (one frame of both channels) and as the
// share of the block's real-time budget one core spends. Each effect runs at a setting that
// takes its processing path (not a unity copy). A plain stereo copy is the floor.
//
// The strip chain runs the stages of one input strip of the mixer on one block: channel
// selector (4 mixer inputs to the strip's pair), trim gain, fader, pan, mute (bypassed through
// its bypass manager, as when the strip is not muted) and peak meter, in place after the
// selector. Its floor is a plain loop doing the same arithmetic (pick, one combined factor per
// channel, peak follow).
#include "Velmo/Audio/DSP/FilterBypassManager.h"
#include "Velmo/Audio/DSP/Filters/BrickwallLimiter.h"
#include "Velmo/Audio/DSP/Filters/BusSelector.h"
#include "Velmo/Audio/DSP/Filters/ChannelsSelector.h"
#include "Velmo/Audio/DSP/Filters/FaderGain.h"
#include "Velmo/Audio/DSP/Filters/FileRecorder.h"
#include "Velmo/Audio/DSP/Filters/Gain.h"
#include "Velmo/Audio/DSP/Filters/IOBypassFilter.h"
#include "Velmo/Audio/DSP/Filters/Level.h"
#include "Velmo/Audio/DSP/Filters/MSDecoder.h"
#include "Velmo/Audio/DSP/Filters/MSEncoder.h"
#include "Velmo/Audio/DSP/Filters/MuteFilter.h"
#include "Velmo/Audio/DSP/Filters/PeakMeter.h"
#include "Velmo/Audio/DSP/Filters/PhaseFlipFilter.h"
#include "Velmo/Audio/DSP/Filters/SimpleCompressor.h"
#include "Velmo/Audio/DSP/Filters/SimpleDucker.h"
#include "Velmo/Audio/DSP/Filters/SimpleGate.h"
#include "Velmo/Audio/DSP/Filters/SimplePan.h"
#include "Velmo/Audio/DSP/Filters/SimpleStereoStrip.h"
#include "Velmo/Audio/DSP/Filters/StereoSpread.h"
#include "Velmo/System/WorkerThreadsPool.h"

#include "BenchBlock.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace
{

using namespace Velmo::Audio::DSP;
using namespace Velmo::Audio::DSP::Filters;

// Takes an effect from a table, initializes it, pushes its settings and times it on one stereo
// block; a second part does this for a whole strip chain and for a handwritten loop with the same
// arithmetic. An effect is chosen by its position in the table, so the table and the registered
// index range must change together. The strip is fully set up in its constructor, which leaves
// only processing in the timed loop. All results go through one report that counts a stereo frame
// as one sample, so effects, chain and floors compare directly.
constexpr int BlockSize = 64;
constexpr int Channels = 2;
constexpr double SampleRate = 48000.0;

CFilterInitConfig Config() { return Velmo::Bench::EffectConfig(BlockSize); }
using Velmo::Bench::SetParams;

// Per stereo frame: the block's samples of one channel.
void ReportPerFrame(benchmark::State& state)
{
    // Passing one channel makes the divisor 64 instead of 128: a block of 640 ns reports 10 ns per
    // frame. The budget of a block is 64 / 48000 s, about 1.33 ms, so 13.3 us would be a share of
    // 0.01.
    Velmo::Bench::ReportPerSample(state, BlockSize, 1, SampleRate);
}

// The recorder's command never runs: the queue is filled and dropped, which is the audio
// thread's whole share of recording.
Velmo::System::CWorkerThreadsPool& IdlePool()
{
    // Built on first use and kept until the program ends, so the pointer given to a recorder
    // outlives that recorder.
    static Velmo::System::CWorkerThreadsPool pool(0, 0.5f);
    return pool;
}

// Holds a way to make an effect and not the effect itself, because filters carry state and each
// run should start with a new one.
struct SEffect
{
    const char* label;
    // The caller owns the returned filter.
    std::function<IFilter*()> make;
    // Values for the first params, in order. An empty list leaves the effect at its defaults.
    std::vector<double> params;
};

// The position of an entry is the benchmark's argument. Inserting one in the middle shifts the
// numbers of those after it, and a longer table needs a wider range at the registration of Effect.
const std::vector<SEffect>& Effects()
{
    static const std::vector<SEffect> effects = {
        {"Gain -6 dB",
         []
         {
             CGain::Create c;
             c.channelsCount = 2;
             return new CGain(c);
         },
         {-6.0}},
        {"Fader Gain 0.5",
         []
         {
             CFaderGain::Create c;
             c.channelsCount = 2;
             return new CFaderGain(c);
         },
         {0.5}},
        {"Mute", [] { return new CMuteFilter(2); }, {}},
        {"Phase Flip", [] { return new CPhaseFlipFilter(2); }, {}},
        {"Bypass Filter", [] { return new CIOBypassFilter(2, 2); }, {}},
        {"M/S Encoder", [] { return new CMSEncoder; }, {}},
        {"M/S Decoder", [] { return new CMSDecoder; }, {}},
        {"Channels selector (swap)",
         []
         {
             CChannelsSelector::Create c;
             c.inputsCount = 2;
             c.outputsCount = 2;
             // The routing then comes from the params. In {2, 1, 0} the last two are zero-based
             // inputs: the first output takes input 1 and the second takes input 0.
             c.channelsParameter = true;
             return new CChannelsSelector(c);
         },
         {2, 1, 0}},
        {"Bus selector",
         []
         {
             CBusSelector::Create c;
             c.bussesCount = 1;
             c.channelsPerBus = 2;
             return new CBusSelector(c);
         },
         {0}},
        {"Stereo Spread 50", [] { return new CStereoSpread; }, {50}},
        {"Pan +30", [] { return new CSimplePan; }, {30}},
        {"Stereo Strip", [] { return new CSimpleStereoStrip; }, {20, 150, 80, 30}},
        {"Level 50", [] { return new CLevel(2); }, {50}},
        {"Peak Meter",
         []
         {
             CPeakMeter::Create c;
             c.channelsCount = 2;
             return new CPeakMeter(c);
         },
         {}},
        {"Brickwall Limiter knee 6",
         []
         {
             CBrickwallLimiter::Create c;
             c.channelsCount = 2;
             return new CBrickwallLimiter(c);
         },
         {800, 6}},
        {"Compressor 4:1", [] { return new CSimpleCompressor(2); }, {-20, 0.25, 10, 400}},
        {"Ducker 100 %", [] { return new CSimpleDucker(2); }, {-20, 100, 10, 400}},
        {"Gate 1:2", [] { return new CSimpleGate(2); }, {-40, 2, 10, 400}},
        {"File Recorder off", [] { return new CFileRecorder; }, {0}},
        {"File Recorder recording (queue)",
         []
         {
             CFileRecorder::Create c;
             // The directory need not exist, because files are left to the pool's command and that
             // does not run here.
             c.directory = "/nonexistent";
             c.pool = &IdlePool();
             return new CFileRecorder(c);
         },
         {2}},
    };
    return effects;
}

void PlainCopyFloor(benchmark::State& state)
{
    Velmo::Bench::CBenchBlock block(Channels, BlockSize);
    for (auto _ : state)
    {
        // Each channel has its own buffer, so a stereo block takes two copies of 256 bytes.
        for (int c = 0; c < Channels; ++c)
            std::memcpy(block.streams[size_t(Channels + c)].GetSamplesForWrite(), block.streams[size_t(c)].GetSamples(),
                        sizeof(float) * BlockSize);
        benchmark::ClobberMemory();
    }
    ReportPerFrame(state);
}
BENCHMARK(PlainCopyFloor);

// Init comes before SetParams, which works on an initialized filter. Both happen outside the timed
// loop.
void Effect(benchmark::State& state)
{
    const SEffect& effect = Effects()[size_t(state.range(0))];
    std::unique_ptr<IFilter> filter(effect.make());
    filter->Init(SampleRate, Config());
    // Without values of its own the effect keeps the defaults that Init was asked to apply.
    if (!effect.params.empty())
        SetParams(*filter, effect.params);
    Velmo::Bench::CBenchBlock block(Channels, BlockSize);
    // Requested for each effect alike, so that one with analysis output, such as the meter, does
    // that work too.
    block.context.analysisRequested = 1;
    for (auto _ : state)
    {
        filter->Process(block.context);
        benchmark::ClobberMemory();
    }
    state.SetLabel(effect.label);
    ReportPerFrame(state);
}
// Both ends are included, which matches the 20 table entries. The index is used without a range
// check.
BENCHMARK(Effect)->DenseRange(0, 19);

// The mixer's input strip: 4 inputs, the strip takes inputs 3 and 4.
struct Strip
{
    // Creates the stages, initializes them, sets their params and builds the contexts last. The
    // member blocks already exist by then, so their contexts can be copied here.
    Strip()
    {
        CChannelsSelector::Create selectorCreate;
        selectorCreate.inputsCount = 4;
        selectorCreate.outputsCount = 2;
        selectorCreate.channelsParameter = true;
        selector = std::make_unique<CChannelsSelector>(selectorCreate);
        CGain::Create gainCreate;
        gainCreate.channelsCount = 2;
        // Widens the trim range to 40 dB either way; the setting used below is -3.
        gainCreate.minGain = -40.0;
        gainCreate.maxGain = 40.0;
        gain = std::make_unique<CGain>(gainCreate);
        CFaderGain::Create faderCreate;
        faderCreate.channelsCount = 2;
        fader = std::make_unique<CFaderGain>(faderCreate);
        pan = std::make_unique<CSimplePan>();
        mute = std::make_unique<CMuteFilter>(2);
        CPeakMeter::Create meterCreate;
        meterCreate.channelsCount = 2;
        meter = std::make_unique<CPeakMeter>(meterCreate);
        // Mute is left out because the bypass manager is handed that filter, with rate and block
        // size, in its own Init. The casts give the list one common element type.
        for (IFilter* filter :
             {static_cast<IFilter*>(selector.get()), static_cast<IFilter*>(gain.get()),
              static_cast<IFilter*>(fader.get()), static_cast<IFilter*>(pan.get()), static_cast<IFilter*>(meter.get())})
            filter->Init(SampleRate, Config());
        // The last two values are zero-based, so 2 and 3 are the third and fourth mixer inputs.
        SetParams(*selector, {2, 2, 3});
        SetParams(*gain, {-3.0});
        SetParams(*fader, {0.7});
        SetParams(*pan, {-20});
        // With no fade time, switching to bypass leaves no crossfade for the first timed blocks.
        muteBypass.SetFadeTime(0.0);
        muteBypass.Init(mute.get(), SampleRate, BlockSize);
        muteBypass.SetBypass(true);

        inPlace = strip.context;
        // Input and output are now the same buffers, so each stage overwrites what the one before
        // it left.
        inPlace.inputs = &strip.outputs;
        selectBlock = inPlace;
        // The selector alone reads from the four mixer inputs; it writes to the strip's pair like
        // the others.
        selectBlock.inputs = &mixerInputs.inputs;
        meterBlock = inPlace;
        // The meter gets an empty output list, so it reads the strip's signal and has no stream to
        // write to.
        meterBlock.outputs = &noOutputs;
        meterBlock.analysisRequested = 1;
    }

    // The selector must run first, as it refills the strip's buffers from the mixer inputs.
    // Without that, gain and fader would scale their own last result again, by about 0.496 per
    // block, and the signal would fade towards zero.
    void Process()
    {
        selector->Process(selectBlock);
        gain->Process(inPlace);
        fader->Process(inPlace);
        pan->Process(inPlace);
        muteBypass.Process(inPlace);
        meter->Process(meterBlock);
    }

    std::unique_ptr<CChannelsSelector> selector;
    std::unique_ptr<CGain> gain;
    std::unique_ptr<CFaderGain> fader;
    std::unique_ptr<CSimplePan> pan;
    std::unique_ptr<CMuteFilter> mute;
    std::unique_ptr<CPeakMeter> meter;
    CFilterBypassManager muteBypass;
    Velmo::Bench::CBenchBlock mixerInputs{4, BlockSize};
    Velmo::Bench::CBenchBlock strip{Channels, BlockSize};
    Velmo::Bench::StreamList noOutputs;
    // These contexts point into the members above, so a Strip must stay where it was built. The
    // deleted copy operations of CBenchBlock keep it from being copied.
    CFilterProcessContext inPlace, selectBlock, meterBlock;
};

void StripChain(benchmark::State& state)
{
    Strip strip;
    for (auto _ : state)
    {
        strip.Process();
        benchmark::ClobberMemory();
    }
    ReportPerFrame(state);
}
BENCHMARK(StripChain);

void StripChainPlainLoopFloor(benchmark::State& state)
{
    Velmo::Bench::CBenchBlock mixerInputs(4, BlockSize);
    Velmo::Bench::CBenchBlock strip(Channels, BlockSize);
    // The strip's settings as one factor per channel: fader 0.7 times -3 dB (0.708), and on the
    // right also two thirds for the pan to the left. That gives about 0.496 and 0.330.
    const float factors[2] = {0.7f * 0.70794576f, 0.7f * 0.70794576f * 0.6666667f};
    double levels[2] = {0.0, 0.0};
    // The numerator is the natural log of 0.1, so a level falls to a tenth in 19200 samples, which
    // is 0.4 s at 48 kHz.
    const double release = std::exp(-2.302585092994046 / 19200.0);
    for (auto _ : state)
    {
        for (int c = 0; c < Channels; ++c)
        {
            // Channels 2 and 3 of the mixer block, the same pair the strip's selector picks.
            const float* in = mixerInputs.streams[size_t(2 + c)].GetSamples();
            float* out = strip.streams[size_t(Channels + c)].GetSamplesForWrite();
            double level = levels[c];
            for (int k = 0; k < BlockSize; ++k)
            {
                out[k] = in[k] * factors[c];
                const double x = std::fabs(double(out[k]));
                // Rises at once to a new peak, otherwise closes in on the current sample. From 0.5
                // with a steady 0.1, the gap of 0.4 shrinks to 0.04 after 19200 samples, leaving
                // 0.14.
                level = x > level ? x : (level - x) * release + x;
            }
            // Kept for the next block, so the decay runs on across block borders.
            levels[c] = level;
        }
        benchmark::ClobberMemory();
    }
    // Nothing else reads the levels after the loop, so this marks them as used and keeps the peak
    // tracking from being optimized away.
    benchmark::DoNotOptimize(levels);
    ReportPerFrame(state);
}
BENCHMARK(StripChainPlainLoopFloor);

} // namespace
