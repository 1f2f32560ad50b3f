#pragma once

#include <cstdint>

#include "Velmo/System/PreciseCPUWatch.h"

namespace Velmo::AngelScriptEngine
{

// The script type "StopWatch" (RegisterStopWatchAPI in ScriptAPIs.h): elapsed time in
// milliseconds on the performance counter. A counted reference starting at 1; the count is
// plain, so a watch stays with one thread.
class CScriptStopWatch
{
public:
    using CounterFunction = int64_t (*)();

    CScriptStopWatch();
    CScriptStopWatch(const CScriptStopWatch&) = delete;
    CScriptStopWatch& operator=(const CScriptStopWatch&) = delete;

    void AddRef() { ++refCount; }
    void Release()
    {
        if (--refCount == 0)
            delete this;
    }

    // Starts, or restarts from now.
    void Start();
    // Keeps the elapsed time; does nothing when not running.
    void Stop();
    // Milliseconds since Start (up to Stop when stopped), never below 0; 0 before any Start.
    double GetElapsed() const;

    // Replaces the counter that every watch reads, in ticks of
    // System::CPreciseCPUWatch::CounterFrequency (a virtual clock in tests); null restores
    // the performance counter. Watches made before the change keep their measured overhead.
    static void SetCounterFunction(CounterFunction function);

private:
    ~CScriptStopWatch() = default;

    int refCount = 1;
    System::CPreciseCPUWatch watch;
};

} // namespace Velmo::AngelScriptEngine
