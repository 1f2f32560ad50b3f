#pragma once

// Puts a framework path and its floor (a plain loop or the raw library call on the same data)
// side by side in one run: each benchmark iteration is one round that times `floor` and then
// `subject` over the same number of calls (in CPU time of the thread), and the medians over
// the rounds are reported as floor_ns, framework_ns (per call) and their ratio. Interleaving
// the rounds keeps a busy machine from favouring either side.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

namespace Velmo::Bench
{

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}

// CPU seconds of the calling thread: on a shared machine, time spent descheduled does not
// count against either side.
inline double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// Thread CPU seconds per call of `calls` calls.
template <class Call>
double SecondsPerCall(Call& call, int calls)
{
    const double start = ThreadSeconds();
    for (int i = 0; i < calls; ++i)
        call();
    benchmark::ClobberMemory();
    return (ThreadSeconds() - start) / calls;
}

template <class Floor, class Subject>
void RunAgainstFloor(benchmark::State& state, Floor floor, Subject subject, int calls)
{
    SecondsPerCall(floor, calls / 4 + 1);
    SecondsPerCall(subject, calls / 4 + 1);
    std::vector<double> floors, subjects, ratios;
    for (auto _ : state)
    {
        const double f = SecondsPerCall(floor, calls);
        const double s = SecondsPerCall(subject, calls);
        floors.push_back(f);
        subjects.push_back(s);
        ratios.push_back(s / f);
    }
    state.counters["floor_ns"] = Median(floors) * 1e9;
    state.counters["framework_ns"] = Median(subjects) * 1e9;
    state.counters["ratio"] = Median(ratios);
}

// Rounds per comparison.
constexpr int FloorRounds = 7;

} // namespace Velmo::Bench
