#pragma once

#include <cstdint>

namespace Velmo::System
{

// Stopwatch on the monotonic high-resolution counter. It subtracts the cost
// of one counter reading measured at construction, so a fresh watch reads 0
// and elapsed ticks are never negative. No lock: its owner guards it. Some
// owners read the fields directly, hence they are public.
class CPreciseCPUWatch
{
public:
    CPreciseCPUWatch();
    virtual ~CPreciseCPUWatch();

    void Start();
    // Keeps the elapsed time; does nothing when not running.
    void Stop();
    // Ticks since Start (up to Stop when stopped), never below 0;
    // milliseconds are ticks * 1000 / frequency.
    int64_t GetElapsedTicks() const;

    // The counter now, in ticks of `frequency` per second.
    static int64_t ReadCounter();
    // Ticks per second of the counter.
    static constexpr int64_t CounterFrequency = 1000000000;

    int64_t startCount;
    int64_t stopCount;
    bool running;
    int64_t frequency;
    int32_t frequencyValid;
    int64_t overhead;
};

} // namespace Velmo::System
