// The whole mixer (8 input strips, self strip and 7 network busses, stereo, 48 kHz) per block,
// on 1 thread ("Multicore" off) and on 2 and 4 threads (the calling thread plus a pool of 1 or
// 3 workers), as a fraction of real time: wall time per block over the block's duration.
// After the runs the program prints each case's fraction and the 2-thread speed-up at
// 256-sample blocks (goals: under 0.02 on one thread; speed-up at least 1.6). The cases with
// one bus (the self strip alone) show the mixer without its network filters.

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "PluginsFilters/NetMixer/NetMixerPlugin.h"
#include "Velmo/Audio/DSP/AudioStreams.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/System/WorkerThreadsPool.h"

namespace
{
using namespace Velmo::Audio::DSP;
using PluginsFilters::CNetMixer;

constexpr double Rate = 48000.0;

// One benchmark case ready to run: the constructor builds and configures the mixer, fills the
// input buffers and runs it in, and each Run then processes one block of the same input. Nothing
// but Run belongs in the timed loop.
struct SRig
{
    SRig(int threads, int block, int bussesCount) : block(block)
    {
        // With one thread the pool stays null, and the mixer is given that null pointer.
        if (threads > 1)
            pool = std::make_unique<Velmo::System::CWorkerThreadsPool>(threads - 1, 1.0f);
        mixer = std::make_unique<CNetMixer>(false, 4, 2, pool.get());
        CFilterInitConfig config;
        config.applyDefaults = true;
        config.maxBlockSize = block;
        mixer->Init(Rate, config);
        CFilterProperties properties;
        properties.SetToDefaults(*mixer);
        // Drops the flags left by loading the defaults, so that UpdateInputs sees as dirty just
        // the four parameters set below.
        properties.ClearDirtyFlags();
        // Writes a value and marks its position dirty; the two go together, as the flags were just
        // cleared.
        auto set = [&](int position, double value)
        {
            properties.paramValues.SetValue(position, value);
            properties.dirtyFlags[FilterObjectParams][position].SetDirty();
        };
        set(CNetMixer::PosInputs, 8);
        set(CNetMixer::PosBusses, bussesCount);
        set(CNetMixer::PosAux, 1);
        set(CNetMixer::PosMulticore, threads > 1 ? 1 : 0);
        mixer->UpdateInputs(properties);
        for (int c = 0; c < 4; ++c)
        {
            data.emplace_back(size_t(block));
            outData.emplace_back(size_t(block));
            // A sawtooth-like pattern that repeats every 17 samples, with a different step per
            // channel. The remainder runs from 0 to 16, so values lie between -0.1 and about
            // 0.135; channel 0 at i = 6 gives 18 % 17 = 1, about -0.085.
            for (int i = 0; i < block; ++i)
                data.back()[size_t(i)] = 0.25f * float((i * (c + 3)) % 17) / 17.0f - 0.1f;
        }
        inViews = new CAudioStream[4];
        outViews = new CAudioStream[4];
        for (int c = 0; c < 4; ++c)
        {
            inViews[c] = CAudioStream(data[size_t(c)].data(), block, 0, 1, false);
            outViews[c] = CAudioStream(outData[size_t(c)].data(), block, 0, 1, false);
        }
        in = std::make_unique<CAudioStreams>(4, inViews, true);
        out = std::make_unique<CAudioStreams>(4, outViews, true);
        // Runs 64 blocks untimed, so that the first blocks after Init stay out of the figures.
        for (int k = 0; k < 64; ++k)
            Run();
    }
    // The mixer holds a plain pointer to the pool, so it must be gone before the pool is.
    ~SRig()
    {
        mixer->Uninit();
        mixer.reset();
    }
    void Run()
    {
        // Marks the inputs as carrying sound again for every block, whatever the flags were after
        // the previous one.
        for (int c = 0; c < 4; ++c)
            inViews[c].SetSilent(false);
        CFilterProcessContext context;
        context.inputs = in.get();
        context.outputs = out.get();
        context.samplesCount = block;
        mixer->Process(context);
    }

    int block;
    // Declared before the mixer, so it is built first and destroyed last.
    std::unique_ptr<Velmo::System::CWorkerThreadsPool> pool;
    std::unique_ptr<CNetMixer> mixer;
    std::vector<std::vector<float>> data, outData;
    CAudioStream* inViews = nullptr;
    CAudioStream* outViews = nullptr;
    std::unique_ptr<CAudioStreams> in, out;
};

// Keyed by the case's text, which main looks up. The library may call BM_Mixer several times per
// case while it settles the iteration count; the last call's figure stays.
std::map<std::string, double> fractions;

void BM_Mixer(benchmark::State& state)
{
    const int threads = int(state.range(0));
    const int block = int(state.range(1));
    const int bussesCount = int(state.range(2));
    SRig rig(threads, block, bussesCount);
    double seconds = 0.0;
    int64_t blocks = 0;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        rig.Run();
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++blocks;
    }
    // A 256-sample block lasts 5.33 ms, so 0.08 ms of processing gives 0.015. With no blocks run
    // the result is 0.
    const double fraction = blocks > 0 ? seconds / double(blocks) / (block / Rate) : 0.0;
    state.counters["realtime_fraction"] = fraction;
    fractions[std::to_string(threads) + " threads, " + std::to_string(block) + " samples, " +
              std::to_string(bussesCount) + " busses"] = fraction;
}
// Six cases with 8 busses and two with one bus. Real time is used because the calling thread's CPU
// time would miss the workers' share.
BENCHMARK(BM_Mixer)
    ->ArgsProduct({{1, 2, 4}, {64, 256}, {8}})
    ->Args({1, 64, 1})
    ->Args({1, 256, 1})
    ->UseRealTime()
    ->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nFraction of real time (one core = 1):\n");
    // The map sorts by text, so 256 samples comes before 64.
    for (const auto& [name, fraction] : fractions)
        std::printf("  %-36s %.4f\n", name.c_str(), fraction);
    // These keys must match the text built in BM_Mixer exactly, "1 threads" included. If a
    // command-line filter left out either case, the speed-up line is skipped.
    const auto one = fractions.find("1 threads, 256 samples, 8 busses");
    const auto two = fractions.find("2 threads, 256 samples, 8 busses");
    if (one != fractions.end() && two != fractions.end() && two->second > 0.0)
        std::printf("Speed-up of 2 threads over 1 at 256 samples: %.2fx (goal 1.6x)\n", one->second / two->second);
    return 0;
}
