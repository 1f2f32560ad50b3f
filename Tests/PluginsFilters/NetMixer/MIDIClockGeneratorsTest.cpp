/*
 * Feeds the MIDI clock and MIDI time code generators one block at a time from a hand-set
 * transport, and checks the bytes and sample times they emit. A test sets fields of STransport,
 * calls Generate, then empties the target with Take and picks out messages by status byte with
 * TimesOf. The generators keep state between calls, so a start or stop is a change of `playing`
 * from one Generate to the next. Event times count from the block start.
 */
#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "PluginsFilters/NetMixer/MIDIClockGenerator.h"
#include "PluginsFilters/NetMixer/MIDITimeCodeGenerator.h"
#include "Velmo/Audio/MIDI/BufferMIDITarget.h"

namespace Velmo::Audio::MIDI
{
namespace
{

// Begins stopped at position zero, 120 BPM in 4/4. Nothing advances by itself, and samples,
// seconds and quarters are independent, so a test must set each position its generator reads.
struct STransport : DSP::ITransportInfo
{
    double GetTempo() const override { return tempo; }
    int GetTimeSignatureNumerator() const override { return 4; }
    int GetTimeSignatureDenominator() const override { return denominator; }
    bool IsPlaying() const override { return playing; }
    bool IsLooping() const override { return false; }
    bool IsRecording() const override { return false; }
    int64_t GetPositionInSamples() const override { return samples; }
    double GetPositionInSeconds() const override { return seconds; }
    double GetSongPositionInQuarters() const override { return quarters; }
    double GetBarStartInQuarters() const override { return 0; }
    double GetLoopStartInQuarters() const override { return 0; }
    double GetLoopEndInQuarters() const override { return 0; }
    int GetSMPTEFrameRate() const override { return 0; }
    double GetSMPTEOffset() const override { return 0; }

    double tempo = 120.0;
    int denominator = 4;
    bool playing = false;
    int64_t samples = 0;
    double seconds = 0.0;
    double quarters = 0.0;
};

struct SEvent
{
    double time;
    std::vector<int> bytes;
};

// Copies the events out as plain values and empties the target, so the next Generate is judged on
// its own output.
std::vector<SEvent> Take(CBufferMIDITarget& target)
{
    std::vector<SEvent> out;
    for (int i = 0; i < target.GetEvents().GetCount(); ++i)
    {
        const IConstMIDIEvent* event = target.GetEvents().GetAt(i);
        SEvent e{event->GetTime(), {}};
        for (int b = 0; b < event->GetSize(); ++b)
            e.bytes.push_back(event->GetBytes()[b]);
        out.push_back(e);
    }
    target.Clear();
    return out;
}

// Matches the first byte alone. SysEx arrives in pieces, and a later piece may start with a data
// byte below 0x80, which can't equal a status such as 0xF8.
std::vector<double> TimesOf(const std::vector<SEvent>& events, int status)
{
    std::vector<double> times;
    for (const SEvent& e : events)
        if (!e.bytes.empty() && e.bytes[0] == status)
            times.push_back(e.time);
    return times;
}

// A quarter note lasts 24000 samples here, and 24 clocks per quarter make 1000 each. The 20 blocks
// cover 10240 samples, hence at least 10 ticks; a block is shorter than the spacing, so it holds
// one at most. The transport stays stopped: the clock must tick without playback.
TEST(MIDIClockGenerator, TicksEvery1000SamplesAt120BpmAnd48kHz)
{
    CMIDIClockGenerator clock;
    CBufferMIDITarget target(256);
    STransport transport;
    std::vector<double> ticks;
    for (int block = 0; block < 20; ++block)
    {
        clock.Generate(target, &transport, 48000.0, 512, 0.0);
        const auto times = TimesOf(Take(target), 0xF8);
        EXPECT_LE(times.size(), 1u);
        for (double t : times)
            ticks.push_back(block * 512 + t);
    }
    ASSERT_GE(ticks.size(), 10u);
    for (size_t i = 1; i < ticks.size(); ++i)
        EXPECT_NEAR(ticks[i] - ticks[i - 1], 1000.0, 1e-6);
}

TEST(MIDIClockGenerator, SixEightCountsEighthNoteBeats)
{
    CMIDIClockGenerator clock;
    CBufferMIDITarget target(256);
    STransport transport;
    transport.denominator = 8;
    clock.Generate(target, &transport, 48000.0, 4800, 0.0);
    const auto ticks = TimesOf(Take(target), 0xF8);
    ASSERT_GE(ticks.size(), 2u);
    EXPECT_NEAR(ticks[1] - ticks[0], 2000.0, 1e-6); // 60 quarter notes per minute
}

TEST(MIDIClockGenerator, StartAtAnOddPositionWaitsForTheNextSixteenth)
{
    CMIDIClockGenerator clock;
    CBufferMIDITarget target(256);
    STransport transport;
    transport.quarters = 1.1;
    clock.Generate(target, &transport, 48000.0, 512, 0.0); // stopped, already at 1.1
    Take(target);
    transport.playing = true;
    clock.Generate(target, &transport, 48000.0, 4096, 0.0);
    const auto events = Take(target);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0].time, 0.0);
    // Song Position Pointer counts sixteenths: the next one after 1.1 quarters is 1.25, and 1.25 *
    // 4 = 5, sent low seven bits first. It goes out ahead of Continue.
    EXPECT_EQ(events[0].bytes, (std::vector<int>{0xF2, 5, 0}));
    const auto continues = TimesOf(events, 0xFB);
    ASSERT_EQ(continues.size(), 1u);
    EXPECT_NEAR(continues[0], 3600.0, 1e-6); // 3.6 clocks of 1000 samples: position 1.25
    const auto ticks = TimesOf(events, 0xF8);
    ASSERT_FALSE(ticks.empty());
    EXPECT_NEAR(ticks[0], 3600.0, 1e-6);
    // Stopping sends Stop at the block start.
    transport.playing = false;
    clock.Generate(target, &transport, 48000.0, 512, 0.0);
    EXPECT_EQ(Take(target)[0].bytes, std::vector<int>{0xFC});
}

