// Creating one mixer as the plug-in model does: construction and Init at 48 kHz with 512-sample
// blocks, then Uninit and destruction. Prints the time of one creation and the heap memory the
// live mixer holds (goals: under 50 ms and 10 MB), and the resident memory the first creation
// added, beside the same for one Network Send alone.

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "PluginsFilters/NetMixer/NetMixerPlugin.h"
#include "PluginsFilters/NetMixer/NetworkClientFilter.h"
#include "Velmo/Audio/DSP/FilterInitConfig.h"

namespace
{
using PluginsFilters::CNetMixerPlugin;
using Velmo::Audio::DSP::CFilterInitConfig;
using Velmo::Audio::DSP::Filters::CNetworkClientFilter;

// Resident bytes of the process now.
double ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

CFilterInitConfig Config()
{
    CFilterInitConfig config;
    config.applyDefaults = true;
    config.maxBlockSize = 512;
    return config;
}

// Heap bytes in use now.
double HeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

struct SFigures
{
    double seconds = 0.0;
    double bytes = 0.0;
    double firstResident = -1.0;
};
SFigures mixerFigures, sendFigures;

template <class Make>
void Measure(benchmark::State& state, Make make, SFigures& figures)
{
    double seconds = 0.0, bytes = 0.0;
    int64_t runs = 0;
    for (auto _ : state)
    {
        const double resident = ResidentBytes();
        const double before = HeapBytes();
        const auto start = std::chrono::steady_clock::now();
        auto filter = make();
        filter->Init(48000.0, Config());
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        bytes += HeapBytes() - before;
        if (figures.firstResident < 0.0)
            figures.firstResident = ResidentBytes() - resident;
        ++runs;
        state.PauseTiming();
        filter->Uninit();
        filter.reset();
        state.ResumeTiming();
    }
    figures.seconds = seconds / double(runs);
    figures.bytes = bytes / double(runs);
    state.counters["ms"] = figures.seconds * 1e3;
    state.counters["MB"] = figures.bytes / 1e6;
}

void BM_MixerCreation(benchmark::State& state)
{
    Measure(state, [] { return std::make_unique<CNetMixerPlugin>(); }, mixerFigures);
}
BENCHMARK(BM_MixerCreation)->Iterations(12)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SendCreation(benchmark::State& state)
{
    Measure(state, [] { return std::make_unique<CNetworkClientFilter>(2); }, sendFigures);
}
BENCHMARK(BM_SendCreation)->Iterations(12)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("\nOne mixer: %.1f ms, %.1f MB of heap, first one %.1f MB resident (goals: under 50 ms and 10 MB)\n",
                mixerFigures.seconds * 1e3, mixerFigures.bytes / 1e6, mixerFigures.firstResident / 1e6);
    std::printf("One Network Send alone: %.2f ms, %.2f MB of heap; the mixer takes %.0fx its time\n",
                sendFigures.seconds * 1e3, sendFigures.bytes / 1e6,
                sendFigures.seconds > 0 ? mixerFigures.seconds / sendFigures.seconds : 0.0);
    return 0;
}
