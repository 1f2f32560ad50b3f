#pragma once

#include <condition_variable>
#include <mutex>

namespace Velmo::System
{

// An event that stays set and releases every waiter until it is reset.
// Any thread may set, reset and wait. Not copyable.
class CEvent
{
public:
    explicit CEvent(bool initiallySignalled = false);
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;
    virtual ~CEvent();

    // Sets the event and wakes every waiter; returns true.
    bool Set();
    void Reset();
    // True at once when set (the event stays set); a negative time waits
    // without limit; otherwise waits at most that long and tells whether the
    // event became set.
    bool Wait(int milliseconds);

private:
    std::condition_variable condition;
    std::mutex mutex;
    bool signalled;
};

} // namespace Velmo::System
