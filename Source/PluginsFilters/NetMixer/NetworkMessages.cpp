/*
 * Builds the messages of the audio connection and turns received ones back into checked values.
 * Outgoing data is either collected in a CMemDataObject and framed by SendMessage, or written
 * field by field into the fixed buffer of CFrameImageWriter between Begin and End. Incoming
 * payloads are loaded by ParseMessage, after which the readers hand a value to the caller once it
 * has passed its checks. Audio is read in two stages: its declared shape is compared with the byte
 * sizes present, then the block is deserialized. Both WriteClientAudio versions write the keys
 * that this shape check reads, so they must change together.
 */
#include "PluginsFilters/NetMixer/NetworkMessages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <utf8.h>

#include "Velmo/Audio/AudioDataSerialization.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/Serialization/DeSerialize.h"

namespace Velmo::Audio::IO::TCPIO
{

namespace
{

using Serialization::CMemDataObject;
using Serialization::IReadDataStream;

void Refuse(const char* what)
{
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning, "network message refused: %s", what);
}

// Copies a string value into `text`, which stays untouched when the read fails. A successful read
// that yields a null pointer gives an empty string.
bool ReadText(const IReadDataStream& stream, const char* key, std::string& text)
{
    char* value = nullptr;
    if (!stream.ReadString(key, &value))
        return false;
    // ReadString hands over an array that the caller must free. Taking ownership before the copy
    // frees it even if the assignment throws.
    std::unique_ptr<char[]> owned(value);
    text = value ? value : "";
    return true;
}

class CAudioObjectReader : public virtual Serialization::IDeSerialize
{
public:
    bool DeSerialize(const IReadDataStream& stream) override
    {
        // The shape has to be accepted before the block serializer sees the object, so that its
        // counts and buffer sizes already agree.
        if (!Check(stream))
            return false;
        CAudioDataSerializer block;
        const bool read = block.DeSerialize(stream);
        // The block is taken over whether or not the read succeeded, so the returned flag tells
        // success and a non-null `audio` does not.
        audio = block.Release();
        return read;
    }

    std::unique_ptr<CAudioData> audio;

private:
    // Asks CopyBinary with a null destination, which gives the stored size without copying
    // samples. For 2 interleaved channels of 480 samples, `floats` is 960 and the size must be
    // 3840 bytes.
    static bool ExactBytes(const IReadDataStream& stream, const char* key, uint64_t floats)
    {
        uint64_t size = 0;
        return stream.CopyBinary(key, nullptr, &size) && size == floats * sizeof(float);
    }

    // Goes through the keys in dependency order: the counts are bounded first, because the later
    // size products are built from them. The largest product is 64 x 262144 floats, far below the
    // 64-bit limit.
    static bool Check(const IReadDataStream& stream)
    {
        int32_t channels = 0;
        int64_t samples = 0;
        double rate = 0.0;
        bool interleaved = false;
        if (!stream.ReadInt("channelsCount", &channels) || channels < 1 || channels > MaxNetworkChannels)
            return Fail("channel count");
        if (!stream.ReadInt64("samplesCount", &samples) || samples < 1 || samples > MaxNetworkSamples)
            return Fail("samples count");
        // The finite test is needed on its own: NaN compares false with both limits and would
        // otherwise pass. Exactly 0 is let through as the unknown rate.
        if (!stream.ReadDouble("sampleRate", &rate) || !std::isfinite(rate) ||
            (rate != 0.0 && (rate < MinNetworkSampleRate || rate > MaxNetworkSampleRate)))
            return Fail("sample rate");
        if (!stream.ReadBool("interleaved", &interleaved))
            return Fail("layout");
        if (interleaved)
        {
            bool silent = false;
            // A silent interleaved block is accepted without looking at its samples. A missing
            // flag counts as not silent, and the bytes must then match.
            if (stream.ReadBool("silent", &silent) && silent)
                return true;
            return ExactBytes(stream, "samples", uint64_t(channels) * uint64_t(samples)) || Fail("interleaved samples");
        }
        for (int i = 0; i < channels; ++i)
        {
            char key[48];
            bool silent = false;
            std::snprintf(key, sizeof(key), "audioChannel%dSilent", i);
            // The result is ignored on purpose: if the flag is missing, `silent` stays false and
            // the channel has to bring an increment and samples.
            stream.ReadBool(key, &silent);
            if (silent)
                continue;
            int32_t increment = 0;
            std::snprintf(key, sizeof(key), "audioChannel%dIncrement", i);
            if (!stream.ReadInt(key, &increment) || increment < 1 || increment > MaxNetworkChannels)
                return Fail("channel increment");
            std::snprintf(key, sizeof(key), "audioChannel%dSamples", i);
            // The buffer must span increment x samples floats, gaps included. With increment 2 and
            // 480 samples that is 960 floats, or 3840 bytes.
            if (!ExactBytes(stream, key, uint64_t(increment) * uint64_t(samples)))
                return Fail("channel samples do not match increment x count");
        }
        return true;
    }

