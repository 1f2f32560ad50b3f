#pragma once

// How late threads ran against their schedule while a real-time test ran: a probe thread of
// default priority (as the module's network threads have) that sleeps a millisecond at a time
// and records how late it wakes, beside the lateness the test adds for the threads it drives
// (a host's blocks). A figure that holds only when the machine keeps time (no gap, a latency
// bound) is asserted only when the worst lateness stayed within the bound the test states;
// otherwise the test prints the figure and the lateness that excused it. Not copyable.

#include <atomic>
#include <string>
#include <thread>

namespace Velmo::Tests
{

class CThreadLatenessProbe
{
public:
    // Starts the probe thread.
    CThreadLatenessProbe();
    CThreadLatenessProbe(const CThreadLatenessProbe&) = delete;
    CThreadLatenessProbe& operator=(const CThreadLatenessProbe&) = delete;
    ~CThreadLatenessProbe();

    // Seconds a thread the test drives ran past its due time (any thread).
    void Add(double seconds);
    // The worst lateness since the probe started or the last Restart: the probe's wake-ups
    // and what was added.
    double Worst() const;
    void Restart();
    // Whether every thread kept within `bound` seconds of its schedule.
    bool KeptWithin(double bound) const { return Worst() <= bound; }
    // "threads up to 0.4 ms late (probe 0.4 ms, driven 0.1 ms; bound 2.0 ms)".
    std::string Describe(double bound) const;

private:
    static void Raise(std::atomic<double>& worst, double value);

    std::atomic<double> probeWorst{0.0};
    std::atomic<double> addedWorst{0.0};
    std::atomic<bool> stop{false};
    std::thread probe;
};

} // namespace Velmo::Tests
