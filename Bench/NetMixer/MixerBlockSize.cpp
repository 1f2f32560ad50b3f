// One instance of the product module, run through its algorithm callback as a host runs it,
// at 64- and 512-sample blocks: CPU time per sample at each size, in interleaved rounds on a
// pinned core. Prints the ratio of the two (goal: 64 within 1.5x of 512), the share of one
// core that the instance takes at 64 (goal: under 0.6 %), and a plain stereo gain loop over
// the same blocks as the floor.

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "Tools/vhost/VHostInstance.h"
#include "Tools/vhost/VHostModule.h"

namespace
{
using namespace VHost;

constexpr double SampleRate = 48000.0;
constexpr int Sizes[] = {64, 512};
constexpr int Rounds = 5;
// VELMO_BENCH_ROUNDS sets more rounds (for a profiler).
int RoundsWanted()
{
    const char* text = std::getenv("VELMO_BENCH_ROUNDS");
    return text && std::atoi(text) > 0 ? std::atoi(text) : Rounds;
}
constexpr int SamplesPerRound = 48000; // one second of audio per size and round
// VELMO_BENCH_SIZE=64 or 512 runs that size alone (to profile one of them).
bool SizeWanted(int size)
{
    const char* text = std::getenv("VELMO_BENCH_SIZE");
    return !text || std::atoi(text) == size;
}

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The core this thread runs on, kept for the whole program.
void Pin()
{
    const int cpu = sched_getcpu();
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu < 0 ? 0 : cpu, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

struct SRun
{
    std::unique_ptr<CInstance> instance;
    std::vector<float> input, left, right, spare;
    const float* inPointers[4] = {};
    float* outPointers[8] = {};
    void* context = nullptr;
    AAX_CProcessProc proc = nullptr;
    int block = 0;

    bool Create(CModule& module, int size, std::string& error)
    {
        block = size;
        const CComponent* component = module.GetEffect()->FindComponent(2, 2);
        if (!component)
        {
            error = "no stereo component";
            return false;
        }
        input.resize(size_t(block));
        left.resize(size_t(block));
        right.resize(size_t(block));
        spare.resize(size_t(block));
        for (int i = 0; i < block; ++i)
            input[size_t(i)] = float((i * 7919) % 2000 - 1000) * 0.0003f;
        const float* in[4] = {input.data(), input.data(), spare.data(), spare.data()};
        float* out[8] = {left.data(), right.data(), spare.data(), spare.data(),
                         spare.data(), spare.data(), spare.data(), spare.data()};
        std::copy(in, in + 4, inPointers);
        std::copy(out, out + 8, outPointers);
        instance = std::make_unique<CInstance>(*module.GetEffect(), *component, SampleRate);
        if (!instance->Create(error))
            return false;
        instance->PrepareBlock(inPointers, outPointers, block);
        context = const_cast<void*>(static_cast<const void*>(instance->Fields()));
        proc = instance->ProcessProc();
        return true;
    }
    // CPU seconds for `samples` samples of audio in blocks of this run's size.
    double Run(int samples)
    {
        void* contexts[1] = {context};
        const double start = ThreadSeconds();
        for (int done = 0; done < samples; done += block)
        {
            proc(contexts, contexts + 1);
            instance->AdvanceTransport(block);
        }
        return ThreadSeconds() - start;
    }
    double Floor(int samples)
    {
        const double start = ThreadSeconds();
        for (int done = 0; done < samples; done += block)
        {
            for (int i = 0; i < block; ++i)
            {
                left[size_t(i)] = input[size_t(i)] * 0.5f;
                right[size_t(i)] = input[size_t(i)] * 0.5f;
            }
            benchmark::ClobberMemory();
        }
        return ThreadSeconds() - start;
    }
};

double perSample[2] = {};
double floorPerSample = 0.0;

void BM_MixerInstanceBlockSizes(benchmark::State& state)
{
    static CModule module;
    std::string error;
    // VELMO_BENCH_MODULE runs another build of the module (two builds compared in turns).
    const char* path = std::getenv("VELMO_BENCH_MODULE");
    if (!module.IsLoaded() && !module.Load(path && *path ? path : VHOST_BENCH_MODULE, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    Pin();
    SRun runs[2];
    for (int k = 0; k < 2; ++k)
        if (!runs[k].Create(module, Sizes[k], error))
        {
            state.SkipWithError(error.c_str());
            return;
        }
    for (auto _ : state)
    {
        for (SRun& run : runs)
            if (SizeWanted(run.block))
                run.Run(SamplesPerRound / 4); // warm-up
        // Per size, the best round: the least disturbed by the rest of the machine.
        double best[2] = {1e9, 1e9}, bestFloor = 1e9;
        for (int round = 0, rounds = RoundsWanted(); round < rounds; ++round)
        {
            for (int k = 0; k < 2; ++k)
                if (SizeWanted(Sizes[k]))
                    best[k] = std::min(best[k], runs[k].Run(SamplesPerRound) / SamplesPerRound);
            bestFloor = std::min(bestFloor, runs[0].Floor(SamplesPerRound) / SamplesPerRound);
        }
        perSample[0] = best[0];
        perSample[1] = best[1];
        floorPerSample = bestFloor;
    }
    state.counters["ns_per_sample_64"] = perSample[0] * 1e9;
    state.counters["ns_per_sample_512"] = perSample[1] * 1e9;
}
BENCHMARK(BM_MixerInstanceBlockSizes)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (perSample[1] <= 0.0)
        return 1;
    std::printf("\nOne mixer instance, CPU per sample: %.1f ns at 64, %.1f ns at 512; ratio %.2fx (goal 1.5x)\n",
                perSample[0] * 1e9, perSample[1] * 1e9, perSample[0] / perSample[1]);
    std::printf("Share of one core at 64-sample blocks: %.3f %% (goal under 0.6 %%); plain gain loop %.4f %%, "
                "ratio %.0fx\n",
                perSample[0] * SampleRate * 100.0, floorPerSample * SampleRate * 100.0,
                floorPerSample > 0.0 ? perSample[0] / floorPerSample : 0.0);
    return 0;
}