    // Returns false so that a check can log and refuse in one expression, also as the right side
    // of `||`.
    static bool Fail(const char* what)
    {
        Refuse(what);
        return false;
    }
};

} // namespace

// Takes the size first, since the header in front depends on it. `scratch` is meant to be kept by
// the caller: resizing a vector to a smaller size keeps its capacity for later messages.
bool SendMessage(INetworkStream& stream, const CMemDataObject& message, std::vector<char>& scratch)
{
    const uint64_t size = message.GetBinarySize();
    // Checked before the size is narrowed to the 32 bits of the frame header.
    if (size > MaxFrameLength)
        return false;
    // The header goes in front of the payload: the frame leaves in one send.
    scratch.resize(FrameHeaderSize + size_t(size));
    PutFrameHeader(scratch.data(), uint32_t(size));
    uint64_t written = 0;
    // The header already announces `size` bytes, so a different written length would put the
    // receiver out of step with the frame boundaries. Such a message is not sent.
    if (!message.SaveBinary(scratch.data() + FrameHeaderSize, &written) || written != size)
        return false;
    return WriteFrameImage(stream, scratch.data(), scratch.size());
}

// The length is given as 2, so the terminating zero of the literal stays out of the payload, as
// IsPingReply requires.
bool SendPingReply(INetworkStream& stream) { return WriteFrame(stream, "Ok", 2) == 2; }

bool IsPingReply(const std::vector<char>& payload)
{
    return payload.size() == 2 && payload[0] == 'O' && payload[1] == 'k';
}

// An empty payload is refused without trying to load it. On either failure the caller is left with
// a cleared message, not with values of an earlier one.
bool ParseMessage(const std::vector<char>& payload, CMemDataObject& message)
{
    message.Clear();
    uint64_t size = payload.size();
    if (size == 0)
        return false;
    if (!message.LoadBinary(payload.data(), &size))
    {
        message.Clear();
        return false;
    }
    return true;
}

void WriteConnect(CMemDataObject& message, const char* nickname)
{
    message.Clear();
    message.WriteString("msgType", "Connect");
    message.WriteString("client", nickname);
    message.WriteInt("v", ProtocolVersion);
}

void WritePing(CMemDataObject& message)
{
    message.Clear();
    message.WriteString("msgType", "Ping");
}

void WriteFlush(CMemDataObject& message)
{
    message.Clear();
    message.WriteString("msgType", "Flush");
}

void WriteConnectReply(CMemDataObject& message, const char* serverName, int channels)
{
    message.Clear();
    message.WriteString("server", serverName);
    message.WriteInt("v", ProtocolVersion);
    message.WriteInt("chCount", channels);
}

bool IsMessageType(const CMemDataObject& message, const char* type)
{
    std::string text;
    return ReadText(message, "msgType", text) && text == type;
}

