// The multi-core parallelizer with 8 branches, each a chain of 8 stereo gains, on pools that
// give it 1 core (no pool thread: everything on the calling thread), 2 cores and all cores,
// per 256-sample block. The single-threaded parallelizer over the same branches is the
// reference: "speedup" is its time per block divided by the multi-core one.
#include <cstdlib>
#include "Velmo/Audio/DSP/DynamicAudioStream.h"
#include "Velmo/Audio/DSP/FilterChain.h"
#include "Velmo/Audio/DSP/FilterParallelizer.h"
#include "Velmo/Audio/DSP/FilterProperties.h"
#include "Velmo/Audio/DSP/Filters/Gain.h"
#include "Velmo/Audio/DSP/MultiCoreFilterParallelizer.h"
#include "Velmo/System/ProcessorCount.h"

#include "AudioThread.h"
#include "FloorRatio.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{

using namespace Velmo::Audio::DSP;
using Velmo::Audio::DSP::Filters::CGain;
using Velmo::System::CWorkerThreadsPool;

constexpr int Branches = 8;
constexpr int GainsPerBranch = 8;
constexpr int BlockSize = 256;
constexpr int Channels = 2;
constexpr double SampleRate = 48000.0;

class StreamList : public Velmo::Containers::IVector<IAudioStream>
{
public:
    explicit StreamList(int count, int blockSize = BlockSize) : streams(size_t(count))
    {
        for (size_t c = 0; c < streams.size(); ++c)
        {
            streams[c].SetSize(blockSize);
            float* samples = streams[c].GetSamplesForWrite();
            for (int k = 0; k < blockSize; ++k)
                samples[k] = 0.001f * float((k * 37 + int(c) * 11) % 1000) - 0.5f;
        }
    }
    int GetCount() const override { return int(streams.size()); }
    const IAudioStream* GetAt(int index) const override { return &streams[size_t(index)]; }
    IAudioStream* GetAt(int index) override { return &streams[size_t(index)]; }
    std::vector<CDynamicAudioStream> streams;
};

// Fills the parallelizer with the branches and initialises it; every gain is at -0.5 dB so
// that it multiplies rather than copies.
void Build(CFilterParallelizer& parallelizer, int blockSize = BlockSize)
{
    std::vector<CGain*> gains;
    for (int b = 0; b < Branches; ++b)
    {
        auto* chain = new CFilterChain(GainsPerBranch);
        for (int g = 0; g < GainsPerBranch; ++g)
        {
            CGain::Create create;
            create.channelsCount = Channels;
            gains.push_back(new CGain(create));
            chain->AddFilter(gains.back(), true);
        }
        parallelizer.AddFilter(chain, true);
    }
    CFilterInitConfig config;
    config.applyDefaults = true;
    config.maxBlockSize = blockSize;
    config.rampOrders = 1;
    parallelizer.Init(SampleRate, config);
    for (CGain* gain : gains)
    {
        CFilterProperties properties;
        properties.Resize(*gain);
        properties.GetParamValues().SetValue(0, -0.5);
        properties.GetDirtyFlags(FilterObjectParams).GetAt(0)->SetDirty();
        gain->UpdateInputs(properties);
    }
}

struct Block
{
    explicit Block(int blockSize = BlockSize) : inputs(Channels, blockSize), outputs(Channels, blockSize)
    {
        context.inputs = &inputs;
        context.outputs = &outputs;
        context.samplesCount = blockSize;
    }
    StreamList inputs;
    StreamList outputs;
    CFilterProcessContext context;
};

// Seconds per block of the single-threaded parallelizer, measured once: the fastest of
// several rounds after a warm-up, so that a disturbed round does not inflate the speed-up.
double ReferenceSecondsPerBlock()
{
    static const double seconds = []
    {
        CFilterParallelizer parallelizer(Branches);
        Build(parallelizer);
        Block block;
        constexpr int Warmup = 1000;
        constexpr int Rounds = 7;
        constexpr int Runs = 500;
        for (int i = 0; i < Warmup; ++i)
            parallelizer.Process(block.context);
        double best = 1e9;
        for (int round = 0; round < Rounds; ++round)
        {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < Runs; ++i)
                parallelizer.Process(block.context);
            const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            best = std::min(best, elapsed / Runs);
        }
        return best;
    }();
    return seconds;
}

void BM_SingleThreaded(benchmark::State& state)
{
    CFilterParallelizer parallelizer(Branches);
    Build(parallelizer);
    Block block;
    for (auto _ : state)
    {
        parallelizer.Process(block.context);
        benchmark::DoNotOptimize(block.outputs.streams[0].samples.data);
    }
    state.counters["speedup"] = 1.0;
}
BENCHMARK(BM_SingleThreaded)->Unit(benchmark::kMicrosecond);

// range(0): cores used, 0 meaning all of them.
void BM_MultiCore(benchmark::State& state)
{
    const int processors = std::max(Velmo::System::GetProcessorCount(), 1);
    const int cores = state.range(0) == 0 ? processors : int(state.range(0));
    const double reference = ReferenceSecondsPerBlock();
    // The calling thread helps, so n cores are n - 1 pool threads.
    CWorkerThreadsPool pool(cores - 1, 1.0f);
    {
        CMultiCoreFilterParallelizer parallelizer(Branches, &pool);
        Build(parallelizer);
        Block block;
        int64_t blocks = 0;
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state)
        {
            parallelizer.Process(block.context);
            benchmark::DoNotOptimize(block.outputs.streams[0].samples.data);
            ++blocks;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["cores"] = cores;
        state.counters["speedup"] = blocks > 0 ? reference / (seconds / double(blocks)) : 0.0;
    }
}
BENCHMARK(BM_MultiCore)->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

