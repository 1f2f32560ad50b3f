/*
 * Checks the network mixer's wire format from both ends: bytes built by hand are compared with
 * what the writers send, and hand-made or edited input is given to the readers. A frame is "Vtcp",
 * an 8-byte little-endian payload length and the payload; a message payload is itself an image of
 * "VeMm", an 8-byte entry count and the entries. An in-memory stream stands in for the socket, so
 * a test can look at the bytes, the size of each write and what a reader does when input stops
 * early. The later tests go up a layer, to stream headers, audio blocks, frames built in place and
 * MIDI records, where one bad value must be refused or replaced without a crash.
 */
#include "PluginsFilters/NetMixer/NetworkMessages.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "AudioBlock.h"
#include "MemoryNetworkStream.h"
#include "PluginsFilters/NetMixer/MIDIDataSerializer.h"
#include "PluginsFilters/NetMixer/StreamMessageReader.h"
#include "Velmo/Audio/AudioDataSerialization.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/CoreUtilities/MemMessageLog.h"

namespace Velmo::Audio::IO::TCPIO
{
namespace
{

using Serialization::CMemDataObject;
using Testing::CMemoryNetworkStream;

using Bytes = std::vector<unsigned char>;

// Shifts put the lowest byte first whatever the host's byte order, so the expected bytes don't
// depend on the machine: Le64(12) is 0C followed by seven zeros.
Bytes Le64(uint64_t value)
{
    Bytes out;
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    return out;
}

// Joins the parts in the order given, without padding or separators, so an expected frame reads in
// the code as it lies on the wire.
Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The two magic words and the "Ok" reply go without a NUL, entry names and string values with it;
// `withNul` takes the literal's own terminator as one more byte.
Bytes Text(const char* text, bool withNul) { return Bytes(text, text + std::strlen(text) + (withNul ? 1 : 0)); }

// One flat entry as it must appear in the image: name, NUL, type, 8-byte length, bytes.
Bytes Entry(const char* name, unsigned char type, const Bytes& value)
{
    // Entry("v", 3, {2, 0, 0, 0}) gives 'v', 0, 3, the length 4 in eight bytes and the four value
    // bytes: 15 bytes. The length counts the value only, not the name or type.
    return Concat({Text(name, true), Bytes{type}, Le64(value.size()), value});
}

// An independent reader of a flat image: every entry's type and bytes by name.
std::map<std::string, std::pair<int, Bytes>> FlatEntries(const std::vector<char>& image)
{
    // Keyed by name, so two entries of the same name would count once in the size() checks of the
    // callers.
    std::map<std::string, std::pair<int, Bytes>> entries;
    // EXPECT and not ASSERT here: the fatal macros return without a value, which a function with a
    // result can't do.
    EXPECT_GE(image.size(), 12u);
    EXPECT_EQ(std::string(image.data(), 4), "VeMm");
    // Skips the magic and the 8-byte entry count. The count is not compared here; the byte-exact
    // test above the message level covers it.
    size_t at = 12;
    while (at < image.size())
    {
        // This string constructor stops at the NUL, so the name's size plus one is the distance to
        // the type byte.
        const std::string name(image.data() + at);
        at += name.size() + 1;
        const int type = static_cast<unsigned char>(image[at++]);
        uint64_t length = 0;
        // Each byte goes through unsigned char first; a plain char of 0x80 or more could be
        // negative and would set all the higher bits of the length.
        for (int i = 0; i < 8; ++i)
            length |= uint64_t(static_cast<unsigned char>(image[at + i])) << (8 * i);
        at += 8;
        entries[name] = {type, Bytes(image.begin() + long(at), image.begin() + long(at + length))};
        at += length;
    }
    // The entries must fill the image exactly: a walk that ends anywhere but at its size means a
    // wrong length field or stray bytes at the end.
    EXPECT_EQ(at, image.size());
    return entries;
}

// The payload of the single frame written into `stream`.
std::vector<char> FramePayload(const CMemoryNetworkStream& stream)
{
    // Expects one frame in the stream. Everything after the 12 header bytes is taken as payload,
    // so a second frame would end up in it, and the announced length is not compared here.
    EXPECT_GE(stream.output.size(), 12u);
    EXPECT_EQ(std::string(stream.output.data(), 4), "Vtcp");
    return std::vector<char>(stream.output.begin() + 12, stream.output.end());
}

TEST(NetworkMessages, EmptyObjectAndSingleEntriesAreByteExact)
{
    CMemDataObject message;
    CMemoryNetworkStream stream;
    // Shared by all sends of this test, so bytes left over from an earlier message would show up
    // in the comparison of a later one.
    std::vector<char> scratch;
    ASSERT_TRUE(SendMessage(stream, message, scratch));
    // The length is 12 because it counts the payload alone: four bytes of magic and eight of a
    // zero entry count. The whole frame is 24 bytes.
    const Bytes expectedEmpty = Concat({Text("Vtcp", false), Le64(12), Text("VeMm", false), Le64(0)});
    EXPECT_EQ(Bytes(stream.output.begin(), stream.output.end()), expectedEmpty);

    // One entry per value type, with the type codes 2, 3, 5 and 6 fixed by hand. A string's length
    // includes its NUL (4 for "abc"), and 1.0, whose bits are 0x3FF0000000000000, ends in F0 3F as
    // its low bytes come first.
    struct
    {
        const char* what;
        void (*write)(CMemDataObject&);
        Bytes entry;
    } cases[] = {
        {"Int32 v = 2", [](CMemDataObject& m) { m.WriteInt("v", 2); }, Entry("v", 3, {2, 0, 0, 0})},
        {"String with its NUL", [](CMemDataObject& m) { m.WriteString("client", "abc"); },
         Entry("client", 6, Text("abc", true))},
        {"Bool", [](CMemDataObject& m) { m.WriteBool("synced", true); }, Entry("synced", 2, {1})},
        {"Float64", [](CMemDataObject& m) { m.WriteDouble("dly", 1.0); },
         Entry("dly", 5, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.what);
        CMemDataObject object;
        test.write(object);
        CMemoryNetworkStream out;
        ASSERT_TRUE(SendMessage(out, object, scratch));
        // One entry, so the count is 1. For "v" the image is 12 + 15 = 27 bytes, and 27 is the
        // length the frame header must announce.
        const Bytes image = Concat({Text("VeMm", false), Le64(1), test.entry});
        EXPECT_EQ(Bytes(out.output.begin() + 12, out.output.end()), image);
        EXPECT_EQ(Bytes(out.output.begin() + 4, out.output.begin() + 12), Le64(image.size()));
    }
}

TEST(NetworkMessages, ConnectPingFlushAndReplyCarryTheirKeys)
{
    std::vector<char> scratch;
    // The same object goes through all the writers below. The expected entry counts hold only if a
    // writer starts by clearing what the one before left in it.
    CMemDataObject message;
    CMemoryNetworkStream connect;
    WriteConnect(message, "Anna");
    ASSERT_TRUE(SendMessage(connect, message, scratch));
    auto entries = FlatEntries(FramePayload(connect));
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries["msgType"], std::make_pair(6, Text("Connect", true)));
    EXPECT_EQ(entries["client"], std::make_pair(6, Text("Anna", true)));
    EXPECT_EQ(entries["v"], std::make_pair(3, Bytes{2, 0, 0, 0}));

    CMemoryNetworkStream reply;
    WriteConnectReply(message, "Bob", 2);
    ASSERT_TRUE(SendMessage(reply, message, scratch));
    entries = FlatEntries(FramePayload(reply));
    EXPECT_EQ(entries["server"], std::make_pair(6, Text("Bob", true)));
    EXPECT_EQ(entries["chCount"], std::make_pair(3, Bytes{2, 0, 0, 0}));
    EXPECT_EQ(entries["v"], std::make_pair(3, Bytes{2, 0, 0, 0}));

    // Both messages carry nothing but one entry. The object still holds the connect reply's keys
    // when the first of them is written, so a count of 1 also shows they were removed.
    for (auto write : {&WritePing, &WriteFlush})
    {
        CMemoryNetworkStream out;
        write(message);
        ASSERT_TRUE(SendMessage(out, message, scratch));
        EXPECT_EQ(FlatEntries(FramePayload(out)).size(), 1u);
    }
    CMemoryNetworkStream ok;
    ASSERT_TRUE(SendPingReply(ok));
    // The ping reply is no "VeMm" image: its payload is the two raw letters, without a NUL, which
    // is why it has a send function of its own that takes no message.
    EXPECT_EQ(Bytes(ok.output.begin(), ok.output.end()), Concat({Text("Vtcp", false), Le64(2), Text("Ok", false)}));
}

TEST(NetworkFrames, LongPayloadIsWrittenInPiecesOf4096)
{
    CMemoryNetworkStream stream;
    std::vector<char> payload(10000, 'x');
    // The result counts payload bytes and leaves out the 12 of the header, though the header is
    // the first write recorded. After two pieces of 4096, 10000 - 8192 = 1808 bytes remain for the
    // last.
    EXPECT_EQ(WriteFrame(stream, payload.data(), uint32_t(payload.size())), 10000);
    EXPECT_EQ(stream.writes, (std::vector<int64_t>{12, 4096, 4096, 1808}));
    // An empty payload is no error and returns 0, even with a null pointer; only a failed write
    // gives -1.
    EXPECT_EQ(WriteFrame(stream, nullptr, 0), 0);
    stream.failWrites = true;
    EXPECT_EQ(WriteFrame(stream, payload.data(), 10), -1);
}

// Unlike WriteFrame, SendMessage puts header and payload together and offers them to the stream at
// once, even where the payload is well beyond 4096 bytes.
TEST(NetworkFrames, MessageLeavesInOneWriteUnlessTheStreamTakesLess)
{
    CMemDataObject message;
    const std::vector<char> big(10000, 'x');
    message.WriteBinary("samples", big.data(), big.size());
    std::vector<char> scratch;
    CMemoryNetworkStream whole;
    ASSERT_TRUE(SendMessage(whole, message, scratch));
    ASSERT_EQ(whole.writes.size(), 1u);
    EXPECT_EQ(whole.writes[0], int64_t(12 + message.GetBinarySize()));
    // A stream that moves fewer bytes per write gets the rest in further writes.
    struct CShortWrites : CMemoryNetworkStream
    {
        // Takes at most 3000 bytes of each request and returns what the base class took, so the
        // caller has to go on from there.
        int64_t Write(const void* buffer, int64_t n) override { return CMemoryNetworkStream::Write(buffer, std::min<int64_t>(n, 3000)); }
    } pieces;
    ASSERT_TRUE(SendMessage(pieces, message, scratch));
    EXPECT_EQ(pieces.output, whole.output);
    // The entry is 8 + 1 + 8 + 10000 = 10017 bytes; with the image and frame headers that makes
    // 10041, which leaves as three writes of 3000 and one of 1041.
    EXPECT_EQ(pieces.writes.size(), 4u);
}

TEST(NetworkFrames, ReaderRefusesWhatIsNotAWholeFrame)
{
    // Builds a frame header with any magic and any 64-bit length, including ones the real writer
    // would not produce.
    const auto header = [](const char* magic, uint64_t length) {
        std::vector<char> out(magic, magic + 4);
        for (int i = 0; i < 8; ++i)
            out.push_back(char(length >> (8 * i)));
        return out;
    };
    // `result` is the payload size or one of the Frame codes, `kept` the buffer's size afterwards.
    // A length of 0xFFFFFFFF00000003 reads as 3, as the high half is ignored. A payload cut short
    // is a failure, yet the 40 bytes that came stay in the buffer; a bad header leaves it empty.
    struct
    {
        const char* what;
        std::vector<char> input;
        int64_t result;
        size_t kept;
    } cases[] = {
        {"good frame in small pieces", [&] { auto f = header("Vtcp", 5); f.insert(f.end(), {'h', 'e', 'l', 'l', 'o'}); return f; }(), 5, 5},
        {"only the low 32 bits count", [&] { auto f = header("Vtcp", 0xFFFFFFFF00000003ull); f.insert(f.end(), {'a', 'b', 'c'}); return f; }(), 3, 3},
        {"empty payload", header("Vtcp", 0), FrameEmpty, 0},
        {"wrong magic", [&] { auto f = header("VTCP", 3); f.insert(f.end(), {'a', 'b', 'c'}); return f; }(), FrameBadMagic, 0},
        {"oversized length", header("Vtcp", MaxFrameLength + 1ull), FrameTooLong, 0},
        {"truncated header", std::vector<char>{'V', 't', 'c'}, FrameFailed, 0},
        {"truncated payload", [&] { auto f = header("Vtcp", 100); f.insert(f.end(), 40, 'z'); return f; }(), FrameFailed, 40},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.what);
        CMemoryNetworkStream stream;
        stream.input = test.input;
        // Small reads make the header and the payload arrive in parts, so the reader must gather
        // them and can't count on one read for each.
        stream.readPiece = 2;
        // Starts with seven old bytes, so each case also shows that the reader replaces the
        // buffer's content and doesn't append to it.
        std::vector<char> buffer(7, 'q');
        EXPECT_EQ(ReadFrame(stream, buffer, 1), test.result);
        EXPECT_EQ(buffer.size(), test.kept);
    }
}

TEST(NetworkFrames, AnOversizedLengthAllocatesNothingAhead)
{
    // A header that promises 32 MiB and then stops: the buffer holds only what arrived.
    CMemoryNetworkStream stream;
    stream.input = {'V', 't', 'c', 'p'};
    // Exactly the largest length allowed, so the header itself passes; the read fails only because
    // the stream ends after 10 bytes of payload.
    const auto length = Le64(MaxFrameLength);
    stream.input.insert(stream.input.end(), length.begin(), length.end());
    stream.input.insert(stream.input.end(), 10, 'x');
    std::vector<char> buffer;
    EXPECT_EQ(ReadFrame(stream, buffer, 1), FrameFailed);
    // Looks at the capacity because the size would not show memory reserved ahead. The buffer has
    // to grow with the bytes that arrive, not with the length announced, so a peer can't claim 32
    // MiB with a 12-byte header.
    EXPECT_LT(buffer.capacity(), size_t(1) << 16);
}

// The comparison covers case and length: a trailing NUL, which strings inside messages do carry,
// makes the reply wrong here.
TEST(NetworkMessages, PingReplyMustBeExactlyOk)
{
    EXPECT_TRUE(IsPingReply({'O', 'k'}));
    EXPECT_FALSE(IsPingReply({'O', 'K'}));
    EXPECT_FALSE(IsPingReply({'O', 'k', 0}));
    EXPECT_FALSE(IsPingReply({}));
}

TEST(NetworkMessages, ParseRefusesGarbageAndReadsTypesStrictly)
{
    CMemDataObject message;
    // Twelve bytes that would be a valid empty image but for the fourth letter, so the magic alone
    // is what refuses it.
    EXPECT_FALSE(ParseMessage({'V', 'e', 'M', 'x', 0, 0, 0, 0, 0, 0, 0, 0}, message));
    EXPECT_FALSE(ParseMessage({}, message));

    CMemDataObject written;
    written.WriteString("msgType", "Connect");
    written.WriteDouble("v", 2.0); // wrong type: reads as version 0
    // SaveBinary writes into memory of the caller, so the buffer gets its full size from
    // GetBinarySize first.
    std::vector<char> image(written.GetBinarySize());
    uint64_t size = 0;
    ASSERT_TRUE(written.SaveBinary(image.data(), &size));
    ASSERT_TRUE(ParseMessage(image, message));
    EXPECT_TRUE(IsMessageType(message, "Connect"));
    EXPECT_FALSE(IsMessageType(message, "Ping"));
    EXPECT_EQ(ReadVersion(message), 0);
    // Writing a key again replaces its value, whatever type it had. The version is then held to
    // 0..1000: -5 reads as 0 and 1 << 30 as 1000, so later code can compare versions without
    // minding extremes.
    message.WriteInt("v", -5);
    EXPECT_EQ(ReadVersion(message), 0);
    message.WriteInt("v", 1 << 30);
    EXPECT_EQ(ReadVersion(message), 1000);
}

TEST(NetworkMessages, StreamHeaderKeepsOnlySaneValues)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    CMemDataObject message;
    message.WriteDouble("dly", 12.5);
    message.WriteDouble("cdly", -1.0);  // a queue delay is never negative
    message.WriteDouble("xdly", nan);
    message.WriteDouble("clko", -3.0);
    message.WriteBool("synced", true);
    message.WriteString("client", "Zo\xC3\xAB");
    // Each value is judged alone: the bad "cdly" and "xdly" are left empty and counted in
    // `refused`, while the others are kept. "clko" may be negative, unlike the queue delay.
    SStreamHeader header = ReadStreamHeader(message);
    EXPECT_EQ(header.dly, 12.5);
    EXPECT_FALSE(header.cdly);
    EXPECT_FALSE(header.xdly);
    EXPECT_EQ(header.clko, -3.0);
    EXPECT_EQ(header.synced, true);
    EXPECT_EQ(header.client, std::string("Zo\xC3\xAB"));
    EXPECT_EQ(header.refused, 2);
    EXPECT_FALSE(header.sendName);