bool ReadPeerName(const IReadDataStream& stream, const char* key, std::string& name)
{
    std::string text;
    if (!ReadText(stream, key, text))
        return false;
    // The limit counts bytes, not characters: 128 two-byte characters make 256 bytes and are
    // refused. `name` is assigned after both tests, so a refused name leaves the old one in place.
    if (text.size() > MaxPeerNameBytes || !utf8::is_valid(text.begin(), text.end()))
    {
        Refuse("peer name is not valid UTF-8 of at most 255 bytes");
        return false;
    }
    name = std::move(text);
    return true;
}

bool ReadDelayMs(const IReadDataStream& stream, const char* key, double* ms)
{
    double value = 0.0;
    if (!stream.ReadDouble(key, &value))
        return false;
    // NaN would slip through the magnitude comparison, hence the separate finite test. Negative
    // values pass here; a caller that needs a non-negative delay tests the sign itself.
    if (!std::isfinite(value) || std::fabs(value) > MaxNetworkDelayMs)
    {
        Refuse("delay out of range");
        return false;
    }
    *ms = value;
    return true;
}

bool ReadChannelCount(const IReadDataStream& stream, const char* key, int* channels)
{
    int32_t value = 0;
    if (!stream.ReadInt(key, &value))
        return false;
    // Zero is accepted here, unlike in the shape check of an audio block, which needs at least one
    // channel.
    if (value < 0 || value > MaxNetworkChannels)
    {
        Refuse("channel count out of range");
        return false;
    }
    *channels = value;
    return true;
}

int ReadVersion(const IReadDataStream& stream)
{
    int32_t value = 0;
    if (!stream.ReadInt("v", &value) || value < 0)
        return 0;
    // Caps large values instead of refusing them: 5000 is read as 1000.
    return value > 1000 ? 1000 : value;
}

// Fills the fields one by one, so a refused value leaves its own field empty and does not spoil
// the others.
SServerReply ReadServerReply(const CMemDataObject& message)
{
    SServerReply reply;
    std::string name;
    if (ReadPeerName(message, "server", name))
        reply.name = name;
    // ReadVersion returns 0 for a missing key too. Testing for presence first keeps an absent
    // version (empty) apart from an unusable one (0).
    if (message.HasValue("v"))
        reply.version = ReadVersion(message);
    int channels = 0;
    if (ReadChannelCount(message, "chCount", &channels))
        reply.channels = channels;
    double latency = 0.0;
    if (ReadDelayMs(message, "serverLatency", &latency))
        reply.latencyMs = latency;
    return reply;
}

// Tells missing from refused values: a key that fails its reader but exists in the message raises
// `refused`, while an absent key just leaves its field empty.
SStreamHeader ReadStreamHeader(const CMemDataObject& message)
{
    SStreamHeader header;
    bool flag = false;
    header.sendName = message.ReadBool("sendName", &flag) && flag;
    std::string name;
    if (ReadPeerName(message, "client", name))
        header.client = name;
    else if (message.HasValue("client"))
        ++header.refused;
    // The last column marks delays that may not be negative. A value of -5 is refused for "dly"
    // and "cdly" but kept for "xdly" and "clko".
    const struct
    {
        const char* key;
        std::optional<double>* value;
        bool nonNegative;
    } delays[] = {{"dly", &header.dly, true}, {"cdly", &header.cdly, true}, {"xdly", &header.xdly, false},
                  {"clko", &header.clko, false}};
    for (const auto& delay : delays)
    {
        double ms = 0.0;
        if (ReadDelayMs(message, delay.key, &ms) && (!delay.nonNegative || ms >= 0.0))
            *delay.value = ms;
        else if (message.HasValue(delay.key))
            ++header.refused;
    }
    if (message.ReadBool("synced", &flag))
        header.synced = flag;
    else if (message.HasValue("synced"))
        ++header.refused;
    return header;
}

