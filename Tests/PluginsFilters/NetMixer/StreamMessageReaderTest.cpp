/*
 * Checks a fast reader of "Stream" messages against the general parser, which serves as the
 * reference. Helpers build a message, turn it into payload bytes and read those bytes the general
 * way, then compare both readings bit for bit. The tests go from messages with a known outcome,
 * through non-finite samples and a coded block, to cut and altered payloads, where only agreement
 * with the parser is asked. A reader's getters describe its last read, so the comparison has to
 * follow that read with the same payload.
 */
#include "PluginsFilters/NetMixer/StreamMessageReader.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "AudioBlock.h"
#include "PluginsFilters/NetMixer/MIDIDataSerializer.h"
#include "PluginsFilters/NetMixer/NetworkMessages.h"
#include "PluginsFilters/NetMixer/WavpackStreamCoding.h"
#include "Velmo/Audio/AudioDataSerialization.h"

namespace Velmo::Audio::IO::TCPIO
{
namespace
{

using Serialization::CMemDataObject;
using Testing::CAudioBlock;
using Reader = CStreamMessageReader;

// Sizes the buffer from the message before saving into it. A failed save is reported with
// EXPECT_TRUE, as ASSERT_TRUE cannot be used in a function that returns a value.
std::vector<char> Image(const CMemDataObject& message)
{
    std::vector<char> bytes(size_t(message.GetBinarySize()));
    uint64_t size = 0;
    EXPECT_TRUE(message.SaveBinary(bytes.data(), &size));
    return bytes;
}

// A "Stream" message as the sender writes it: `channels` x `samples` of a ramp, channel
// `silent` (if any) marked silent, at `rate`.
CMemDataObject StreamMessage(int channels, int samples, double rate, int silent = -1)
{
    CAudioBlock block(channels, samples);
    block.Ramp(1);
    CAudioData audio;
    audio.sampleRate = rate;
    audio.SetLayout(uint64_t(samples), channels);
    for (int c = 0; c < channels; ++c)
    {
        // The audio object points straight into the block's samples, so the block must live until
        // the audio is written. A silent channel gets no pointer at all but keeps its length.
        audio.channels[c].data = c == silent ? nullptr : block.data[size_t(c)].data();
        audio.channels[c].length = samples;
        audio.channels[c].silent = c == silent;
    }
    CMemDataObject inner, message;
    EXPECT_TRUE(WriteAudioData(inner, &audio));
    for (int c = 0; c < channels; ++c)
        audio.channels[c].data = nullptr; // borrowed
    message.WriteString("msgType", "Stream");
    message.WriteObject("audio", Serialization::CMemDataObjectWriter(&inner));
    return message;
}

// The general path's reading of the same payload: parse, then the audio object.
std::unique_ptr<CAudioData> GeneralRead(const std::vector<char>& payload)
{
    // Gives null for a payload that does not parse or is of another type, which SameAudio reports
    // as a failure.
    CMemDataObject message;
    if (!ParseMessage(payload, message) || !IsMessageType(message, "Stream"))
        return nullptr;
    return ReadStreamAudio(message);
}

// True when the fast reader's block is the general path's block, sample for sample.
::testing::AssertionResult SameAudio(Reader& reader, const std::vector<char>& payload)
{
    const auto general = GeneralRead(payload);
    if (!general)
        return ::testing::AssertionFailure() << "the general path refuses what the fast reader took";
    // The rates are compared exactly: both paths read the same stored number, so no tolerance is
    // needed.
    if (general->sampleRate != reader.GetSampleRate() || int64_t(general->samplesCount) != reader.GetSamplesCount() ||
        general->channels.GetSize() != reader.GetStreams().GetCount())
        return ::testing::AssertionFailure() << "rate, count or channels differ";
    for (int c = 0; c < general->channels.GetSize(); ++c)
    {
        DSP::IAudioStream& fast = *reader.GetStreams().GetAt(c);
        DSP::CAudioStream& slow = general->channels[c];
        for (int i = 0; i < reader.GetSamplesCount(); ++i)
        {
            // A channel without samples counts as zeros, so one path may give a silent channel as
            // null and the other as a buffer of zeros.
            const float a = fast.GetSamples() ? fast.GetSamples()[i * fast.GetStride()] : 0.0f;
            const float b = slow.GetSamples() ? slow.GetSamples()[i * slow.GetStride()] : 0.0f;
            // Comparing bits rather than values tells 0.0 from -0.0 and lets a NaN match only the
            // same NaN.
            if (std::memcmp(&a, &b, sizeof(a)) != 0)
                return ::testing::AssertionFailure() << "channel " << c << " sample " << i << ": " << a << " vs " << b;
        }
    }
    return ::testing::AssertionSuccess();
}

// Runs a table of messages, each with the result the reader must give; NotHandled leaves the
// message to the general parser.
TEST(StreamMessageReader, TakesTheSteadyStreamAndLeavesEverythingElseToTheParser)
{
    struct SCase
    {
        const char* what;
        CMemDataObject message;
        Reader::EResult expected;
    };
    std::vector<SCase> cases;
    cases.push_back({"stereo block", StreamMessage(2, 256, 44100.0), Reader::Audio});
    cases.push_back({"silent second channel", StreamMessage(2, 64, 48000.0, 1), Reader::Audio});
    // A rate of 0 has to be taken, although 10 in the next case is refused as too low.
    cases.push_back({"rate 0", StreamMessage(1, 64, 0.0), Reader::Audio});
    cases.push_back({"rate out of range", StreamMessage(1, 64, 10.0), Reader::NotHandled});
    cases.push_back({"eight channels", StreamMessage(8, 32, 96000.0, 3), Reader::Audio});
    {
        // One key beside the type and the audio is enough to take a message off the fast path.
        CMemDataObject message = StreamMessage(2, 64, 48000.0);
        message.WriteDouble("dly", 1.0);
        cases.push_back({"header key", std::move(message), Reader::NotHandled});
    }
    {
        CMemDataObject message = StreamMessage(2, 64, 48000.0);
        MIDI::CBufferMIDITarget events(4);
        MIDI::CMIDIEvent note;
        note.time = 3.0;
        note.bytes[0] = 0x90;
        events.ReceiveEvent(note);
        CMemDataObject inner;
        MIDI::CMIDIDataSerializer(&events).Serialize(inner);
        message.WriteObject("midi", Serialization::CMemDataObjectWriter(&inner));
        cases.push_back({"MIDI", std::move(message), Reader::NotHandled});
    }
    {
        CMemDataObject message;
        WriteConnect(message, "me");
        cases.push_back({"Connect", std::move(message), Reader::NotHandled});
    }
    {
        // Built by hand to fix the interleaved layout: one array for all channels, with an
        // increment and an offset for each. Here increment 1 and offset 0 give the samples 0.5 and
        // -0.5.
        CMemDataObject message;
        message.WriteString("msgType", "Stream");
        CMemDataObject inner;
        inner.WriteInt("channelsCount", 1);
        inner.WriteInt64("samplesCount", 2);
        inner.WriteDouble("sampleRate", 48000.0);
        inner.WriteBool("interleaved", true);
        const float samples[2] = {0.5f, -0.5f};
        inner.WriteBinary("samples", samples, sizeof(samples));
        inner.WriteInt("audioChannel0Increment", 1);
        inner.WriteInt("audioChannel0Offset", 0);
        message.WriteObject("audio", Serialization::CMemDataObjectWriter(&inner));
        cases.push_back({"interleaved", std::move(message), Reader::Audio});
    }
    {
        CMemDataObject message;
        message.WriteString("msgType", "Stream");
        CMemDataObject inner;
        inner.WriteInt("channelsCount", 1);
        inner.WriteInt64("samplesCount", 2);
        inner.WriteDouble("sampleRate", 48000.0);
        inner.WriteBool("interleaved", false);
        // With increment 2 the two samples are at indexes 0 and 2. The 9.0 values are filler: a
        // reader that ignored the increment would play 0.5, 9.0.
        const float samples[4] = {0.5f, 9.0f, -0.5f, 9.0f};
        inner.WriteInt("audioChannel0Increment", 2);
        inner.WriteBinary("audioChannel0Samples", samples, sizeof(samples));
        message.WriteObject("audio", Serialization::CMemDataObjectWriter(&inner));
        cases.push_back({"increment 2", std::move(message), Reader::NotHandled});
    }
    for (SCase& item : cases)
    {
        SCOPED_TRACE(item.what);
        const std::vector<char> payload = Image(item.message);
        // A new reader for each case, so no result can be left over from the case before.
        Reader reader;
        EXPECT_EQ(reader.Read(payload.data(), payload.size()), item.expected);
        if (item.expected == Reader::Audio)
        {
            EXPECT_TRUE(SameAudio(reader, payload));
        }
    }
}

TEST(StreamMessageReader, NonFiniteSamplesPlayAsZeroAndAreCounted)
{
    CAudioBlock block(1, 4);
    // The NaN and the infinity make the expected count 2; the finite samples around them must come
    // through unchanged.
    block.data[0] = {0.25f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -0.25f};
    CMemDataObject message;
    message.WriteString("msgType", "Stream");
    ASSERT_TRUE(block.WriteTo(message, 48000.0));
    const std::vector<char> payload = Image(message);
    Reader reader;
    ASSERT_EQ(reader.Read(payload.data(), payload.size()), Reader::Audio);
    EXPECT_EQ(reader.GetNonFiniteCount(), 2u);
    // The four samples are read as neighbours, so this holds only for a stride of 1.
    const float* samples = reader.GetStreams().GetAt(0)->GetSamples();
    EXPECT_EQ(std::vector<float>(samples, samples + 4), (std::vector<float>{0.25f, 0.0f, 0.0f, -0.25f}));
    // Passes only if the general path also turns the non-finite samples into zeros, as a NaN left
    // there would differ in its bits.
    EXPECT_TRUE(SameAudio(reader, payload));
}

TEST(StreamMessageReader, WavpackBlockIsHandedOutInPlace)
{
    CAudioBlock block(2, 64);
    block.Ramp(0);
    DSP::WavpackStreamSingleFrameEncoder encoder(2);
    encoder.SetSampleRate(48000.0, 64);
    encoder.SetLossless(3);
    // Allocated for the largest possible block, then cut to the byte count that Encode returns.
    std::vector<unsigned char> coded(size_t(encoder.GetMaxSize(64)));
    coded.resize(size_t(encoder.Encode(block.streams, coded.data(), int64_t(coded.size()), 64)));
    CMemDataObject message;
    message.WriteString("msgType", "Stream");
    message.WriteBinary("wpsAudio", coded.data(), coded.size());
    const std::vector<char> payload = Image(message);
    Reader reader;
    ASSERT_EQ(reader.Read(payload.data(), payload.size()), Reader::WavPack);
    // Stops the test on a wrong size, so the memcmp below cannot run past a shorter block.
    ASSERT_EQ(reader.GetWavPackSize(), coded.size());
    EXPECT_GE(reader.GetWavPackBlock(), payload.data());
    EXPECT_EQ(std::memcmp(reader.GetWavPackBlock(), coded.data(), coded.size()), 0);
}

// Every cut and many single-byte changes of a good message: whatever the fast reader takes,
// the general path takes too, with the same samples.
TEST(StreamMessageReader, NeverTakesWhatTheParserRefusesOrReadsDifferently)
{
    // One reader takes all the payloads in turn, so state left from an earlier one would show up
    // as a difference.
    Reader reader;
    int taken = 0;
    // Separate channels with a silent one, and a mono block (written interleaved).
    for (const std::vector<char>& good : {Image(StreamMessage(2, 16, 44100.0, 1)), Image(StreamMessage(1, 16, 48000.0))})
    {
        // Runs from the empty payload to the whole message, both included.
        for (size_t cut = 0; cut <= good.size(); ++cut)
        {
            const std::vector<char> payload(good.begin(), good.begin() + ptrdiff_t(cut));
            // Any other result is accepted here, since refusing a damaged message is allowed; only
            // audio that was taken must match.
            if (reader.Read(payload.data(), payload.size()) == Reader::Audio)
            {
                ++taken;
                ASSERT_TRUE(SameAudio(reader, payload)) << "cut at " << cut;
            }
        }
        for (size_t at = 0; at < good.size(); ++at)
            for (const unsigned char value : {0x00, 0x01, 0x7F, 0x80, 0xFF})
            {
                // A new copy each time, so a payload differs from the good message in one byte at
                // most.
                std::vector<char> payload = good;
                payload[at] = char(value);
                if (reader.Read(payload.data(), payload.size()) == Reader::Audio)
                {
                    ++taken;
                    ASSERT_TRUE(SameAudio(reader, payload)) << "byte " << at << " set to " << int(value);
                }
            }
    }
    // Without this the test would also pass for a reader that took nothing, as no comparison would
    // have run.
    EXPECT_GT(taken, 0);
}

} // namespace
} // namespace Velmo::Audio::IO::TCPIO