    CMemDataObject hostile;
    hostile.WriteDouble("dly", inf);
    hostile.WriteDouble("clko", 1e300);
    // C3 opens a two-byte UTF-8 sequence and needs a byte from 80 to BF after it; 28 is a plain
    // "(", so the name is not valid text.
    hostile.WriteString("client", "bad \xC3\x28 utf8");
    hostile.WriteInt("synced", 1);
    hostile.WriteBool("sendName", true);
    header = ReadStreamHeader(hostile);
    EXPECT_FALSE(header.dly || header.clko || header.client || header.synced);
    // The four are the infinite "dly", the "clko" of 1e300, the broken name and "synced" sent as
    // an integer. Keys that are absent don't count as refused.
    EXPECT_EQ(header.refused, 4);
    EXPECT_TRUE(header.sendName);

    CMemDataObject longName;
    // The two lengths sit on either side of the limit: 255 bytes are accepted, 256 are not. A name
    // too long is left out whole, not cut.
    longName.WriteString("client", std::string(256, 'a').c_str());
    EXPECT_FALSE(ReadStreamHeader(longName).client);
    longName.WriteString("client", std::string(255, 'a').c_str());
    EXPECT_TRUE(ReadStreamHeader(longName).client);
}

// A peer that keeps announcing a channel count out of range is refused each time, but the log
// gets a few lines and a count, not one line a message.
TEST(NetworkMessages, ARepeatedRefusalIsLoggedAsACount)
{
    CoreUtilities::CMemMessageLog log;
    CoreUtilities::SetDiagnosticLog(&log);
    CMemDataObject reply;
    reply.WriteInt("chCount", 65);
    for (int i = 0; i < 935; ++i)
        EXPECT_FALSE(ReadServerReply(reply).channels);
    // Detached before the entries are read, as the number of repeats is final only after the last
    // message, and before `log`, a local, goes out of scope.
    CoreUtilities::SetDiagnosticLog(nullptr);
    // Three refusals appear as lines of their own and the fourth line stands for the rest: 3 + 932
    // = 935 messages.
    ASSERT_EQ(log.GetEntries().size(), 4u);
    EXPECT_STREQ(log.GetEntries()[3].text.GetCString(),
                 "The line \"network message refused: channel count out of range\" came 932 more times");
}