// 1 thread (the single-threaded parallelizer) against 2 threads (the multi-core one on a pool
// of one worker plus the calling thread) on the same branches, in interleaved rounds of one
// run. range(0): block size; range(1): 1 paced like an audio callback (one block per period,
// sleeping until the next period starts), 0 back to back. Reports the median time per block
// of each and the median per-round speed-up (1-thread time / 2-thread time).
void TwoThreadsAgainstOne(benchmark::State& state)
{
    const int blockSize = int(state.range(0));
    const bool paced = state.range(1) == 1;
    const auto period = std::chrono::duration<double>(blockSize / SampleRate);
    const int blocks = paced ? std::max(40, int(0.25 / period.count())) : 2000;

    // The calling thread stands for a host's audio thread, which runs in the real-time class
    // where the system allows it; so do the pool's time-critical workers.
    const Velmo::Bench::CAudioThreadPriority audioThread;

    CFilterParallelizer single(Branches);
    Build(single, blockSize);
    CWorkerThreadsPool pool(1, 1.0f);
    // VELMO_BENCH_AWAKE=1 keeps the worker awake between blocks, as a host may choose.
    if (const char* awake = std::getenv("VELMO_BENCH_AWAKE"); awake && awake[0] == '1')
        pool.SetIdleSpinCap(CWorkerThreadsPool::AwakeBetweenBlocksSpinCap);
    CMultiCoreFilterParallelizer multi(Branches, &pool);
    Build(multi, blockSize);
    Block block(blockSize);

    // Seconds per block: the median block of a paced round, the mean of a back-to-back one.
    std::vector<double> times(static_cast<size_t>(blocks), 0.0);
    auto round = [&](CFilterParallelizer& parallelizer)
    {
        auto next = std::chrono::steady_clock::now();
        const auto roundStart = next;
        for (int i = 0; i < blocks; ++i)
        {
            if (paced)
            {
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
                std::this_thread::sleep_until(next);
            }
            const auto start = std::chrono::steady_clock::now();
            parallelizer.Process(block.context);
            times[size_t(i)] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        if (!paced)
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - roundStart).count() / blocks;
        return Velmo::Bench::Median(times);
    };
    round(single);
    round(multi);
    std::vector<double> singles, multis, speedups;
    for (auto _ : state)
    {
        const double one = round(single);
        const double two = round(multi);
        singles.push_back(one);
        multis.push_back(two);
        speedups.push_back(one / two);
    }
    state.counters["one_thread_us"] = Velmo::Bench::Median(singles) * 1e6;
    state.counters["two_threads_us"] = Velmo::Bench::Median(multis) * 1e6;
    state.counters["speedup"] = Velmo::Bench::Median(speedups);
    state.counters["caller_realtime"] = audioThread.IsRealtime() ? 1 : 0;
}
BENCHMARK(TwoThreadsAgainstOne)
    ->ArgNames({"block", "paced"})
    ->Args({64, 1})
    ->Args({256, 1})
    ->Args({64, 0})
    ->Args({256, 0})
    ->Args({32, 0})
    ->Args({1024, 0})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

} // namespace

namespace
{

// The multi-core parallelizer choosing its way per block (2 cores: one pool thread) against
// the same parallelizer told to stay on the calling thread, back to back in interleaved rounds
// long enough to hold many of the chooser's tries. On a machine where the pool does not pay,
// the difference is what the tries and the timing cost (goal: at most 1 %). range(0): block
// size.
void ChooserAgainstOneThread(benchmark::State& state)
{
    const int blockSize = int(state.range(0));
    constexpr int BlocksPerRound = 20000;
    CWorkerThreadsPool pool(1, 1.0f);
    CMultiCoreFilterParallelizer choosing(Branches, &pool);
    Build(choosing, blockSize);
    CMultiCoreFilterParallelizer staying(Branches, &pool);
    Build(staying, blockSize);
    staying.multiCore = false;
    Block block(blockSize);
    auto round = [&](CFilterParallelizer& parallelizer)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < BlocksPerRound; ++i)
            parallelizer.Process(block.context);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / BlocksPerRound;
    };
    round(staying);
    round(choosing);
    std::vector<double> ones, choosers, costs;
    bool stayingFirst = true;
    for (auto _ : state)
    {
        // Each goes first in every other pair, so that neither always follows the other.
        const double first = round(stayingFirst ? static_cast<CFilterParallelizer&>(staying) : choosing);
        const double second = round(stayingFirst ? static_cast<CFilterParallelizer&>(choosing) : staying);
        const double one = stayingFirst ? first : second;
        const double chosen = stayingFirst ? second : first;
        stayingFirst = !stayingFirst;
        ones.push_back(one);
        choosers.push_back(chosen);
        costs.push_back(chosen / one - 1.0);
    }
    state.counters["one_thread_us"] = Velmo::Bench::Median(ones) * 1e6;
    state.counters["choosing_us"] = Velmo::Bench::Median(choosers) * 1e6;
    state.counters["cost_percent"] = Velmo::Bench::Median(costs) * 100.0;
}
BENCHMARK(ChooserAgainstOneThread)->ArgName("block")->Arg(64)->Arg(256)->Iterations(14)->Unit(benchmark::kMillisecond);

} // namespace