bool WriteClientAudio(Serialization::IWriteDataStream& stream, DSP::IAudioData& audio, std::vector<float>& scratch)
{
    auto& streams = audio.GetStreams();
    const int count = streams.GetCount();
    const int64_t samples = audio.GetSamplesCount();
    // The writes below put `&& ok` last, so the remaining keys are still attempted after a failure
    // while the result stays false.
    bool ok = stream.WriteInt("channelsCount", count);
    ok = stream.WriteInt64("samplesCount", samples) && ok;
    ok = stream.WriteDouble("sampleRate", audio.GetSampleRate()) && ok;
    ok = stream.WriteBool("interleaved", false) && ok;
    char key[48];
    for (int c = 0; c < count; ++c)
    {
        DSP::IAudioStream* channel = streams.GetAt(c);
        const float* data = channel ? channel->GetSamples() : nullptr;
        // `data` is tested first because `channel` may be null; the order keeps IsSilent from
        // being called on a null pointer.
        const bool silent = !data || channel->IsSilent() || samples <= 0;
        std::snprintf(key, sizeof(key), "audioChannel%dSilent", c);
        ok = stream.WriteBool(key, silent) && ok;
        std::snprintf(key, sizeof(key), "audioChannel%dIncrement", c);
        ok = stream.WriteInt(key, 1) && ok;
        if (silent)
            continue;
        const int stride = channel->GetStride();
        const int64_t length = std::min<int64_t>(samples, channel->GetLength());
        // A channel that is contiguous and long enough is written from its own memory. Otherwise
        // it is packed: with stride 2, data[0], data[2], data[4] become neighbours, and positions
        // past `length` become 0 so that the declared count holds.
        if (stride != 1 || length < samples)
        {
            if (scratch.size() < size_t(samples))
                scratch.resize(size_t(samples));
            for (int64_t i = 0; i < samples; ++i)
                scratch[size_t(i)] = i < length ? data[i * stride] : 0.0f;
            // Later channels may reuse `scratch`, so the stream has to be done with these bytes
            // when WriteBinary returns.
            data = scratch.data();
        }
        std::snprintf(key, sizeof(key), "audioChannel%dSamples", c);
        ok = stream.WriteBinary(key, data, uint64_t(samples) * sizeof(float)) && ok;
    }
    return ok;
}

namespace
{
// The value types of the data-object image.
enum EImageType : char
{
    // These numbers are stored in the frame as the tag byte behind a key, so changing one changes
    // the format.
    ImageObject = 1,
    ImageBool = 2,
    ImageInt32 = 3,
    ImageFloat64 = 5,
    ImageString = 6,
    ImageBytes = 7,
    ImageInt64 = 8,
};
constexpr char ImageMagic[4] = {'V', 'e', 'M', 'm'};
} // namespace

// Sizes the buffer once; later writes never grow it. Call it before Begin, as it also zeroes a
// frame already built.
void CFrameImageWriter::Reserve(size_t bytes) { buffer.assign(bytes, 0); }

void CFrameImageWriter::Begin()
{
    used = 0;
    failed = false;
    depth = 0;
    used = FrameHeaderSize; // the header is written by End
    // The entry count follows the magic and is not known yet. A zero holds its place, and this
    // position lets End fill it in.
    countAt[0] = used + sizeof(ImageMagic);
    counts[0] = 0;
    const uint64_t zero = 0;
    // Put subtracts `used` from the buffer size in unsigned arithmetic, which would wrap if the
    // buffer could not even hold the header. Failing here prevents that.
    failed = buffer.size() < FrameHeaderSize;
    if (!failed)
        failed = !Put(ImageMagic, sizeof(ImageMagic)) || !Put(&zero, sizeof(zero));
}