TEST(NetworkMessages, ServerReplyValuesAreRangeChecked)
{
    CMemDataObject reply;
    reply.WriteString("server", "Studio");
    reply.WriteInt("chCount", 65);
    reply.WriteDouble("serverLatency", 7.5);
    SServerReply read = ReadServerReply(reply);
    EXPECT_EQ(read.name, std::string("Studio"));
    // The count of 65 is dropped but the name and latency beside it survive. `channels` and
    // `version` are empty both for a refused value and for a key that was not sent, where
    // ReadVersion would give 0.
    EXPECT_FALSE(read.channels);
    EXPECT_FALSE(read.version);
    EXPECT_EQ(read.latencyMs, 7.5);
    reply.WriteInt("chCount", 1);
    reply.WriteInt("v", 2);
    read = ReadServerReply(reply);
    EXPECT_EQ(read.channels, 1);
    EXPECT_EQ(read.version, 2);
}

// A two-channel, non-interleaved block as the sender writes it.
// Sample 3 of the left channel is NaN when `poison` is set.
CMemDataObject AudioMessage(int samples, double rate, bool poison)
{
    Testing::CAudioBlock block(2, samples);
    block.Ramp(0);
    // Comes after the ramp, which would otherwise write over the NaN.
    if (poison)
        block.data[0][3] = std::numeric_limits<float>::quiet_NaN();
    CMemDataObject message;
    EXPECT_TRUE(block.WriteTo(message, rate));
    return message;
}

