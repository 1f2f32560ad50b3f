/*
 * Keeps two running maxima of lateness in seconds, one raised by the probe thread's loop and one
 * by callers of Add, and reports the larger. Both go through Raise, so several threads may report
 * at once without a lock. The destructor sets the stop flag and joins, which waits for the sleep
 * in progress.
 */
#include "Support/ThreadLatenessProbe.h"

#include <chrono>
#include <cstdio>

namespace Velmo::Tests
{

CThreadLatenessProbe::CThreadLatenessProbe()
{
    probe = std::thread([this] {
        constexpr auto Period = std::chrono::milliseconds(1);
        while (!stop.load(std::memory_order_relaxed))
        {
            // The due time is taken afresh each round, so one stall counts once and does not make
            // the following rounds late too.
            const auto due = std::chrono::steady_clock::now() + Period;
            std::this_thread::sleep_until(due);
            Raise(probeWorst, std::chrono::duration<double>(std::chrono::steady_clock::now() - due).count());
        }
    });
}

CThreadLatenessProbe::~CThreadLatenessProbe()
{
    stop.store(true, std::memory_order_relaxed);
    probe.join();
}

void CThreadLatenessProbe::Raise(std::atomic<double>& worst, double value)
{
    double seen = worst.load(std::memory_order_relaxed);
    // A failed exchange reloads `seen`, so the loop ends as soon as another thread has stored a
    // value at least as large.
    while (value > seen && !worst.compare_exchange_weak(seen, value, std::memory_order_relaxed))
    {
    }
}

void CThreadLatenessProbe::Add(double seconds) { Raise(addedWorst, seconds); }

double CThreadLatenessProbe::Worst() const
{
    const double probed = probeWorst.load(std::memory_order_relaxed);
    const double added = addedWorst.load(std::memory_order_relaxed);
    return probed > added ? probed : added;
}

void CThreadLatenessProbe::Restart()
{
    probeWorst.store(0.0, std::memory_order_relaxed);
    addedWorst.store(0.0, std::memory_order_relaxed);
}

std::string CThreadLatenessProbe::Describe(double bound) const
{
    char text[128];
    std::snprintf(text, sizeof text, "threads up to %.1f ms late (probe %.1f ms, driven %.1f ms; bound %.1f ms)",
                  Worst() * 1000.0, probeWorst.load(std::memory_order_relaxed) * 1000.0,
                  addedWorst.load(std::memory_order_relaxed) * 1000.0, bound * 1000.0);
    return text;
}

} // namespace Velmo::Tests
