/*
 * Times a span as the difference of two counter readings, less the measured cost of one reading.
 * Start and Stop store the readings; GetElapsedTicks takes a fresh one while running.
 */
#include "Velmo/System/PreciseCPUWatch.h"

#include <time.h>

namespace Velmo::System
{

CPreciseCPUWatch::CPreciseCPUWatch()
    : startCount(0), stopCount(0), running(false), frequency(CounterFrequency), frequencyValid(1), overhead(0)
{
    const int64_t first = ReadCounter();
    const int64_t second = ReadCounter();
    overhead = second - first;
    // Makes a watch that was never started read 0: overhead - overhead - 0.
    stopCount = overhead;
}

CPreciseCPUWatch::~CPreciseCPUWatch() = default;

void CPreciseCPUWatch::Start()
{
    running = true;
    startCount = ReadCounter();
}

void CPreciseCPUWatch::Stop()
{
    if (!running)
        return;
    stopCount = ReadCounter();
    running = false;
}

int64_t CPreciseCPUWatch::GetElapsedTicks() const
{
    const int64_t end = running ? ReadCounter() : stopCount;
    const int64_t ticks = end - overhead - startCount;
    // The overhead is a single sample, so a very short span can come out below it.
    return ticks < 0 ? 0 : ticks;
}

int64_t CPreciseCPUWatch::ReadCounter()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * CounterFrequency + now.tv_nsec;
}

} // namespace Velmo::System