TEST(NetworkMessages, AudioObjectRoundTripsAndNonFiniteSamplesPlayAsZero)
{
    CMemDataObject message = AudioMessage(64, 44100.0, true);
    auto audio = ReadStreamAudio(message);
    ASSERT_TRUE(audio);
    EXPECT_EQ(audio->samplesCount, 64u);
    EXPECT_EQ(audio->sampleRate, 44100.0);
    // Fatal, because the lines below index both channels.
    ASSERT_EQ(audio->channels.GetSize(), 2);
    const float* left = audio->channels[0].GetSamples();
    const float* right = audio->channels[1].GetSamples();
    // The ramp holds i on the left and 1000 + i on the right. Only sample 3 turns into zero; its
    // neighbours 2 and 4 keep their values, so one NaN doesn't silence the block.
    EXPECT_EQ(left[2], 2.0f);
    EXPECT_EQ(left[3], 0.0f);
    EXPECT_EQ(left[4], 4.0f);
    EXPECT_EQ(right[5], 1005.0f);
    EXPECT_FALSE(ReadStreamAudio(CMemDataObject()));
}

// Hostile audio objects: each edits one value of a good block and must be refused.
TEST(NetworkMessages, AudioObjectWithBadNumbersIsRefused)
{
    // The limits are tested one step beyond, and the sizes against a block of 64 samples, 256
    // bytes a channel: 4 bytes are too few, and an increment of 2 would reach past the 64 samples
    // that are there.
    struct
    {
        const char* what;
        void (*edit)(CMemDataObject& inner);
    } cases[] = {
        {"no channels", [](CMemDataObject& m) { m.WriteInt("channelsCount", 0); }},
        {"too many channels", [](CMemDataObject& m) { m.WriteInt("channelsCount", MaxNetworkChannels + 1); }},
        {"no samples", [](CMemDataObject& m) { m.WriteInt64("samplesCount", 0); }},
        {"too many samples", [](CMemDataObject& m) { m.WriteInt64("samplesCount", MaxNetworkSamples + 1); }},
        {"negative samples", [](CMemDataObject& m) { m.WriteInt64("samplesCount", -64); }},
        {"NaN rate", [](CMemDataObject& m) { m.WriteDouble("sampleRate", std::nan("")); }},
        {"huge rate", [](CMemDataObject& m) { m.WriteDouble("sampleRate", 1e12); }},
        {"negative rate", [](CMemDataObject& m) { m.WriteDouble("sampleRate", -48000.0); }},
        {"samples shorter than count", [](CMemDataObject& m) { m.WriteBinary("audioChannel1Samples", "abcd", 4); }},
        {"samples longer than count", [](CMemDataObject& m) {
             // 65 floats are 260 bytes where 256 are announced: the size must match exactly, so
             // surplus samples are refused as well as missing ones.
             std::vector<float> more(65, 0.0f);
             m.WriteBinary("audioChannel0Samples", more.data(), more.size() * 4);
         }},
        {"increment without samples to match", [](CMemDataObject& m) { m.WriteInt("audioChannel0Increment", 2); }},
        {"zero increment", [](CMemDataObject& m) { m.WriteInt("audioChannel0Increment", 0); }},
        {"interleaved without samples", [](CMemDataObject& m) { m.WriteBool("interleaved", true); }},
    };
    for (const auto& test : cases)
    {
        SCOPED_TRACE(test.what);
        CMemDataObject message = AudioMessage(64, 48000.0, false);
        // Take the inner object out, edit it, put it back.
        struct CGrab : Serialization::IDeSerialize
        {
            // ReadObject hands the nested object over as a stream for the length of this call. The
            // copy made here outlives it and can be edited freely.
            bool DeSerialize(const Serialization::IReadDataStream& stream) override
            {
                const auto* object = dynamic_cast<const CMemDataObject*>(&stream);
                if (object)
                    copy = std::make_unique<CMemDataObject>(*object);
                return object != nullptr;
            }
            std::unique_ptr<CMemDataObject> copy;
        } grab;
        // Fatal, since the next line dereferences the copy.
        ASSERT_TRUE(message.ReadObject("audio", grab));
        test.edit(*grab.copy);
        // Replaces the object under the same key. Everything but the one edited value is still as
        // the block was written, so that edit is what the reader refuses.
        message.WriteObject("audio", Serialization::CMemDataObjectWriter(grab.copy.get()));
        EXPECT_FALSE(ReadStreamAudio(message));
    }
}

