// N instances of the product module processed in one algorithm callback, as vhost runs them:
// cost per instance as a fraction of the block's real-time budget, beside a plain stereo gain
// loop over the same buffers (the floor).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Bench/FloorRatio.h"
#include "Tools/vhost/VHostInstance.h"
#include "Tools/vhost/VHostModule.h"

namespace
{
using namespace VHost;

constexpr int BlockSize = 512;
constexpr double SampleRate = 48000.0;

CModule& Module()
{
    static CModule module;
    if (!module.IsLoaded())
    {
        std::string error;
        if (!module.Load(VHOST_BENCH_MODULE, error))
            std::fprintf(stderr, "%s\n", error.c_str());
    }
    return module;
}

void InstancesInOneCallback(benchmark::State& state)
{
    CModule& module = Module();
    if (!module.IsLoaded())
    {
        state.SkipWithError("module not loaded");
        return;
    }
    const int count = int(state.range(0));
    const CComponent* component = module.GetEffect()->FindComponent(2, 2);
    std::vector<std::unique_ptr<CInstance>> instances;
    std::vector<void*> contexts;
    std::vector<float> input(BlockSize), left(BlockSize), right(BlockSize), spare(BlockSize);
    for (int i = 0; i < BlockSize; ++i)
        input[size_t(i)] = float((i * 7919) % 2000 - 1000) * 0.0003f;
    // Main channels, then a side-chain input and auxiliary outputs when the component has them.
    const float* inPointers[4] = {input.data(), input.data(), spare.data(), spare.data()};
    float* outPointers[8] = {left.data(), right.data(), spare.data(), spare.data(),
                             spare.data(), spare.data(), spare.data(), spare.data()};
    std::string error;
    for (int i = 0; i < count; ++i)
    {
        instances.push_back(std::make_unique<CInstance>(*module.GetEffect(), *component, SampleRate));
        if (!instances.back()->Create(error))
        {
            state.SkipWithError(error.c_str());
            return;
        }
        instances.back()->PrepareBlock(inPointers, outPointers, BlockSize);
        contexts.push_back(const_cast<void*>(static_cast<const void*>(instances.back()->Fields())));
    }
    const AAX_CProcessProc proc = instances.front()->ProcessProc();
    auto subject = [&] { proc(contexts.data(), contexts.data() + contexts.size()); };
    // The floor: the same instances' worth of plain stereo gain over the same buffers.
    auto floor = [&] {
        for (int n = 0; n < count; ++n)
            for (int i = 0; i < BlockSize; ++i)
            {
                left[size_t(i)] = input[size_t(i)] * 0.5f;
                right[size_t(i)] = input[size_t(i)] * 0.5f;
            }
        benchmark::DoNotOptimize(left.data());
    };
    Velmo::Bench::RunAgainstFloor(state, floor, subject, 200);
    const double budget = double(BlockSize) / SampleRate;
    state.counters["per_instance_rt"] = state.counters["framework_ns"] * 1e-9 / double(count) / budget;
    instances.clear();
}
BENCHMARK(InstancesInOneCallback)->Arg(1)->Arg(4)->Arg(16)->Iterations(Velmo::Bench::FloorRounds)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
