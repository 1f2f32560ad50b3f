#pragma once

// Runs the calling thread, for its lifetime, in the real-time FIFO class at a modest priority
// where the system allows it, as hosts run their audio threads; back to normal afterwards.

#include <pthread.h>
#include <sched.h>

namespace Velmo::Bench
{

class CAudioThreadPriority
{
public:
    CAudioThreadPriority()
    {
        sched_param param{};
        param.sched_priority = 10;
        realtime = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
    }
    ~CAudioThreadPriority()
    {
        sched_param param{};
        if (realtime)
            pthread_setschedparam(pthread_self(), SCHED_OTHER, &param);
    }
    CAudioThreadPriority(const CAudioThreadPriority&) = delete;
    CAudioThreadPriority& operator=(const CAudioThreadPriority&) = delete;

    bool IsRealtime() const { return realtime; }

private:
    bool realtime = false;
};

} // namespace Velmo::Bench
