// The host transport as the framework sees it, with the lazy fetches of one block.

#include <gtest/gtest.h>

#include "Common/VelmoExt/AAXPlugin/AAXTransportInfo.h"

namespace
{
using VelmoExt::AAXPlugin::CAAXTransportInfo;

// Each getter answers from a public field or a constant, so a test can change the host between two
// calls and see whether the transport info asks again or keeps what it has.
class CFakeTransport : public AAX_ITransport
{
public:
    AAX_Result GetCurrentTempo(double* bpm) const override
    {
        *bpm = tempo;
        return AAX_SUCCESS;
    }
    AAX_Result GetCurrentMeter(int32_t* n, int32_t* d) const override
    {
        *n = 3;
        *d = 4;
        return AAX_SUCCESS;
    }
    AAX_Result IsTransportPlaying(bool* value) const override
    {
        *value = playing;
        return AAX_SUCCESS;
    }
    AAX_Result GetCurrentTickPosition(int64_t* value) const override
    {
        *value = ticks;
        return AAX_SUCCESS;
    }
    AAX_Result GetCurrentNativeSampleLocation(int64_t* value) const override
    {
        *value = 777;
        return AAX_SUCCESS;
    }
    AAX_Result GetCurrentTicksPerBeat(int64_t* value) const override
    {
        *value = ticksPerBeat;
        return AAX_SUCCESS;
    }
    // Fails without writing its outputs, which leaves the bar start at 0.
    AAX_Result GetBarBeatPosition(int32_t*, int32_t*, int64_t*, int64_t) const override { return -1; }
    AAX_Result GetCurrentLoopPosition(bool* looping, int64_t* start, int64_t* end) const override
    {
        // Counts real fetches, so a test can tell a cached answer from a new request.
        ++loopFetches;
        *looping = true;
        *start = 2000;
        *end = 6000;
        return AAX_SUCCESS;
    }
    AAX_Result GetTimeCodeInfo(int32_t* rate, int32_t* offset) const override
    {
        *rate = frameRate;
        *offset = 12;
        return AAX_SUCCESS;
    }
    double tempo = 0.0;
    bool playing = false;
    int64_t ticks = 4000;
    int64_t ticksPerBeat = 1000;
    // One past the highest accepted code, 7, so by default the offset of 12 is dropped as well.
    int32_t frameRate = 8;
    mutable int loopFetches = 0;
};

TEST(AAXTransportInfo, StoppedPositionComesFromTheMusicalPosition)
{
    CFakeTransport host;
    const CAAXTransportInfo info(&host, 48000.0, true);
    // 4000 ticks at 1000 per beat are 4 quarters; at 1 beat per minute they last 240 seconds, or
    // 11520000 samples.
    EXPECT_DOUBLE_EQ(info.GetSongPositionInQuarters(), 4.0);
    // Tempo 0 counts as 1 beat per minute.
    EXPECT_EQ(info.GetPositionInSamples(), int64_t(4.0 * 60.0 * 48000.0));
    EXPECT_TRUE(info.IsRecording());
    EXPECT_EQ(info.GetTimeSignatureNumerator(), 3);
    // The same object now reports the host's native sample location, so neither the play state nor
    // the earlier position was kept from before.
    host.playing = true;
    EXPECT_EQ(info.GetPositionInSamples(), 777);
    EXPECT_DOUBLE_EQ(info.GetBarStartInQuarters(), 0.0); // the host cannot answer
}

TEST(AAXTransportInfo, LazyGroupsAreFetchedOncePerBlock)
{
    CFakeTransport host;
    const CAAXTransportInfo info(&host, 48000.0, false);
    EXPECT_TRUE(info.IsLooping());
    EXPECT_DOUBLE_EQ(info.GetLoopStartInQuarters(), 2.0);
    EXPECT_DOUBLE_EQ(info.GetLoopEndInQuarters(), 6.0);
    // The loop flag, start and end come from one host call: whichever getter runs first fetches
    // all three.
    EXPECT_EQ(host.loopFetches, 1);
    // A frame-rate code above 7 leaves both time-code fields at 0.
    EXPECT_EQ(info.GetSMPTEFrameRate(), 0);
    EXPECT_DOUBLE_EQ(info.GetSMPTEOffset(), 0.0);
    host.frameRate = 3;
    // The first object has already fetched its time code, so the new frame rate is read through a
    // fresh one.
    const CAAXTransportInfo next(&host, 48000.0, false);
    EXPECT_EQ(next.GetSMPTEFrameRate(), 3);
    EXPECT_DOUBLE_EQ(next.GetSMPTEOffset(), 12.0);

    // Without a host the values fall back to 0, but the recording flag comes from the constructor
    // argument and stays true.
    const CAAXTransportInfo none(nullptr, 48000.0, true);
    EXPECT_DOUBLE_EQ(none.GetTempo(), 0.0);
    EXPECT_EQ(none.GetPositionInSamples(), 0);
    EXPECT_TRUE(none.IsRecording());
}

// The algorithm object keeps one and starts every block with BeginBlock: each block asks the
// host again for what the previous one fetched.
TEST(AAXTransportInfo, EachBlockFetchesAfresh)
{
    CFakeTransport host;
    CAAXTransportInfo info(nullptr, 0.0, false);
    // Ticks stay at 4000 and the loop start at 2000, so only the divisor moves the results: 500
    // ticks per beat give 8 and 4 quarters, 2000 give 2 and 1. Code 8 in the last row must replace
    // the 5 before it with 0.
    const struct
    {
        int64_t ticksPerBeat;
        int32_t frameRate;
        bool recording;
        double quarters, loopStart;
        int smpte;
    } blocks[] = {{1000, 3, true, 4.0, 2.0, 3}, {500, 5, false, 8.0, 4.0, 5}, {2000, 8, true, 2.0, 1.0, 0}};
    int fetches = 0;
    for (const auto& block : blocks)
    {
        host.ticksPerBeat = block.ticksPerBeat;
        host.frameRate = block.frameRate;
        info.BeginBlock(&host, 48000.0, block.recording);
        EXPECT_DOUBLE_EQ(info.GetSongPositionInQuarters(), block.quarters);
        EXPECT_DOUBLE_EQ(info.GetLoopStartInQuarters(), block.loopStart);
        EXPECT_TRUE(info.IsLooping());
        // Two loop getters have run in this block, yet the count rises by just one.
        EXPECT_EQ(host.loopFetches, ++fetches);
        EXPECT_EQ(info.GetSMPTEFrameRate(), block.smpte);
        EXPECT_EQ(info.IsRecording(), block.recording);
    }
    // Losing the host must also drop the last block's 2 quarters and its loop flag.
    info.BeginBlock(nullptr, 48000.0, false);
    EXPECT_DOUBLE_EQ(info.GetSongPositionInQuarters(), 0.0);
    EXPECT_FALSE(info.IsLooping());
}

} // namespace