// Flipping `playing` in each round makes both starts and stops meet the extreme values. Take
// empties the target per round, so the limit of 1000 events applies to one block.
TEST(MIDIClockGenerator, HostileTransportValuesStayBounded)
{
    CMIDIClockGenerator clock;
    CBufferMIDITarget target(4096);
    STransport transport;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double values[] = {nan, std::numeric_limits<double>::infinity(), 1e300, -1e300, 0.0};
    for (double v : values)
    {
        transport.tempo = v;
        transport.quarters = v;
        transport.playing = !transport.playing;
        clock.Generate(target, &transport, 48000.0, 512, v);
        EXPECT_LT(target.GetEvents().GetCount(), 1000);
        Take(target);
    }
    clock.Generate(target, &transport, nan, 512, 0.0);
    clock.Generate(target, nullptr, 48000.0, 512, 0.0);
    EXPECT_EQ(target.GetEvents().GetCount(), 0);
}

TEST(MIDITimeCodeGenerator, TempoGoesOutInUserBits)
{
    CMIDITimeCodeGenerator mtc;
    CBufferMIDITarget target(64);
    STransport transport;
    transport.tempo = 120.5;
    transport.playing = true;
    mtc.Generate(target, &transport, 48000.0, 64, 0.0);
    const auto events = Take(target);
    // Three 15-byte messages in pieces of 4, 4, 4 and 3 bytes, then the full frame.
    ASSERT_GE(events.size(), 12u);
    // A 15-byte message takes four events, so the second message is events 4 to 7 and the third is
    // 8 to 11.
    std::vector<int> second, third;
    for (int i = 4; i < 8; ++i)
        second.insert(second.end(), events[size_t(i)].bytes.begin(), events[size_t(i)].bytes.end());
    for (int i = 8; i < 12; ++i)
        third.insert(third.end(), events[size_t(i)].bytes.begin(), events[size_t(i)].bytes.end());
    EXPECT_EQ(events[3].bytes.size(), 3u);
    EXPECT_EQ(second, (std::vector<int>{0xF0, 0x7F, 0x7F, 1, 2, 3, 0xD, 3, 1, 3, 2, 3, 0, 0, 0xF7}));
    EXPECT_EQ(third, (std::vector<int>{0xF0, 0x7F, 0x7F, 1, 2, 2, 0xE, 3, 5, 3, 0, 3, 0, 0, 0xF7}));

    // A fresh generator, since the first has already sent its opening messages. At 1000 BPM no
    // tempo goes out: the fifth byte of the first SysEx is 0x01, a full frame, where the tempo
    // messages carry 2.
    CMIDITimeCodeGenerator fast;
    transport.tempo = 1000.0;
    fast.Generate(target, &transport, 48000.0, 64, 0.0);
    const auto noTempo = Take(target);
    ASSERT_FALSE(noTempo.empty());
    EXPECT_EQ(noTempo[0].bytes, (std::vector<int>{0xF0, 0x7F, 0x7F, 0x01})); // the full frame comes first
    EXPECT_EQ(noTempo[1].bytes[0], 0x01);
}

// At 30 frames per second and 48 kHz a frame lasts 1600 samples. From sample 800 on, the
// 4800-sample block has room for 10 quarter frames, enough for the 8 pieces of one complete time.
TEST(MIDITimeCodeGenerator, FullFrameAndQuarterFramesAtAKnownTime)
{
    CMIDITimeCodeGenerator mtc(false);
    CBufferMIDITarget target(256);
    STransport transport;
    transport.playing = true;
    transport.seconds = 3723.0 + 15.5 / 30.0; // 01:02:03 and 15.5 frames
    transport.samples = int64_t(transport.seconds * 48000.0);
    mtc.Generate(target, &transport, 48000.0, 4800, 0.0);
    const auto events = Take(target);
    ASSERT_GE(events.size(), 3u);
    // 0x61 is rate code 3 (30 frames per second) shifted left by 5, plus hour 1; minute 2 and
    // second 3 follow. The position lies between frames 15 and 16, and the later one is sent.
    EXPECT_EQ(events[1].bytes, (std::vector<int>{0x01, 0x61, 2, 3}));
    EXPECT_EQ(events[2].bytes, (std::vector<int>{16, 0xF7}));
    // Quarter frames every 400 samples, starting at the next frame boundary (half a frame
    // = 800 samples later), pieces 0, 1, 2 ... carrying frame 16 and then the seconds.
    const auto quarters = TimesOf(events, 0xF1);
    ASSERT_GE(quarters.size(), 8u);
    EXPECT_NEAR(quarters[0], 800.0, 1e-6);
    EXPECT_NEAR(quarters[1] - quarters[0], 400.0, 1e-6);
    std::vector<int> data;
    for (const SEvent& e : events)
        if (e.bytes[0] == 0xF1)
            data.push_back(e.bytes[1]);
    EXPECT_EQ(data[0], 0x00 | (16 & 0xF));
    EXPECT_EQ(data[1], 0x10 | 1);
    EXPECT_EQ(data[2], 0x20 | 3);
    EXPECT_EQ(data[4], 0x40 | 2);
    EXPECT_EQ(data[6], 0x60 | 1);
    // Piece 7 joins the hour's high bit, 0 here, with the rate code: 3 << 1 = 6.
    EXPECT_EQ(data[7], 0x70 | 6);
}

} // namespace
} // namespace Velmo::Audio::MIDI