// A failure sticks until the next Begin, so later writes are ignored even if they would fit, and
// End reports it.
bool CFrameImageWriter::Put(const void* bytes, size_t size)
{
    if (failed || size > buffer.size() - used)
    {
        failed = true;
        return false;
    }
    if (size > 0)
        std::memcpy(buffer.data() + used, bytes, size);
    used += size;
    return true;
}

// Lays out an entry as key with terminating zero, tag byte, 8-byte size, value. WriteInt("v", 2)
// takes 2 + 1 + 8 + 4 = 15 bytes, with the value 11 bytes after the entry's start. Numbers are
// copied in the machine's own byte order.
bool CFrameImageWriter::Entry(const char* key, int type, const void* bytes, uint64_t size)
{
    const char tag = char(type);
    ++counts[depth];
    if (!Put(key, std::strlen(key) + 1) || !Put(&tag, 1) || !Put(&size, sizeof(size)))
        return false;
    lastValueAt = used;
    return Put(bytes, size_t(size));
}

// Works within the bytes already written and moves neither `used` nor the counts. The order of the
// tests matters: `at` must not exceed `used` before the subtraction.
bool CFrameImageWriter::Rewrite(size_t at, const void* bytes, size_t size)
{
    if (failed || at > used || size > used - at)
        return false;
    if (size > 0)
        std::memcpy(buffer.data() + at, bytes, size);
    return true;
}

bool CFrameImageWriter::WriteString(const char* key, const char* text)
{
    // The terminating zero is part of the stored size, so "Ping" takes 5 bytes. `text` must not be
    // null.
    return Entry(key, ImageString, text, std::strlen(text) + 1);
}

bool CFrameImageWriter::WriteBool(const char* key, bool value)
{
    const unsigned char byte = value ? 1 : 0;
    return Entry(key, ImageBool, &byte, 1);
}

bool CFrameImageWriter::WriteInt(const char* key, int32_t value) { return Entry(key, ImageInt32, &value, sizeof(value)); }

bool CFrameImageWriter::WriteInt64(const char* key, int64_t value) { return Entry(key, ImageInt64, &value, sizeof(value)); }

bool CFrameImageWriter::WriteDouble(const char* key, double value) { return Entry(key, ImageFloat64, &value, sizeof(value)); }

bool CFrameImageWriter::WriteBinary(const char* key, const void* data, uint64_t size)
{
    return Entry(key, ImageBytes, data, size);
}

bool CFrameImageWriter::BeginObject(const char* key)
{
    // `countAt` and `counts` have five slots: index 0 for the outer object and 1 to 4 for nested
    // ones. Failing at depth 4 keeps the index inside them.
    if (depth >= 4)
        failed = true;
    const char tag = ImageObject;
    const uint64_t zero = 0;
    // The nested object counts as one entry of its parent, so this comes before `depth` moves on.
    // Unlike a plain entry it has no size field; the magic follows the tag directly.
    ++counts[depth];
    if (!Put(key, std::strlen(key) + 1) || !Put(&tag, 1))
        return false;
    ++depth;
    countAt[depth] = used + sizeof(ImageMagic);
    counts[depth] = 0;
    return Put(ImageMagic, sizeof(ImageMagic)) && Put(&zero, sizeof(zero));
}

bool CFrameImageWriter::EndObject()
{
    if (depth == 0)
        failed = true;
    if (failed)
        return false;
    // Now that the object's entries are known, their number replaces the zero written by
    // BeginObject. Closing has to go from the innermost object outwards.
    std::memcpy(buffer.data() + countAt[depth], &counts[depth], sizeof(uint64_t));
    --depth;
    return true;
}

bool CFrameImageWriter::End()
{
    // An object still open would keep a count of zero, so such a frame is refused like one with a
    // failed write.
    if (depth != 0 || failed || used - FrameHeaderSize > MaxFrameLength)
        return false;
    std::memcpy(buffer.data() + countAt[0], &counts[0], sizeof(uint64_t));
    // The header holds the payload length without itself, and is written last because the length
    // is known only now.
    PutFrameHeader(buffer.data(), uint32_t(used - FrameHeaderSize));
    return true;
}

