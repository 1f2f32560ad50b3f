#pragma once

#include <condition_variable>
#include <mutex>

namespace Velmo::System
{

// An event that releases one waiter and resets itself: every successful Wait
// consumes the flag, so each Set releases one Wait, and a Set with nobody
// waiting is kept for the next Wait (two such Sets still release only one).
// Any thread may set and wait. Not copyable.
class CWaitableEvent
{
public:
    explicit CWaitableEvent(bool initiallySignalled = false);
    CWaitableEvent(const CWaitableEvent&) = delete;
    CWaitableEvent& operator=(const CWaitableEvent&) = delete;
    virtual ~CWaitableEvent();

    // Sets the flag and wakes one waiter; returns true.
    bool Set();
    // A negative time waits without limit; 0 only tests and consumes the flag.
    bool Wait(int milliseconds);
    // The same with a fractional time, honoured to the nanosecond.
    bool Wait(double milliseconds);

private:
    template <class Duration>
    bool WaitFor(Duration limit);
    bool WaitWithoutLimit();

    std::condition_variable condition;
    std::mutex mutex;
    bool signalled;
};

} // namespace Velmo::System
