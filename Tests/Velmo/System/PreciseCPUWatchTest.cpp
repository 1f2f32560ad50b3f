/*
 * Checks that a tick-counting stopwatch reads zero before its start, advances without going
 * negative while running and holds its count once stopped.
 */
#include "Velmo/System/PreciseCPUWatch.h"

#include <gtest/gtest.h>

using Velmo::System::CPreciseCPUWatch;

TEST(PreciseCPUWatch, FreshWatchReadsZero)
{
    CPreciseCPUWatch watch;
    EXPECT_EQ(watch.GetElapsedTicks(), 0);
    EXPECT_FALSE(watch.running);
    EXPECT_GT(watch.frequency, 0);
    EXPECT_GE(watch.overhead, 0);
}

TEST(PreciseCPUWatch, ElapsedIsNeverNegativeAndFrozenWhenStopped)
{
    // Repeated because start and read lie so close together that the smallest error could push the
    // count below zero.
    for (int i = 0; i < 1000; ++i)
    {
        CPreciseCPUWatch watch;
        watch.Start();
        EXPECT_GE(watch.GetElapsedTicks(), 0);
        watch.Stop();
        const int64_t stopped = watch.GetElapsedTicks();
        ASSERT_GE(stopped, 0);
        EXPECT_EQ(watch.GetElapsedTicks(), stopped);
        watch.Stop(); // not running: keeps the stop count
        EXPECT_EQ(watch.GetElapsedTicks(), stopped);
    }
}

TEST(PreciseCPUWatch, RunningWatchAdvances)
{
    CPreciseCPUWatch watch;
    watch.Start();
    const int64_t first = watch.GetElapsedTicks();
    int64_t later = first;
    // Two reads may fall on the same tick, so it polls, with a bound that turns a stuck watch into
    // a failure.
    for (int i = 0; i < 1000000 && later == first; ++i)
        later = watch.GetElapsedTicks();
    EXPECT_GT(later, first);
}