namespace
{
// "audioChannel<c><suffix>" into `key` (room for 48 bytes): the frame writer's keys, built
// without a formatted print per key and period.
const char* ChannelKey(char* key, int c, const char* suffix)
{
    constexpr char Prefix[] = "audioChannel";
    std::memcpy(key, Prefix, sizeof(Prefix) - 1);
    char digits[12];
    int count = 0;
    // Digits come out lowest first and are copied back in reverse: 12 gives '2', '1' and then
    // "12". The do loop makes 0 produce one digit, and a negative index is treated as 0.
    unsigned value = unsigned(std::max(c, 0));
    do
        digits[count++] = char('0' + value % 10);
    while ((value /= 10) != 0);
    size_t at = sizeof(Prefix) - 1;
    while (count > 0)
        key[at++] = digits[--count];
    // Cuts the suffix so that the terminating zero still fits at index 47 at the latest.
    const size_t length = std::min(std::strlen(suffix), size_t(47) - at);
    std::memcpy(key + at, suffix, length);
    key[at + length] = 0;
    return key;
}
} // namespace

// Must be called between the writer's Begin and End. On failure the object may stay open, but the
// writer has then failed too and End returns false.
bool WriteClientAudio(CFrameImageWriter& writer, const float* const* data, int count, int64_t samples,
                      double sampleRate, size_t* sampleOffsets)
{
    bool ok = writer.BeginObject("audio");
    ok = ok && writer.WriteInt("channelsCount", count);
    ok = ok && writer.WriteInt64("samplesCount", samples);
    ok = ok && writer.WriteDouble("sampleRate", sampleRate);
    ok = ok && writer.WriteBool("interleaved", false);
    char key[48];
    for (int c = 0; ok && c < count; ++c)
    {
        const bool silent = !data[c] || samples <= 0;
        ok = writer.WriteBool(ChannelKey(key, c, "Silent"), silent);
        ok = ok && writer.WriteInt(ChannelKey(key, c, "Increment"), 1);
        if (silent || !ok)
            continue;
        ok = writer.WriteBinary(ChannelKey(key, c, "Samples"), data[c], uint64_t(samples) * sizeof(float));
        // Has to be read before the next entry moves the offset. The slot of a silent channel is
        // left as the caller set it. With these offsets Rewrite can replace samples in a finished
        // frame.
        if (ok && sampleOffsets)
            sampleOffsets[c] = writer.GetLastValueOffset();
    }
    return ok && writer.EndObject();
}

std::unique_ptr<CAudioData> ReadStreamAudio(const IReadDataStream& message, const char* key)
{
    CAudioObjectReader reader;
    if (!message.ReadObject(key, reader) || !reader.audio)
        return nullptr;
    ZeroNonFiniteSamples(*reader.audio);
    // The move is required: `audio` is a member of a local, which a plain return would try to
    // copy, and a unique_ptr cannot be copied.
    return std::move(reader.audio);
}

void ZeroNonFiniteSamples(CAudioData& audio)
{
    const int64_t samples = int64_t(audio.samplesCount);
    for (int c = 0; c < audio.channels.GetSize(); ++c)
    {
        DSP::CAudioStream& channel = audio.channels[c];
        if (channel.IsSilent() || !channel.data)
            continue;
        float* first = channel.data + channel.offset;
        // Stops at the shorter of the block's count and the channel's own length, so no sample
        // beyond either is touched. With offset 1 and stride 2 the loop visits data[1], data[3],
        // data[5].
        const int64_t count = std::min<int64_t>(samples, channel.length);
        for (int64_t i = 0; i < count; ++i)
        {
            float& sample = first[i * channel.stride];
            if (!std::isfinite(sample))
                sample = 0.0f;
        }
    }
}

} // namespace Velmo::Audio::IO::TCPIO
