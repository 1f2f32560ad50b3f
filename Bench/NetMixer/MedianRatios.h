#pragma once

// For benchmarks that print ratios of their own paths: runs every benchmark nine times,
// interleaved at random with the others, and reports medians only (on a machine shared with
// other work the load moves between runs, and a path measured in one stretch against its floor
// in another gives noise). A reporter keeps each run's time so the program can print its
// ratios once every run is in. Flags given on the command line come later and win.

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace Velmo::Bench
{

class CMedianTimesReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
        {
            times[run.benchmark_name()] = run.GetAdjustedRealTime();
            cpuTimes[run.benchmark_name()] = run.GetAdjustedCPUTime();
        }
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        PrintRatios();
    }

protected:
    virtual void PrintRatios() = 0;

    std::map<std::string, double> times;
    std::map<std::string, double> cpuTimes; // on a loaded machine the fairer measure
};

// `minTime` is the benchmark library's minimum time flag value, e.g. "0.2".
inline int RunInterleavedMedians(int argc, char** argv, const char* minTime, CMedianTimesReporter& reporter)
{
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=9";
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    std::string minTimeFlag = std::string("--benchmark_min_time=") + minTime;
    char aggregates[] = "--benchmark_report_aggregates_only=true";
    args.insert(args.begin() + (argc > 0 ? 1 : 0), {repetitions, interleaving, minTimeFlag.data(), aggregates});
    int count = int(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace Velmo::Bench
