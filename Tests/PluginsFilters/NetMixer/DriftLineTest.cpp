#include "PluginsFilters/NetMixer/DriftLine.h"

#include <algorithm>
#include <cmath>
#include <random>

#include <gtest/gtest.h>

// A clock's line against the precise clock from events that only ever come late: its slope is
// the clock's drift whatever the lateness, held frames and jumps of the clock.

namespace Velmo::Audio::IO::TCPIO
{
namespace
{

// Frames every 5.33 ms of a clock `ppm` off for 20 s of position, each late by up to `jitter`
// seconds; from 8 s on a 200 ms hold every 2 s (a retransmission: the frames behind it come
// together); at 12 s the clock jumps 50 ms (a sender that skipped audio). The slope is the
// drift (the clock's positions come early when it runs fast), within a ppm, and its standard
// error does not claim more than that.
TEST(DriftLine, SlopeIsTheClocksDriftWhateverTheLatenessHoldsAndJumps)
{
    struct SCase
    {
        const char* name;
        double ppm, jitter;
        bool holds, jump;
    };
    const SCase cases[] = {
        {"clean, 100 ppm fast", 100.0, 0.0001, false, false},
        {"clean, 100 ppm slow", -100.0, 0.0001, false, false},
        {"4 ms of jitter, equal", 0.0, 0.004, false, false},
        {"4 ms of jitter, 800 ppm slow, held frames and a jump", -800.0, 0.004, true, true},
    };
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::mt19937 random(5);
        std::uniform_real_distribution<double> late(0.0, c.jitter);
        CDriftLine shortLine(0.05), longLine(0.5);
        double heldUntil = 0.0;
        for (double position = 0.0; position < 20.0; position += 256.0 / 48000.0)
        {
            // The precise time this position came at: the clock's own, drifted.
            double arrival = position / (1.0 + c.ppm * 1e-6) + 1000.0 + late(random);
            if (c.jump && position >= 12.0)
                arrival += 0.05;
            if (c.holds && position >= 8.0 && std::fmod(position, 2.0) < 256.0 / 48000.0)
                heldUntil = arrival + 0.2;
            arrival = std::max(arrival, heldUntil);
            for (CDriftLine* line : {&shortLine, &longLine})
                line->Add(position, arrival - position, false);
        }
        const CDriftLine& best = shortLine.SlopeError() <= longLine.SlopeError() ? shortLine : longLine;
        const double drift = 1.0 / (1.0 + c.ppm * 1e-6) - 1.0;
        EXPECT_NEAR(best.Slope(), drift, 1e-6);
        // The standard error is known and does not claim more than the fit knows.
        ASSERT_TRUE(std::isfinite(best.SlopeError()));
        EXPECT_LE(std::fabs(best.Slope() - drift), std::max(3.0 * best.SlopeError(), 1e-7));
        EXPECT_NEAR(best.Span(), 20.0, 0.01);
    }
}

// Before two windows there is no line; Clear forgets everything, and non-finite events are
// ignored.
TEST(DriftLine, UnknownUntilItHasPointsAndAfterClear)
{
    CDriftLine line(0.05);
    EXPECT_EQ(line.Slope(), 0.0);
    EXPECT_EQ(line.SlopeError(), HUGE_VAL);
    line.Add(NAN, 1.0, false);
    line.Add(0.0, INFINITY, false);
    EXPECT_EQ(line.Span(), 0.0);
    for (int i = 0; i < 2000; ++i)
        line.Add(i * 0.005, 7.0 + i * 0.005 * 1e-4, false);
    EXPECT_NEAR(line.Slope(), 1e-4, 1e-7);
    line.Clear();
    EXPECT_EQ(line.Slope(), 0.0);
    EXPECT_EQ(line.SlopeError(), HUGE_VAL);
    EXPECT_EQ(line.Span(), 0.0);
}

} // namespace
} // namespace Velmo::Audio::IO::TCPIO