// The in-place frame of a "Stream" reads back as the data object the same writes make: the
// same header values, the same audio (silent channels without samples), the same image size;
// the server's fast reader takes it too; a frame beyond the capacity fails.
TEST(NetworkMessages, InPlaceStreamFrameReadsAsTheDataObject)
{
    // The cases cover one, two, three and twelve channels, a silent channel among sounding ones,
    // and frames with and without the timing values.
    struct SCase
    {
        int channels;
        int samples;
        bool silentSecond;
        bool header;
    } cases[] = {{1, 64, false, false}, {2, 256, true, true}, {3, 50, false, true}, {12, 16, false, true}};
    for (const SCase& c : cases)
    {
        SCOPED_TRACE(c.channels);
        std::vector<std::vector<float>> samples(size_t(c.channels), std::vector<float>(size_t(c.samples)));
        const float* data[12] = {};
        CAudioData audio;
        audio.sampleRate = 44100.0;
        audio.SetLayout(uint64_t(c.samples), c.channels);
        for (int ch = 0; ch < c.channels; ++ch)
        {
            // Adds 1 per channel and 0.001 per sample, so channel 2 has about 2.005 at sample 5.
            // With at most 256 samples no two channels share a value, and swapped channels would
            // show.
            for (int i = 0; i < c.samples; ++i)
                samples[size_t(ch)][size_t(i)] = float(ch * 1000 + i) * 0.001f;
            const bool silent = c.silentSecond && ch == 1;
            // A null pointer is how the in-place writer is told of a silent channel; the data
            // object path uses the `silent` flag as well.
            data[ch] = silent ? nullptr : samples[size_t(ch)].data();
            audio.channels[ch].data = silent ? nullptr : samples[size_t(ch)].data();
            audio.channels[ch].stride = 1;
            audio.channels[ch].length = c.samples;
            audio.channels[ch].silent = silent;
        }
        CMemDataObject expected;
        expected.WriteString("msgType", "Stream");
        CFrameImageWriter writer;
        // The order is Reserve, Begin, the entries, then End. 64 KiB is ample here: the largest
        // case has 2 * 256 * 4 = 2048 bytes of samples.
        writer.Reserve(64 * 1024);
        writer.Begin();
        writer.WriteString("msgType", "Stream");
        if (c.header)
        {
            expected.WriteDouble("xdly", 2.5);
            expected.WriteBool("synced", true);
            expected.WriteDouble("clko", -1.25);
            writer.WriteDouble("xdly", 2.5);
            writer.WriteBool("synced", true);
            writer.WriteDouble("clko", -1.25);
        }
        CMemDataObject inner;
        std::vector<float> scratch;
        ASSERT_TRUE(WriteClientAudio(inner, audio, scratch));
        expected.WriteObject("audio", Serialization::CMemDataObjectWriter(&inner));
        size_t offsets[12] = {};
        ASSERT_TRUE(WriteClientAudio(writer, data, c.channels, c.samples, 44100.0, offsets));
        ASSERT_TRUE(writer.End());
        // The vectors own these samples. Clearing the pointers once the last use of `audio` is
        // over leaves it holding none of their memory when it is destroyed.
        for (int ch = 0; ch < c.channels; ++ch)
            audio.channels[ch].data = nullptr; // borrowed

        const char* frame = writer.GetFrame();
        // GetFrame includes the frame header, while ParseMessage wants the image alone.
        std::vector<char> payload(frame + FrameHeaderSize, frame + writer.GetFrameSize());
        EXPECT_EQ(payload.size(), expected.GetBinarySize());
        CMemDataObject message;
        ASSERT_TRUE(ParseMessage(payload, message));
        EXPECT_TRUE(IsMessageType(message, "Stream"));
        const SStreamHeader header = ReadStreamHeader(message);
        EXPECT_EQ(header.refused, 0);
        EXPECT_EQ(header.xdly.has_value(), c.header);
        EXPECT_EQ(header.clko.value_or(0.0), c.header ? -1.25 : 0.0);
        EXPECT_EQ(header.synced.value_or(false), c.header);
        auto read = ReadStreamAudio(message);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->channels.GetSize(), c.channels);
        ASSERT_EQ(int(read->samplesCount), c.samples);
        EXPECT_EQ(read->sampleRate, 44100.0);
        for (int ch = 0; ch < c.channels; ++ch)
        {
            // A silent channel arrives as silent and not as a run of zeros, and the sample loop
            // skips it because there is nothing to compare with.
            EXPECT_EQ(read->channels[ch].IsSilent(), data[ch] == nullptr) << ch;
            for (int i = 0; data[ch] && i < c.samples; ++i)
                ASSERT_EQ(read->channels[ch].data[i], data[ch][i]) << ch << " " << i;
        }
        // The frame header announces exactly the payload.
        CMemoryNetworkStream stream;
        stream.input.assign(frame, frame + writer.GetFrameSize());
        std::vector<char> again;
        EXPECT_EQ(ReadFrame(stream, again, 0), int64_t(payload.size()));
        EXPECT_EQ(again, payload);
        if (!c.header)
        {
            CStreamMessageReader fast;
            EXPECT_EQ(fast.Read(payload.data(), payload.size()), CStreamMessageReader::Audio);
        }

        // New samples written over the frame at the offsets reported make the frame a fresh
        // write of them makes, byte for byte; a rewrite beyond the frame is refused.
        std::vector<std::vector<float>> later = samples;
        const float* laterData[12] = {};
        for (int ch = 0; ch < c.channels; ++ch)
        {
            // The originals are zero or more and the new values -0.5 or less, so every sample
            // changes and one that Rewrite missed would show in the memcmp.
            for (float& value : later[size_t(ch)])
                value = -value - 0.5f;
            laterData[ch] = data[ch] ? later[size_t(ch)].data() : nullptr;
            // A silent channel has no samples in the frame, so there is no place to write over.
            if (data[ch])
            {
                ASSERT_TRUE(writer.Rewrite(offsets[ch], laterData[ch], size_t(c.samples) * sizeof(float)));
            }
        }
        CFrameImageWriter fresh;
        fresh.Reserve(64 * 1024);
        fresh.Begin();
        fresh.WriteString("msgType", "Stream");
        if (c.header)
        {
            fresh.WriteDouble("xdly", 2.5);
            fresh.WriteBool("synced", true);
            fresh.WriteDouble("clko", -1.25);
        }
        ASSERT_TRUE(WriteClientAudio(fresh, laterData, c.channels, c.samples, 44100.0));
        ASSERT_TRUE(fresh.End());
        // Fatal, so that memcmp doesn't read past the shorter frame.
        ASSERT_EQ(fresh.GetFrameSize(), writer.GetFrameSize());
        EXPECT_EQ(std::memcmp(fresh.GetFrame(), writer.GetFrame(), writer.GetFrameSize()), 0);
        // Starts two bytes before the end with four to write, so it would go two bytes too far.
        EXPECT_FALSE(writer.Rewrite(writer.GetFrameSize() - 2, laterData[0], 4));

        CFrameImageWriter small;
        // The capacity is in bytes: 64 samples need 256, and only 64 are reserved.
        small.Reserve(size_t(c.samples)); // less than one channel's samples
        small.Begin();
        small.WriteString("msgType", "Stream");
        EXPECT_FALSE(WriteClientAudio(small, data, c.channels, c.samples, 44100.0));
        // The failure stays with the writer: End refuses too, so a caller that looks only at its
        // result still won't send half a frame.
        EXPECT_FALSE(small.End());
    }
}

