/*
 * Reads a binary object image in place, without building an object tree. Scan walks the entries of
 * one level, checks their bounds and hands each to a visitor; Read runs it over the whole payload
 * to find the message type and the audio, and TakeAudio runs it again over the nested audio object
 * to collect the values it needs. Those values are then checked together, and only after the last
 * check are samples copied and the stream views, rate and length set. A failed check ends in
 * NotHandled, with the payload left unchanged for the caller's own parse.
 */
#include "PluginsFilters/NetMixer/StreamMessageReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "PluginsFilters/NetMixer/NetworkMessages.h"
#include "Velmo/Audio/AudioData.h"
#include "Velmo/Serialization/DataBuffer.h"
#include "Velmo/Serialization/MemDataObject.h"

namespace Velmo::Audio::IO::TCPIO
{

namespace
{

constexpr unsigned char TypeObject = 1, TypeBool = 2, TypeInt32 = 3, TypeFloat64 = 5, TypeString = 6, TypeBytes = 7,
                        TypeInt64 = 8;
constexpr uint64_t HeaderSize = 12;
constexpr uint64_t LengthFieldSize = 8;

// Whether the name is the literal `text` (its length known at compile time).
template <size_t N>
bool Is(const char* name, size_t length, const char (&text)[N])
{
    // N counts the literal's closing zero, so "dly" has N = 4 and three bytes are compared. The
    // length test comes first and keeps memcmp inside the name.
    return length == N - 1 && std::memcmp(name, text, N - 1) == 0;
}

template <class T>
T Load(const char* bytes)
{
    // Values follow names of any length, so they can lie unaligned; a copy is needed instead of a
    // cast pointer.
    T value;
    std::memcpy(&value, bytes, sizeof(T));
    return value;
}

// The channel index and key of "audioChannel<i><suffix>", as the writer prints them (plain
// decimal without leading zeros); false for any other name.
bool ChannelKey(const char* name, size_t length, int* index, const char** suffix, size_t* suffixLength)
{
    constexpr size_t PrefixLength = 12; // "audioChannel"
    if (length <= PrefixLength || std::memcmp(name, "audioChannel", PrefixLength) != 0)
        return false;
    size_t at = PrefixLength;
    // "audioChannel0Silent" passes and "audioChannel01Silent" does not, so two spellings can't
    // reach the same channel.
    if (name[at] < '0' || name[at] > '9' || (name[at] == '0' && at + 1 < length && name[at + 1] >= '0' && name[at + 1] <= '9'))
        return false;
    int value = 0;
    for (; at < length && name[at] >= '0' && name[at] <= '9'; ++at)
    {
        value = value * 10 + (name[at] - '0');
        // Tested at each digit, so a long run of digits can't overflow the int, and the index
        // returned fits the channels array.
        if (value >= MaxNetworkChannels)
            return false; // no valid block has this channel
    }
    *index = value;
    *suffix = name + at;
    *suffixLength = length - at;
    return true;
}

// Copies n floats, read `from` floats apart from unaligned bytes and written `to` floats apart,
// with NaN and infinite values made 0, in one pass; returns how many were replaced.
uint64_t CopyFiniteSamples(float* target, const char* bytes, int64_t n, int from, int to)
{
    uint64_t replaced = 0;
    for (int64_t i = 0; i < n; ++i)
    {
        uint32_t bits;
        std::memcpy(&bits, bytes + i * from * 4, 4);
        // An exponent of all ones marks infinity or NaN: 0x7FC00000 masks to 0x7F800000 and is
        // replaced, while 1.0, which is 0x3F800000, keeps its value.
        const bool finite = (bits & 0x7F800000u) != 0x7F800000u;
        replaced += finite ? 0 : 1;
        bits = finite ? bits : 0u;
        std::memcpy(target + i * to, &bits, 4);
    }
    return replaced;
}

} // namespace

template <class Visit>
uint64_t CStreamMessageReader::Scan(const char* data, uint64_t available, unsigned depth, Visit* visit)
{
    if (available < HeaderSize || std::memcmp(data, "VeMm", 4) != 0)
        return 0;
    const uint64_t count = Load<uint64_t>(data + 4);
    uint64_t position = HeaderSize;
    // The count comes from the data and is just an upper bound: the loop also ends when the bytes
    // run out exactly between two entries, and that is accepted.
    for (uint64_t read = 0; read < count && position < available; ++read)
    {
        const char* name = data + position;
        const void* nul = std::memchr(name, 0, available - position);
        if (!nul)
            return 0;
        const size_t nameLength = size_t(static_cast<const char*>(nul) - name);
        if (nameLength == 0)
            return 0;
        position += nameLength + 1;
        if (position >= available)
            return 0;
        SValue value;
        value.type = static_cast<unsigned char>(data[position]);
        const uint64_t left = available - position;
        uint64_t size = 0;
        if (value.type > TypeInt64)
            return 0;
        if (value.type == TypeObject)
        {
            // Bounds the recursion, which the payload's nesting would otherwise decide.
            if (depth >= Serialization::CMemDataObject::MaxBinaryDepth)
                return 0;
            // An object carries no length field, so its size is found by scanning it. The null
            // visitor means the inner entries are checked but not reported.
            value.bytes = data + position + 1;
            value.length = Scan<Visit>(value.bytes, left - 1, depth + 1, nullptr);
            if (value.length == 0)
                return 0;
            size = 1 + value.length;
        }
        else
        {
            if (left < 1 + LengthFieldSize)
                return 0;
            value.length = Load<uint64_t>(data + position + 1);
            // Written as a subtraction because adding to a huge length could wrap. With left = 20
            // at most 11 bytes of value fit; the test above keeps the difference from going below
            // 0.
            if (value.length > left - (1 + LengthFieldSize) || value.length > Serialization::CDataBuffer::MaxFlatLength)
                return 0;
            value.bytes = data + position + 1 + LengthFieldSize;
            if (value.type == TypeString && value.length > 0 && value.bytes[value.length - 1] != 0)
                return 0;
            size = 1 + LengthFieldSize + value.length;
        }
        // A later entry may still fail the scan, so a visitor should only take notes, to be acted
        // on after Scan returns non-zero.
        if (visit)
            (*visit)(name, nameLength, value);
        position += size;
    }
    return position;
}

CStreamMessageReader::EResult CStreamMessageReader::Read(const char* payload, size_t length)
{
    // Cleared first, so a refused message leaves no pointer into an earlier payload. The stream
    // views, rate and length are not cleared and count only after Audio.
    wavpack = nullptr;
    wavpackSize = 0;
    nonFinite = 0;
    if (!payload || length == 0)
        return NotHandled;
    // Null bytes mean the key has not been seen; a value found has a pointer even when its length
    // is 0.
    SValue type, audio, block;
    bool other = false;
    auto top = [&](const char* name, size_t nameLength, const SValue& value) {
        SValue* slot = nullptr;
        if (Is(name, nameLength, "msgType"))
            slot = &type;
        else if (Is(name, nameLength, "audio"))
            slot = &audio;
        else if (Is(name, nameLength, "wpsAudio"))
            slot = &block;
        else if (Is(name, nameLength, "midi") || Is(name, nameLength, "sendName") || Is(name, nameLength, "client") ||
                 Is(name, nameLength, "dly") || Is(name, nameLength, "cdly") || Is(name, nameLength, "xdly") ||
                 Is(name, nameLength, "synced") || Is(name, nameLength, "clko"))
            other = true;
        if (slot && slot->bytes)
            other = true; // a key given twice: the data object decides which one counts
        else if (slot)
            *slot = value;
    };
    if (Scan(payload, length, 0, &top) == 0 || other)
        return NotHandled;
    // Seven bytes: the six letters and the closing zero.
    if (type.type != TypeString || type.length != 7 || std::memcmp(type.bytes, "Stream", 7) != 0)
        return NotHandled;
    if (block.bytes)
    {
        if (block.type != TypeBytes || audio.bytes)
            return NotHandled;
        wavpack = block.bytes;
        wavpackSize = size_t(block.length);
        return WavPack;
    }
    if (audio.bytes && audio.type == TypeObject && TakeAudio(audio))
        return Audio;
    return NotHandled;
}

bool CStreamMessageReader::TakeAudio(const SValue& object)
{
    SValue count, length, rate, interleaved, allSilent, interleavedSamples;
    bool other = false;
    // Sized before the scan, so every index ChannelKey returns is in range and references into the
    // array stay valid.
    if (channels.size() < size_t(MaxNetworkChannels))
        channels.resize(size_t(MaxNetworkChannels));
    // Only the entries the last message reached are reset; they still point into its payload.
    // After a stereo message that is two entries, not the whole array.
    std::fill(channels.begin(), channels.begin() + touched, SChannel());
    touched = 0;
    auto keys = [&](const char* name, size_t nameLength, const SValue& value) {
        SValue* slot = nullptr;
        int index = 0;
        const char* suffix = nullptr;
        size_t suffixLength = 0;
        if (Is(name, nameLength, "channelsCount"))
            slot = &count;
        else if (Is(name, nameLength, "samplesCount"))
            slot = &length;
        else if (Is(name, nameLength, "sampleRate"))
            slot = &rate;
        else if (Is(name, nameLength, "interleaved"))
            slot = &interleaved;
        else if (Is(name, nameLength, "silent"))
            slot = &allSilent;
        else if (Is(name, nameLength, "samples"))
            slot = &interleavedSamples;
        else if (Is(name, nameLength, "interleavedDataLength"))
            other = true;
        else if (ChannelKey(name, nameLength, &index, &suffix, &suffixLength))
        {
            SChannel& channel = channels[size_t(index)];
            touched = std::max(touched, index + 1);
            if (Is(suffix, suffixLength, "Silent"))
                slot = &channel.silent;
            else if (Is(suffix, suffixLength, "Increment"))
                slot = &channel.increment;
            else if (Is(suffix, suffixLength, "Samples"))
                slot = &channel.samples;
            else if (Is(suffix, suffixLength, "Offset"))
                slot = &channel.offset;
        }
        if (slot && slot->bytes)
            other = true;
        else if (slot)
            *slot = value;
    };
    if (Scan(object.bytes, object.length, 1, &keys) == 0 || other)
        return false;
    // An absent key keeps type 0 and fails here, so the loads below read whole values.
    if (count.type != TypeInt32 || count.length != 4 || length.type != TypeInt64 || length.length != 8 ||
        rate.type != TypeFloat64 || rate.length != 8 || interleaved.type != TypeBool || interleaved.length != 1 ||
        static_cast<unsigned char>(*interleaved.bytes) > 1)
        return false;
    const int32_t channelCount = Load<int32_t>(count.bytes);
    const int64_t frames = Load<int64_t>(length.bytes);
    const double sampleRateValue = Load<double>(rate.bytes);
    if (channelCount < 1 || channelCount > MaxNetworkChannels || frames < 1 || frames > MaxNetworkSamples ||
        !std::isfinite(sampleRateValue) ||
        (sampleRateValue != 0.0 && (sampleRateValue < MinNetworkSampleRate || sampleRateValue > MaxNetworkSampleRate)))
        return false;
    if (uint64_t(channelCount) * uint64_t(frames) > GetMaxAudioDataBytes() / sizeof(float))
        return false;
    // Interleaved: one buffer of every channel's samples in turn (a mono block is written so),
    // with no silent marks.
    const bool isInterleaved = *interleaved.bytes == 1;
    // A "silent" entry may be present if it is false. For 2 channels of 480 frames the buffer must
    // hold exactly 2 * 480 * 4 = 3840 bytes.
    if (isInterleaved &&
        ((allSilent.bytes && (allSilent.type != TypeBool || allSilent.length != 1 || *allSilent.bytes != 0)) ||
         interleavedSamples.type != TypeBytes ||
         interleavedSamples.length != uint64_t(channelCount) * uint64_t(frames) * sizeof(float)))
        return false;
    if (!isInterleaved && (allSilent.bytes || interleavedSamples.bytes))
        return false;
    for (int c = 0; c < channelCount; ++c)
    {
        const SChannel& channel = channels[size_t(c)];
        if (channel.silent.bytes && (channel.silent.type != TypeBool || channel.silent.length != 1 ||
                                     static_cast<unsigned char>(*channel.silent.bytes) > 1))
            return false;
        const bool silent = channel.silent.bytes && *channel.silent.bytes == 1;
        // Every channel must give its increment, silent ones too: the channel count when
        // interleaved, as 2 for stereo, and 1 when separate.
        if (channel.increment.type != TypeInt32 || channel.increment.length != 4 ||
            Load<int32_t>(channel.increment.bytes) != (isInterleaved ? channelCount : 1))
            return false;
        if (isInterleaved)
        {
            if (silent || channel.samples.bytes || channel.offset.type != TypeInt32 || channel.offset.length != 4 ||
                Load<int32_t>(channel.offset.bytes) != c)
                return false;
        }
        else if (silent ? channel.samples.bytes != nullptr
                        : (channel.samples.type != TypeBytes || channel.samples.length != uint64_t(frames) * sizeof(float)))
            return false;
    }

    // Accepted: the samples are copied out into one interleaved buffer, as the resampler reads
    // them, with non-finite values made 0.
    const size_t values = size_t(channelCount) * size_t(frames);
    // The buffer only grows. Growing can move it, so the views take its address afterwards.
    if (samples.size() < values)
        samples.resize(values);
    if (views.size() < size_t(MaxNetworkChannels))
        views.resize(size_t(MaxNetworkChannels));
    if (isInterleaved)
        nonFinite += CopyFiniteSamples(samples.data(), interleavedSamples.bytes, int64_t(values), 1, 1);
    for (int c = 0; c < channelCount; ++c)
    {
        const SChannel& channel = channels[size_t(c)];
        DSP::CAudioStream& view = views[size_t(c)];
        // Sample i of channel c sits at c + i * channelCount: in stereo, sample 3 of channel 1 is
        // at index 7.
        view.offset = c;
        view.stride = channelCount;
        view.length = int(frames);
        view.owned = false;
        if (!isInterleaved && !channel.samples.bytes)
        {
            // Nothing is written to a silent channel's places in the buffer, so they may hold an
            // earlier message's samples; the null data and the silent mark are what count.
            view.data = nullptr;
            view.offset = 0;
            view.silent = true;
            continue;
        }
        if (!isInterleaved)
            nonFinite += CopyFiniteSamples(samples.data() + c, channel.samples.bytes, frames, 1, channelCount);
        // The buffer's start, without c added, because view.offset already holds it.
        view.data = samples.data();
        view.silent = false;
    }
    streams.streams = views.data();
    streams.count = channelCount;
    sampleRate = sampleRateValue;
    samplesCount = int(frames);
    return true;
}

} // namespace Velmo::Audio::IO::TCPIO
