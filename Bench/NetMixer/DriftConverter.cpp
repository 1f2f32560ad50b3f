// What drift compensation costs the receiving server per stereo block of 64 and 256 samples:
// - passing through (the clocks agree: a correction of exactly 1) against its floor, a copy of
//   the block's channels;
// - converting (a sender 200 ppm fast) against the same floor, for scale.
// After the runs the program prints the pass-through's ratio to the copy (it writes the block
// into the history and reads it back: two copies and the call) and to converting (goal: at most
// 0.05), in real time and in CPU time.

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "NetMixer/MedianRatios.h"
#include "PluginsFilters/NetMixer/DriftConverter.h"

namespace
{

using Velmo::Audio::IO::TCPIO::CDriftConverter;

constexpr int Channels = 2;

// A stereo block of noise and the converter's output room.
struct SBlock
{
    explicit SBlock(int n) : n(n)
    {
        uint32_t seed = 9;
        for (auto& channel : in)
        {
            channel.resize(size_t(n));
            for (float& v : channel)
                v = float(int32_t(seed = seed * 1664525u + 1013904223u)) * 2.3e-10f;
        }
        for (auto& channel : out)
            channel.resize(size_t(CDriftConverter::MaxOutput(n, 1.0)));
    }
    int Run(CDriftConverter& converter, double ratio)
    {
        const float* inputs[] = {in[0].data(), in[1].data()};
        const int strides[] = {1, 1};
        float* outputs[] = {out[0].data(), out[1].data()};
        return converter.Process(inputs, strides, n, ratio, outputs, int(out[0].size()));
    }
    int n;
    std::vector<float> in[Channels], out[Channels];
};

void BM_PassThrough_Framework(benchmark::State& state)
{
    SBlock block(int(state.range(0)));
    CDriftConverter converter(Channels, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(block.Run(converter, 1.0));
}
BENCHMARK(BM_PassThrough_Framework)->Arg(64)->Arg(256);

void BM_Converting_Framework(benchmark::State& state)
{
    SBlock block(int(state.range(0)));
    CDriftConverter converter(Channels, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(block.Run(converter, 1.0 - 200e-6));
}
BENCHMARK(BM_Converting_Framework)->Arg(64)->Arg(256);

void BM_Copy_Floor(benchmark::State& state)
{
    SBlock block(int(state.range(0)));
    for (auto _ : state)
    {
        for (int c = 0; c < Channels; ++c)
            std::memcpy(block.out[c].data(), block.in[c].data(), size_t(block.n) * sizeof(float));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Copy_Floor)->Arg(64)->Arg(256);

// Prints the pass-through's ratios.
class CRatioReporter : public Velmo::Bench::CMedianTimesReporter
{
public:
    void PrintRatios() override
    {
        for (const char* n : {"64", "256"})
        {
            const std::string suffix = std::string("/") + n + "_median";
            const std::string pass = "BM_PassThrough_Framework" + suffix, copy = "BM_Copy_Floor" + suffix,
                              convert = "BM_Converting_Framework" + suffix;
            if (!times.count(pass) || !times.count(copy) || !times.count(convert) || times[copy] <= 0.0 ||
                times[convert] <= 0.0)
                continue;
            std::printf("block %-4s pass-through %.3f us: ratio to a copy %.2f, in CPU time %.2f; "
                        "to converting (%.2f us) %.3f, in CPU time %.3f (goal <= 0.05)\n",
                        n, times[pass] * 1e-3, times[pass] / times[copy], cpuTimes[pass] / cpuTimes[copy],
                        times[convert] * 1e-3, times[pass] / times[convert], cpuTimes[pass] / cpuTimes[convert]);
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    CRatioReporter reporter;
    return Velmo::Bench::RunInterleavedMedians(argc, argv, "0.2", reporter);
}