TEST(MIDIDataSerializer, RecordsRoundTripAndHostileCountsAreBounded)
{
    MIDI::CBufferMIDITarget source(8);
    MIDI::CMIDIEvent note;
    // Four bytes are stored but the size is left alone; a note-on has three, and the reader must
    // report 3. The sysex piece sets its size to 4 explicitly.
    const unsigned char noteBytes[4] = {0x90, 0x3C, 0x64, 0x00};
    std::memcpy(note.bytes, noteBytes, 4);
    note.time = 10.5;
    source.ReceiveEvent(note);
    MIDI::CMIDIEvent sysex;
    const unsigned char sysexBytes[4] = {0xF0, 0x7E, 0x7F, 0x06};
    std::memcpy(sysex.bytes, sysexBytes, 4);
    sysex.size = 4;
    sysex.time = 0.0;
    source.ReceiveEvent(sysex);

    CMemDataObject written;
    ASSERT_TRUE(MIDI::CMIDIDataSerializer(&source).Serialize(written));
    MIDI::CBufferMIDITarget target(8);
    MIDI::CMIDIDataSerializer reader(&target);
    ASSERT_TRUE(reader.DeSerialize(written));
    ASSERT_EQ(target.GetEvents().GetCount(), 2);
    EXPECT_EQ(target.GetEvents().GetAt(0)->GetSize(), 3);
    EXPECT_EQ(target.GetEvents().GetAt(0)->GetTime(), 10.5);
    EXPECT_EQ(target.GetEvents().GetAt(1)->GetSize(), 4);
    EXPECT_EQ(std::memcmp(target.GetEvents().GetAt(1)->GetBytes(), sysexBytes, 4), 0);

    // "count" 5 with 36 bytes of records: 3 events. A NaN or negative time drops its record;
    // more records than the buffer holds are dropped and counted.
    std::vector<unsigned char> records(36, 0);
    for (int i = 0; i < 3; ++i)
    {
        // A record is 12 bytes: four of the event, then an 8-byte time. The time starts at offset
        // 4 and need not be aligned for a double, hence the memcpy.
        records[size_t(i) * 12] = 0x80;
        const double time = i == 1 ? std::nan("") : double(i);
        std::memcpy(&records[size_t(i) * 12 + 4], &time, 8);
    }
    CMemDataObject hostile;
    hostile.WriteInt("count", 5);
    hostile.WriteBinary("events", records.data(), records.size());
    ASSERT_TRUE(reader.DeSerialize(hostile));
    // Two again and not four: the events of the earlier read were replaced. Of the five announced,
    // two have no bytes behind them and one has a NaN time, which makes the three dropped.
    EXPECT_EQ(target.GetEvents().GetCount(), 2);
    EXPECT_EQ(reader.GetDroppedCount(), 3);

    MIDI::CBufferMIDITarget tiny(1);
    MIDI::CMIDIDataSerializer tinyReader(&tiny);
    hostile.WriteInt("count", 3);
    // Byte 16 is 12 + 4, the start of the second record's time. With all three records valid, only
    // the room for one event can drop any, so one is kept and two are counted.
    records[16] = 0; // make the second time finite again: 0 in the low byte of its NaN bits
    std::memset(&records[16], 0, 8);
    hostile.WriteBinary("events", records.data(), records.size());
    ASSERT_TRUE(tinyReader.DeSerialize(hostile));
    EXPECT_EQ(tiny.GetEvents().GetCount(), 1);
    EXPECT_EQ(tinyReader.GetDroppedCount(), 2);
    // Without its keys the object is a failure, not an empty list of events.
    EXPECT_FALSE(reader.DeSerialize(CMemDataObject()));
}

} // namespace
} // namespace Velmo::Audio::IO::TCPIO
