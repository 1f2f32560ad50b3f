// What an idle vhost costs: `vhost edit` (the product's editor on a private X display, the
// default state, silence) and a one-instance real-time `vhost session` on a silent file, each
// run as its own process; its CPU time over 30 s as a share of one core, and its wake-ups a
// second (all threads). The floor, measured over the same 30 s in this program: a thread that
// only sleeps to each 512-frame block's deadline at 48 kHz, the least a real-time host does.
// Goals: editor under 3 %, session under 2 %. VHOST_IDLE_SECONDS sets the window.

#include <benchmark/benchmark.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Support/ChildProcess.h"
#include "Support/TemporaryFolder.h"
#include "Support/XvfbDisplay.h"
#include "Tools/vhost/WavFile.h"

namespace
{
using Velmo::Tests::CChildProcess;

double WindowSeconds()
{
    const char* text = std::getenv("VHOST_IDLE_SECONDS");
    const double value = text != nullptr ? std::atof(text) : 30.0;
    return value >= 1.0 ? value : 30.0;
}

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// Sleeps to each block deadline until told to stop; its own CPU seconds.
double PaceBlocks(const std::atomic<bool>& stop)
{
    const double start = ThreadSeconds();
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    constexpr long Block = long(512.0 / 48000.0 * 1e9);
    while (!stop.load())
    {
        deadline.tv_nsec += Block;
        if (deadline.tv_nsec >= 1000000000L)
        {
            deadline.tv_nsec -= 1000000000L;
            ++deadline.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
    }
    return ThreadSeconds() - start;
}

// Runs `arguments` as a child, lets it settle, and measures it over the window beside the
// floor; the child is then stopped as Ctrl+C stops it.
void MeasureIdle(benchmark::State& state, const char* name, const std::vector<std::string>& arguments,
                 const CChildProcess::SOptions& options, double goalPercent)
{
    const double window = WindowSeconds();
    for (auto _ : state)
    {
        CChildProcess child;
        if (!child.Start(arguments, options))
        {
            state.SkipWithError(child.GetProblem().c_str());
            return;
        }
        std::this_thread::sleep_for(std::chrono::seconds(3));
        if (!child.IsRunning())
        {
            state.SkipWithError(("vhost ended early: " + child.Errors()).c_str());
            return;
        }
        std::atomic<bool> stop{false};
        double floorSeconds = 0.0;
        std::thread floor([&] { floorSeconds = PaceBlocks(stop); });
        const double cpuBefore = child.CPUSeconds();
        const long wakeupsBefore = child.Wakeups();
        const std::map<std::string, double> threadsBefore = child.ThreadCPUSeconds();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::duration<double>(window));
        const double cpu = child.CPUSeconds() - cpuBefore;
        const long wakeups = child.Wakeups() - wakeupsBefore;
        std::map<std::string, double> threads = child.ThreadCPUSeconds();
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        stop = true;
        floor.join();
        child.Signal(SIGINT);
        child.Wait(10.0);
        state.SetIterationTime(elapsed);
        const double percent = 100.0 * cpu / elapsed, floorPercent = 100.0 * floorSeconds / elapsed;
        state.counters["cpu_percent"] = percent;
        state.counters["goal_percent"] = goalPercent;
        state.counters["wakeups_per_s"] = double(wakeups) / elapsed;
        state.counters["floor_percent"] = floorPercent;
        state.counters["ratio"] = floorPercent > 0.0 ? percent / floorPercent : 0.0;
        std::printf("%s: %.2f %% of a core over %.0f s (goal under %.0f %%: %s), %.0f wake-ups a second; floor "
                    "%.3f %%, ratio %.1f\n",
                    name, percent, elapsed, goalPercent, percent < goalPercent ? "met" : "missed",
                    double(wakeups) / elapsed, floorPercent, floorPercent > 0.0 ? percent / floorPercent : 0.0);
        // Where it goes: vhost's own threads (the main thread also runs the module's GUI) and
        // the module's.
        double others = 0.0;
        for (auto& [thread, seconds] : threads)
        {
            const auto before = threadsBefore.find(thread);
            seconds -= before != threadsBefore.end() ? before->second : 0.0;
            if (thread != "main" && thread != "vhost-audio" && thread != "vhost-feeder")
                others += seconds;
        }
        std::printf("  main thread %.2f %%, audio thread %.2f %%, feeder %.2f %%, the module's threads %.2f %%\n",
                    100.0 * threads["main"] / elapsed, 100.0 * threads["vhost-audio"] / elapsed,
                    100.0 * threads["vhost-feeder"] / elapsed, 100.0 * others / elapsed);
    }
}

void IdleEditor(benchmark::State& state)
{
    Velmo::Tests::CXvfbDisplay display({"-screen", "0", "1600x1000x24"});
    if (!display.IsRunning())
    {
        state.SkipWithError(display.GetProblem().c_str());
        return;
    }
    Velmo::Tests::CTemporaryFolder home;
    CChildProcess::SOptions options;
    options.environment = {{"DISPLAY", display.GetName()}, {"VELMO_HEADLESS", ""}};
    std::string why;
    if (CChildProcess::CanRedirectHome(why))
        options.home = home.Path();
    options.errorPath = home.Path() + "/edit.err";
    MeasureIdle(state, "idle vhost edit", {VHOST_BENCH_PROGRAM, "edit", VHOST_BENCH_MODULE}, options, 3.0);
}

void IdleSession(benchmark::State& state)
{
    Velmo::Tests::CTemporaryFolder folder;
    VHost::SAudio silence;
    silence.channels.assign(2, std::vector<float>(size_t(48000.0 * (WindowSeconds() + 10.0)), 0.0f));
    std::string error;
    const std::string input = folder.Path() + "/silence.wav";
    if (!VHost::WriteWav(input, silence, error))
    {
        state.SkipWithError(error.c_str());
        return;
    }
    CChildProcess::SOptions options;
    std::string why;
    if (CChildProcess::CanRedirectHome(why))
        options.home = folder.Path();
    options.errorPath = folder.Path() + "/session.err";
    MeasureIdle(state, "idle one-instance vhost session",
                {VHOST_BENCH_PROGRAM, "session", VHOST_BENCH_MODULE, "--instance", input, folder.Path() + "/mix.wav"},
                options, 2.0);
}
} // namespace

BENCHMARK(IdleEditor)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(IdleSession)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
