/*
 * Exercises the oscillator code from the bottom up: the power-of-two table, the oscillator that
 * reads it with interpolation, the table of sync rates, the lock to a host's tempo and position,
 * and a pair of oscillators blended by a warp amount. Most tests drive one object through a
 * sequence of steps, so an expected value often depends on the phase, increment or offset left by
 * earlier lines. Moving or removing a step therefore changes the numbers that follow it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "LFOTestSupport.h"
#include "Velmo/Audio/DSP/Algorithm/LFO.h"
#include "Velmo/Audio/DSP/Algorithm/LFOTempoSync.h"
#include "Velmo/Audio/DSP/Algorithm/WarpedLFO.h"

using namespace Velmo::Audio::DSP::Algorithm;

TEST(CircularAudioBufferTest, SizesRoundUpToPowersOfTwoAndFreeTheOldTable)
{
    // The rows run in order on one buffer: the refused request of 0 still expects 4096 because
    // that is the size the row before it left. A request of 1 gives 2, the smallest size seen
    // here.
    const struct
    {
        int request, size;
        bool result;
    } cases[] = {{1, 2, true}, {3, 4, true}, {4, 4, true}, {5, 8, true}, {4096, 4096, true}, {0, 4096, false}};
    CCircularAudioBuffer buffer;
    for (const auto& c : cases)
    {
        // Each call replaces the previous table (the leak checker of the asan build watches it).
        EXPECT_EQ(buffer.SetSize(c.request), c.result) << c.request;
        EXPECT_EQ(buffer.GetSize(), c.size) << c.request;
        // Size minus one is an all-ones mask only for a power of two, which lets an index wrap
        // with a bitwise and.
        EXPECT_EQ(buffer.GetMask(), c.size - 1) << c.request;
    }

    CCircularAudioBuffer table(8);
    table.GetData()[3] = 0.5f;
    // The result tells whether the table had to grow: 8 fits in 8, while 9 needs the next power of
    // two, 16.
    EXPECT_FALSE(table.Reserve(8));
    EXPECT_EQ(table.GetData()[3], 0.5f) << "a large enough table keeps its samples";
    EXPECT_TRUE(table.Reserve(9));
    EXPECT_EQ(table.GetSize(), 16);

    table.position = 5;
    // Clear leaves position alone, which is why the copy below still has 5. The sample is written
    // after it so that there is something to compare.
    table.Clear();
    table.GetData()[15] = 2.0f;
    const CCircularAudioBuffer copy(table);
    EXPECT_EQ(copy.position, 5);
    EXPECT_EQ(copy.GetData()[15], 2.0f);
    EXPECT_NE(copy.GetData(), table.GetData());
}

TEST(LFOTest, TablesAndInterpolatedReads)
{
    CLFO lfo(4096);
    lfo.FillTriangle();
    // This pointer is used again after FillSine, so a fill has to write into the existing table
    // and not allocate a new one.
    const float* t = lfo.GetTable().GetData();
    EXPECT_EQ(t[0], 0.0f);
    EXPECT_EQ(t[1024], 1.0f);
    EXPECT_EQ(t[3072], -1.0f);
    // A quarter cycle is 1024 entries, so the triangle moves 1/1024 per entry and the last entry
    // is one step below zero.
    EXPECT_EQ(t[4095], float(-1.0 / 1024));

    lfo.FillSine(-1.0f, 1.0f);
    EXPECT_NEAR(t[1024], 1.0f, 1e-6);
    EXPECT_NEAR(t[3072], -1.0f, 1e-6);
    EXPECT_NEAR(t[512], std::sqrt(0.5), 1e-6);

    // 4096.5 reads halfway between entries 0 and 1; -0.5 uses entry 0 and fraction -0.5.
    lfo.phase = 4096.5;
    EXPECT_FLOAT_EQ(float(lfo.Tick(0.0)), 0.5f * (t[0] + t[1]));
    EXPECT_FLOAT_EQ(float(lfo.ReadAt(-0.5)), t[0] - 0.5f * (t[1] - t[0]));

    // Offset and correction are read but never accumulated.
    lfo.phase = 0.0;
    lfo.increment = 2.0;
    lfo.offset = 1024.0;
    // The correction counts samples and is scaled by the increment. Tick reads first and advances
    // afterwards, so phase then holds just the increment, 2.
    EXPECT_NEAR(lfo.Tick(-512.0), t[0], 1e-7) << "reads at 0 + 1024 - 2 * 512";
    EXPECT_EQ(lfo.phase, 2.0);
    lfo.phase = 5000.0;
    lfo.Wrap();
    EXPECT_EQ(lfo.phase, 904.0);
    lfo.phase = -5000.0;
    lfo.Wrap();
    EXPECT_EQ(lfo.phase, -904.0) << "the remainder keeps the sign";
    lfo.phase = 100.0;
    lfo.Advance(2000);
    // 100 + 2000 * 2 = 4100, brought back into the 4096-entry table as 4.
    EXPECT_EQ(lfo.phase, 4100.0 - 4096.0);

    // Phase 4 at 2 entries per sample is 2 samples; the offset of 1024 is left out. Ten samples
    // further on is 4 + 10 * 2 = 24 entries.
    EXPECT_EQ(lfo.GetPhaseInSamples(0.0), 2.0);
    EXPECT_DOUBLE_EQ(lfo.GetNormalizedPhase(10.0), 24.0 / 4096.0);
    lfo.increment = 0.0;
    // With a zero increment the division has no answer, so 0 is returned.
    EXPECT_EQ(lfo.GetPhaseInSamples(0.0), 0.0);
    lfo.increment = 3.0;
    lfo.SetPhaseFromSamples(10);
    EXPECT_EQ(lfo.phase, 30.0);
    EXPECT_EQ(lfo.SetNormalizedPhase(0.25), 1024.0);

    const CLFO copy(lfo);
    EXPECT_EQ(copy.phase, lfo.phase);
    EXPECT_NE(copy.GetTable().GetData(), lfo.GetTable().GetData());
    EXPECT_EQ(copy.GetTable().GetData()[1024], t[1024]);
}

TEST(LFOTest, SyncRatesAreCyclesPerQuarterNote)
{
    EXPECT_EQ(LFOSyncRates[13], 1.0);
    EXPECT_EQ(LFOSyncRates[0], 24.0);
    EXPECT_EQ(LFOSyncRates[23], 0.0625);
    EXPECT_EQ(LFOSyncRates[24], 0.0625);
    // Entries 12 and 13 are 4/3 and 1, so halfway between them lies 7/6, while rounding 12.5 picks
    // entry 13.
    EXPECT_DOUBLE_EQ(InterpolatedSyncRate(12.5), (4.0 / 3.0 + 1.0) / 2.0);
    EXPECT_EQ(RoundedSyncRate(12.5), 1.0);
    // Entries 23 and 24 are equal, so the value at 23 is the same whichever of them it draws on.
    // Positions outside the table clamp to its ends, and NaN takes the first entry.
    EXPECT_EQ(InterpolatedSyncRate(23.0), 0.0625);
    EXPECT_EQ(InterpolatedSyncRate(-3.0), 24.0);
    EXPECT_EQ(InterpolatedSyncRate(NAN), 24.0);
    EXPECT_EQ(RoundedSyncRate(1e300), 0.0625);
}

TEST(LFOTempoSyncTest, FollowsTempoAndSongPosition)
{
    FilterTest::CSettableTransport transport;
    CLFOTempoSync sync;
    sync.smoothedOffset = 100.0;
    // Without a transport nothing is updated, and the result is false.
    EXPECT_FALSE(sync.Update(48000.0, 0.0, nullptr, 1.0));
    EXPECT_EQ(sync.smoothedOffset, 100.0);
    EXPECT_EQ(sync.beatRate, 0.0);

    // 120 bpm in 4/4: two quarters a second; one cycle a quarter is 24000 samples.
    transport.playing = false;
    EXPECT_TRUE(sync.Update(48000.0, 0.0, &transport, 1.0));
    // 120 / 60 * 4 / 4 = 2 quarters per second.
    EXPECT_EQ(sync.beatRate, 2.0);
    EXPECT_EQ(sync.targetOffset, 0.0) << "a stopped transport keeps the last lock";

    // Tempo halves: the offset keeps its musical distance (doubles), then wraps into a period.
    sync.smoothedOffset = 30000.0;
    transport.tempo = 60.0;
    EXPECT_TRUE(sync.Update(48000.0, 0.0, &transport, 1.0));
    EXPECT_EQ(sync.beatRate, 1.0);
    EXPECT_EQ(sync.smoothedOffset, std::fmod(60000.0, 48000.0));
    // The same tempo again is no change, so the result is false and the offset is not rescaled a
    // second time.
    EXPECT_FALSE(sync.Update(48000.0, 0.0, &transport, 1.0));

    // Playing at quarter 2.25 (60 bpm, period 48000): the song is 12000 samples into a cycle.
    transport.playing = true;
    transport.quarters = 2.25;
    sync.targetOffset = 0.0;
    sync.Update(48000.0, 2000.0, &transport, 1.0);
    // A quarter of the 48000-sample period is 12000; less the oscillator's own 2000 samples, that
    // leaves 10000.
    EXPECT_EQ(sync.targetOffset, 10000.0);
    // A new lock more than half a cycle away moves by one period toward the old target.
    transport.quarters = 2.0;
    sync.Update(48000.0, 40000.0, &transport, 1.0);
    // The raw lock is 0 - 40000, which is 50000 from the old target. Adding one period gives 8000,
    // only 2000 away.
    EXPECT_EQ(sync.targetOffset, 8000.0) << "-40000 brought within half a cycle of 10000";

    // 90 bpm in 6/8: the eighth-note beat gives 0.75 quarters a second.
    transport.tempo = 90.0;
    transport.denominator = 8;
    sync.Update(48000.0, 0.0, &transport, 2.0);
    EXPECT_DOUBLE_EQ(sync.beatRate, 0.75);

    // A NaN tempo changes nothing.
    transport.tempo = NAN;
    EXPECT_FALSE(sync.Update(48000.0, 0.0, &transport, 2.0));
    EXPECT_DOUBLE_EQ(sync.beatRate, 0.75);
}

TEST(WarpedLFOTest, MixesCosineAndPeakedTables)
{
    CWarpedLFO lfo;
    lfo.FillTables();
    EXPECT_NEAR(lfo.A.GetTable().GetData()[0], 1.0f, 1e-6);
    EXPECT_NEAR(lfo.A.GetTable().GetData()[2048], -1.0f, 1e-6);
    EXPECT_NEAR(lfo.B.GetTable().GetData()[0], 1.0f, 1e-6);
    EXPECT_NEAR(lfo.B.GetTable().GetData()[1024], -0.981f, 1e-3);
    EXPECT_NEAR(lfo.B.GetTable().GetData()[2048], -1.0f, 1e-6);

    // One cycle lasts 100 samples, so the 25 ticks below end a quarter cycle in, where the plain
    // cosine crosses zero and the warp alone decides the value.
    const double increment = 4096.0 / 100.0;
    struct
    {
        double warp;
        float atQuarter; // value a quarter cycle in
    } cases[] = {{0.0, 0.0f}, {1.0, 0.981f}, {-1.0, -0.981f}};
    for (const auto& c : cases)
    {
        lfo.SetWarp(c.warp);
        lfo.SetRate(increment, 0.0);
        lfo.SetPhaseFromSamples(0);
        for (int i = 0; i < 25; ++i)
            lfo.Tick(0.0);
        // Peeking must not move the phase: the Tick after it is expected to return the same value.
        EXPECT_NEAR(lfo.PeekAt(0.0, 0.0), c.atQuarter, 2e-3) << c.warp;
        EXPECT_NEAR(lfo.Tick(0.0), c.atQuarter, 2e-3) << c.warp;
        EXPECT_EQ(lfo.A.phase, lfo.B.phase);
    }

    // Weight 0 is exactly A's read; a subnormal weight counts as 0.
    lfo.SetWarp(1e-40);
    EXPECT_EQ(lfo.w, 0.0f);
    lfo.SetRate(increment, -0.1);
    // Both phases are set together because the two tables are read in step.
    lfo.A.phase = lfo.B.phase = 3.7;
    // The time is in samples from phase zero, not from the current phase: multiplied by the
    // increment it gives 3.7 again.
    EXPECT_EQ(lfo.PeekAtTime(3.7 / increment), float(lfo.A.ReadAt(3.7 + lfo.A.offset)));
    EXPECT_EQ(lfo.Tick(0.0), float(lfo.A.ReadAt(3.7 + lfo.A.offset)));
    lfo.Advance(1000);
    lfo.Wrap();
    EXPECT_EQ(lfo.A.phase, lfo.B.phase);
}
