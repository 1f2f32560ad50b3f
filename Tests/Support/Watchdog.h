#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace Velmo::Tests
{
// Ends the test program when a scenario has not finished in time: a lock-order fault or a
// wait for something that never comes then fails the run instead of hanging it.
class CWatchdog
{
public:
    explicit CWatchdog(const char* scenario)
        : thread([this, scenario] {
              std::unique_lock lock(mutex);
              if (!condition.wait_for(lock, std::chrono::seconds(30), [this] { return done; }))
              {
                  std::fprintf(stderr, "Deadlocked: %s\n", scenario);
                  std::abort();
              }
          })
    {
    }
    CWatchdog(const CWatchdog&) = delete;
    CWatchdog& operator=(const CWatchdog&) = delete;
    ~CWatchdog()
    {
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        condition.notify_one();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable condition;
    bool done = false;
    std::thread thread;
};
} // namespace Velmo::Tests
