/*
 * Checks the sample clock that decides when output data is due. The two rates give a period in
 * samples, AddSamples advances the elapsed count, and the caller calls ResetElapsed after each
 * refresh to start the next period.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "Velmo/Audio/DSP/OutputDataSync.h"

using Velmo::Audio::DSP::COutputDataSync;

TEST(OutputDataSync, PeriodFollowsSampleRateOverRefreshRate)
{
    struct Case
    {
        double sampleRate, refreshRate;
        bool refreshFirst;
        int period;
    };
    // 48000 / 50 gives 960 samples, and 96000 / 7 = 13714.28 gives 13714. A quotient too large for
    // an int becomes INT_MAX, while a zero, negative or NaN refresh rate gives 0.
    const Case cases[] = {
        {48000, 50, true, 960}, {48000, 50, false, 960}, {44100, 50, true, 882},
        {44100, 0, true, 0},    {44100, 30, false, 1470}, {96000, 7, true, 13714},
        // Settings outside any sane range stay defined.
        {48000, 1e-300, true, INT_MAX}, {48000, -5, true, 0}, {48000, NAN, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.sampleRate << " / " << c.refreshRate);
        COutputDataSync sync;
        // Both orders must lead to the same period, so neither setter may rely on the other having
        // run first.
        if (c.refreshFirst)
        {
            sync.SetRefreshRate(c.refreshRate);
            sync.SetSampleRate(c.sampleRate);
        }
        else
        {
            sync.SetSampleRate(c.sampleRate);
            sync.SetRefreshRate(c.refreshRate);
        }
        EXPECT_EQ(sync.period, c.period);
        // NaN does not equal itself and needs its own check; the getter returns the rate as it was
        // set, even an unusable one.
        EXPECT_TRUE(std::isnan(c.refreshRate) ? std::isnan(sync.GetRefreshRate())
                                              : sync.GetRefreshRate() == c.refreshRate);
    }
}

TEST(OutputDataSync, DueOnEveryBlockUntilBothRatesAreSet)
{
    COutputDataSync sync;
    EXPECT_TRUE(sync.IsOutputDue());
    sync.SetRefreshRate(50);
    EXPECT_TRUE(sync.IsOutputDue());
    // Still due after a reset: with one rate missing there is no period to wait for.
    sync.ResetElapsed();
    EXPECT_TRUE(sync.IsOutputDue());
}

TEST(OutputDataSync, ClockCountsSamplesBetweenRefreshes)
{
    COutputDataSync sync;
    sync.SetRefreshRate(50);
    sync.SetSampleRate(48000);
    EXPECT_TRUE(sync.IsOutputDue()) << "due at once after a sample-rate change";

    sync.ResetElapsed();
    int refreshes = 0;
    for (int block = 0; block < 30; ++block)
    {
        sync.AddSamples(64);
        if (sync.IsOutputDue())
        {
            sync.ResetElapsed();
            ++refreshes;
        }
    }
    EXPECT_EQ(refreshes, 2); // 1920 samples, a refresh every 960 (after 15 blocks of 64)
    EXPECT_FALSE(sync.IsOutputDue());

    // Adding 64 here would overflow a signed int, so the count has to stop at INT_MAX.
    sync.elapsed = INT_MAX - 10;
    sync.AddSamples(64);
    EXPECT_EQ(sync.elapsed, INT_MAX);
}
