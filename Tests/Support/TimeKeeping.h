#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace Velmo::Tests
{

// Whether the machine kept time while a real-time test ran. The threads the test drives
// sleep through it to each of their deadlines, and it notes how late each wake-up came; a
// watcher thread of its own wakes every millisecond, as a worker of the code under test
// would, notes its own lateness, and how long the machine had more threads ready to run than
// it has cores (a thread that works without sleeping, as a sending thread that drains a
// queue, then waits for a core although every wake-up came on time). What the code
// guarantees under any load (nothing lost uncounted, order kept) is asserted in every run; a
// figure that only an idle machine gives (no gap, a convergence time, a latency bound) is
// asserted when the worst lateness and the longest crowding stayed within the bound the test
// states, and otherwise printed with what excused it. A test whose driven threads measure
// their own lateness (a host in a child process) adds it. Any thread may note; not copyable.
class CTimeKeeping
{
public:
    using Clock = std::chrono::steady_clock;

    explicit CTimeKeeping(double boundSeconds);
    ~CTimeKeeping();
    CTimeKeeping(const CTimeKeeping&) = delete;
    CTimeKeeping& operator=(const CTimeKeeping&) = delete;

    // Sleeps until `due` and notes how late the wake-up came.
    void SleepUntil(Clock::time_point due);
    void SleepFor(Clock::duration span) { SleepUntil(Clock::now() + span); }
    // A driven thread took up work due at `due` only now.
    void Note(Clock::time_point due);
    // A driven thread ran `seconds` late (measured by itself).
    void Add(double seconds);
    // Forgets what was noted so far: the watch counts from now (a test's setup, which runs in
    // real time whatever the load, is left out).
    void Restart();

    // Ends the watch (from the owning thread): later lateness does not count, as in the
    // judging after the timed part.
    void Stop();
    // The most a wake-up came late, s.
    double GetWorstLateness() const;
    // The longest stretch with more threads ready to run than cores, s.
    double GetLongestCrowding() const;
    // The threads ready to run per core, on average over the watch (0 when unknown).
    double GetReadyPerCore() const;
    // The machine was no busier than the busy machine the tests are held to in every run: at
    // most three threads ready per core on average. Past that a stream's timing can be lost
    // altogether (an estimate that never forms is no fault).
    bool Bearable() const { return GetReadyPerCore() <= 3.0; }
    // How far a run may have slipped: the larger of the two.
    double GetWorstSlip() const;
    double GetBound() const { return bound; }
    bool Kept() const { return GetWorstSlip() <= bound; }
    // Every wake-up came within the bound (crowding aside): for a test whose driven threads
    // are woken by the data they wait for rather than working through a queue.
    bool WokeOnTime() const { return GetWorstLateness() <= bound; }
    // "a thread woke 0.4 ms late, more threads were ready than cores for 0.0 ms (bound 2.0 ms;
    // 0.3 threads ready per core)".
    std::string Describe() const;
    // Ends the watch; true when the machine kept time, else prints that `figure` goes
    // unjudged and why. Use: if (timing.Judges("no gap")) EXPECT_EQ(gaps, 0);
    bool Judges(const std::string& figure);

private:
    void Watch();
    static void Raise(std::atomic<int64_t>& worst, int64_t value);

    const double bound;
    std::atomic<int64_t> worstNanoseconds{0}, crowdedNanoseconds{0};
    std::atomic<int64_t> readySum{0}, readySamples{0};
    // When the watch last restarted (steady clock ticks): crowding counts from there.
    std::atomic<Clock::rep> restarted{0};
    long cores = 0;
    std::atomic<bool> stopping{false};
    std::thread watcher;
};

} // namespace Velmo::Tests
