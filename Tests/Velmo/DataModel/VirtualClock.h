#pragma once

#include <cstdint>

#include "Support/ManualTimerProvider.h"

namespace Velmo::Tests
{

// A stopwatch counter (nanoseconds) that follows the clock of a manual timer
// provider, plus an offset that lets a test shift it (jitter, long uptimes).
// Time-driven model objects read it through their counter function.
struct CVirtualClock
{
    static inline const CManualTimerProvider* provider = nullptr;
    static inline int64_t offsetMs = 0;

    static int64_t Read() { return ((provider ? provider->Now() : 0) + offsetMs) * 1000000; }
};

// Installs the clock for one test and resets it afterwards.
class CVirtualClockScope
{
public:
    explicit CVirtualClockScope(const CManualTimerProvider& timers)
    {
        CVirtualClock::provider = &timers;
        CVirtualClock::offsetMs = 0;
    }
    ~CVirtualClockScope()
    {
        CVirtualClock::provider = nullptr;
        CVirtualClock::offsetMs = 0;
    }
    CVirtualClockScope(const CVirtualClockScope&) = delete;
    CVirtualClockScope& operator=(const CVirtualClockScope&) = delete;
};

} // namespace Velmo::Tests
