/*
 * A watcher thread wakes about every millisecond, samples the count of ready threads and raises
 * the longest crowding, while its own lateness and that of the driven threads share one maximum.
 * Judges stops the watch before it compares these maxima with the bound, and from then on Note and
 * Add return early. The figures are relaxed atomics, so they can be read during the watch, but not
 * as one consistent snapshot.
 */
#include "Support/TimeKeeping.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>

namespace Velmo::Tests
{

CTimeKeeping::CTimeKeeping(double boundSeconds) : bound(boundSeconds), cores(sysconf(_SC_NPROCESSORS_ONLN))
{
    watcher = std::thread([this] { Watch(); });
}

CTimeKeeping::~CTimeKeeping()
{
    Stop();
}

namespace
{

// The threads ready to run on the machine now (the kernel's count in /proc/loadavg, this one
// included), or -1 when it cannot be read.
int ReadyThreads()
{
    std::ifstream file("/proc/loadavg");
    double load[3];
    int ready = -1;
    char slash = 0;
    // The fourth field has the form "3/512": reading the integer stops at the slash, so 3 is
    // returned.
    if (file >> load[0] >> load[1] >> load[2] >> ready >> slash && slash == '/')
        return ready;
    return -1;
}

} // namespace

void CTimeKeeping::Watch()
{
    std::optional<Clock::time_point> crowdedSince;
    for (auto due = Clock::now(); !stopping.load(std::memory_order_relaxed);)
    {
        due += std::chrono::milliseconds(1);
        SleepUntil(due);
        const auto now = Clock::now();
        const int ready = ReadyThreads();
        if (ready >= 0)
        {
            readySum.fetch_add(ready, std::memory_order_relaxed);
            readySamples.fetch_add(1, std::memory_order_relaxed);
        }
        // An unreadable count (-1) never exceeds the cores, so it ends a stretch like an uncrowded
        // sample; an unknown core count turns crowding off.
        if (cores > 0 && ready > cores)
        {
            const Clock::time_point restart{Clock::duration(restarted.load(std::memory_order_relaxed))};
            // A stretch starts at its first crowded sample, so a single one counts 0. Samples at
            // 10, 11 and 12 ms give 2 ms; with a restart at 11.5 ms the start moves up and the
            // last gives 0.5 ms.
            crowdedSince = std::max(crowdedSince.value_or(now), restart);
            Raise(crowdedNanoseconds,
                  std::chrono::duration_cast<std::chrono::nanoseconds>(now - *crowdedSince).count());
        }
        else
            crowdedSince.reset();
        // After a stall the watch goes on from now: one stall is one lateness, not many.
        due = std::max(due, now);
    }
}

void CTimeKeeping::Raise(std::atomic<int64_t>& worst, int64_t value)
{
    int64_t was = worst.load(std::memory_order_relaxed);
    while (value > was && !worst.compare_exchange_weak(was, value, std::memory_order_relaxed))
    {
    }
}

void CTimeKeeping::SleepUntil(Clock::time_point due)
{
    std::this_thread::sleep_until(due);
    Note(due);
}

void CTimeKeeping::Note(Clock::time_point due)
{
    if (stopping.load(std::memory_order_relaxed))
        return;
    // A call before `due` gives a negative value, which Raise ignores because the maximum starts
    // at 0.
    Raise(worstNanoseconds, std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - due).count());
}

void CTimeKeeping::Add(double seconds)
{
    if (stopping.load(std::memory_order_relaxed))
        return;
    Raise(worstNanoseconds, int64_t(seconds * 1e9));
}

void CTimeKeeping::Restart()
{
    restarted.store(Clock::now().time_since_epoch().count(), std::memory_order_relaxed);
    worstNanoseconds.store(0, std::memory_order_relaxed);
    crowdedNanoseconds.store(0, std::memory_order_relaxed);
    readySum.store(0, std::memory_order_relaxed);
    readySamples.store(0, std::memory_order_relaxed);
}

void CTimeKeeping::Stop()
{
    stopping = true;
    // Judges may already have joined the watcher when the destructor stops it again.
    if (watcher.joinable())
        watcher.join();
}

double CTimeKeeping::GetWorstLateness() const
{
    return double(worstNanoseconds.load(std::memory_order_relaxed)) * 1e-9;
}

double CTimeKeeping::GetLongestCrowding() const
{
    return double(crowdedNanoseconds.load(std::memory_order_relaxed)) * 1e-9;
}

double CTimeKeeping::GetReadyPerCore() const
{
    const int64_t samples = readySamples.load(std::memory_order_relaxed);
    // Without a sample there is nothing to divide by. A sum of 12 over 4 samples on 2 cores gives
    // 1.5.
    if (samples == 0 || cores <= 0)
        return 0.0;
    return double(readySum.load(std::memory_order_relaxed)) / double(samples) / double(cores);
}

double CTimeKeeping::GetWorstSlip() const
{
    return std::max(GetWorstLateness(), GetLongestCrowding());
}

std::string CTimeKeeping::Describe() const
{
    char text[192];
    std::snprintf(text, sizeof text,
                  "a thread woke %.1f ms late, more threads were ready than cores for %.1f ms (bound %.1f ms; %.1f "
                  "threads ready per core)",
                  GetWorstLateness() * 1e3, GetLongestCrowding() * 1e3, bound * 1e3, GetReadyPerCore());
    return text;
}

bool CTimeKeeping::Judges(const std::string& figure)
{
    Stop();
    if (Kept())
        return true;
    std::printf("not judged, %s: %s\n", figure.c_str(), Describe().c_str());
    return false;
}

} // namespace Velmo::Tests
