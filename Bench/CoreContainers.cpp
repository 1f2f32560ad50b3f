// Framework containers against their standard counterparts: appending to a string and
// growing a vector one element at a time.

#include "Velmo/Core/CharString.h"
#include "Velmo/Core/DynamicVector.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace Velmo::Core;

namespace
{
// Each benchmark fills a new container from empty inside the timed loop and destroys it there, so
// allocation, regrowth and release all count towards the result. The two string runs append the
// same word, and the three vector runs store the same integers from 0 upwards, which leaves the
// container as the only difference within a group. Every run reports iterations times count as
// items, so rates read per append.
constexpr const char* kWord = "word, ";

void BM_CharStringAppend(benchmark::State& state)
{
    const int count = int(state.range(0));
    for (auto _ : state)
    {
        CCharString text;
        for (int i = 0; i < count; ++i)
            text.Append(kWord);
        // Passing the buffer pointer out makes it count as used, so the compiler cannot simply
        // discard the string as dead.
        benchmark::DoNotOptimize(text.data);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_StdStringAppend(benchmark::State& state)
{
    const int count = int(state.range(0));
    for (auto _ : state)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text.append(kWord);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_DynamicVectorGrow(benchmark::State& state)
{
    const int count = int(state.range(0));
    for (auto _ : state)
    {
        TDynamicVector<int, CExpGrowthStrategy, TMemoryCopier> values;
        for (int i = 0; i < count; ++i)
        {
            // The resize must come first, as it creates the slot written next: the first pass
            // takes size from 0 to 1 and writes index 0. The data pointer is read afresh
            // afterwards because growth may move the buffer.
            values.SetSize(values.size + 1, false);
            values.data[values.size - 1] = i;
        }
        benchmark::DoNotOptimize(values.data);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_StepVectorGrow(benchmark::State& state)
{
    const int count = int(state.range(0));
    for (auto _ : state)
    {
        // Only the growth strategy differs from BM_DynamicVectorGrow, so a gap between the two at
        // equal counts comes from it.
        TDynamicVector<int, CStepGrowthStrategy, TMemoryCopier> values;
        for (int i = 0; i < count; ++i)
        {
            values.SetSize(values.size + 1, false);
            values.data[values.size - 1] = i;
        }
        benchmark::DoNotOptimize(values.data);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_StdVectorGrow(benchmark::State& state)
{
    const int count = int(state.range(0));
    for (auto _ : state)
    {
        std::vector<int> values;
        for (int i = 0; i < count; ++i)
            values.push_back(i);
        benchmark::DoNotOptimize(values.data());
    }
    state.SetItemsProcessed(state.iterations() * count);
}
} // namespace

BENCHMARK(BM_CharStringAppend)->Arg(16)->Arg(1024);
BENCHMARK(BM_StdStringAppend)->Arg(16)->Arg(1024);
BENCHMARK(BM_DynamicVectorGrow)->Arg(16)->Arg(4096);
// The upper count is 256 here against 4096 for the other vectors, so only the 16-element runs
// compare directly.
BENCHMARK(BM_StepVectorGrow)->Arg(16)->Arg(256);
BENCHMARK(BM_StdVectorGrow)->Arg(16)->Arg(4096);
