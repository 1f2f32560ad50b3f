#include "Velmo/Audio/AudioDataSerialization.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "Velmo/Audio/DSP/AudioStreamFunctions.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::Audio
{

namespace
{

using DSP::CAudioStream;
using DSP::IAudioStream;
using Serialization::IReadDataStream;
using Serialization::IWriteDataStream;
using Streams = Containers::IVector<IAudioStream>;

// "audioChannel" N suffix, without separators.
class CChannelKey
{
public:
    CChannelKey(int channel, const char* suffix)
    {
        std::snprintf(text, sizeof(text), "audioChannel%d%s", channel, suffix);
    }
    operator const char*() const { return text; }

private:
    char text[48];
};

// Floats from a channel's first sample up to and including its last.
int64_t Reach(int stride, int64_t length) { return length < 1 ? 0 : int64_t(stride) * (length - 1) + 1; }

// Floats of zeros (silent data, gaps and padding) that one record may make without samples
// behind them, beyond the floats its sample values hold: a few bytes declaring a long silent
// block must not take gigabytes.
constexpr uint64_t MaxUnbackedFloats = uint64_t(1) << 24;

bool ReadValue(const IReadDataStream& stream, const char* name, int32_t* value) { return stream.ReadInt(name, value); }
bool ReadValue(const IReadDataStream& stream, const char* name, int64_t* value) { return stream.ReadInt64(name, value); }
bool ReadValue(const IReadDataStream& stream, const char* name, double* value) { return stream.ReadDouble(name, value); }
bool ReadValue(const IReadDataStream& stream, const char* name, bool* value) { return stream.ReadBool(name, value); }

// Channel samples, stride x samples floats from the first sample. Only the floats the channel
// reaches are read from it; the rest of the value (the gap after the last sample of a strided
// channel, or samples a short channel does not have) is written as zeros.
bool WriteChannelSamples(IWriteDataStream& stream, const char* key, IAudioStream& channel, int64_t samples)
{
    const int stride = channel.GetStride();
    if (stride < 0)
        return false;
    const int64_t floats = int64_t(stride) * samples;
    const float* first = floats > 0 ? channel.GetSamples() : nullptr;
    const int64_t reach = Reach(stride, channel.GetLength());
    if (first && reach >= floats)
        return stream.WriteBinary(key, first, uint64_t(floats) * sizeof(float));
    std::vector<float> padded(size_t(std::max<int64_t>(floats, 0)), 0.0f);
    if (first)
        std::memcpy(padded.data(), first, size_t(std::min(reach, floats)) * sizeof(float));
    return stream.WriteBinary(key, padded.data(), padded.size() * sizeof(float));
}

class CAudioDataReader
{
public:
    CAudioDataReader(const IReadDataStream& stream, const DSP::IAudioData* defaults)
        : stream(stream), defaults(stream.IsPartial() ? defaults : nullptr)
    {
        if (!this->defaults)
            return;
        defaultStreams = &const_cast<DSP::IAudioData*>(this->defaults)->GetStreams();
        defaultBuffer = DSP::GetInterleavedBuffer(*defaultStreams, &defaultSpan);
        const int count = defaultStreams->GetCount();
        for (int i = 0; i < count; ++i)
            if (const IAudioStream* channel = defaultStreams->GetAt(i); channel && !channel->IsSilent())
                defaultAllSilent = false;
    }

    std::unique_ptr<CAudioData> Read();

private:
    // Reads `name`; when it is missing, a partial read takes `fallback` if there is one.
    template <class T>
    bool Value(const char* name, T* value, bool hasFallback, T fallback) const
    {
        if (ReadValue(stream, name, value))
            return true;
        if (!defaults || !hasFallback)
            return false;
        *value = fallback;
        return true;
    }

    std::unique_ptr<CAudioData> Fail(const char* reason) const
    {
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "audio data refused: %s", reason);
        return nullptr;
    }

    std::unique_ptr<CAudioData> ReadBlock();
    bool ReadInterleavedBuffer(int64_t samples, bool& interleaved, const char*& error);
    const char* ReadChannel(CAudioData& block, int index, int64_t samples, bool interleaved, uint64_t& budget);
    // Sets the allowance of zeros the record may make: MaxUnbackedFloats plus the floats of
    // every sample value it holds and, for a partial read, of its defaults.
    void MeasureSampleValues(int channels);
    // Takes `floats` zeros from the allowance; false when it is used up.
    bool TakeUnbacked(uint64_t floats);

    const IReadDataStream& stream;
    const DSP::IAudioData* defaults; // only for a partial read
    Streams* defaultStreams = nullptr;
    const float* defaultBuffer = nullptr;
    int64_t defaultSpan = 0;
    bool defaultAllSilent = true;

    std::unique_ptr<float[]> shared; // the interleaved buffer until channel 0 takes it
    int64_t sharedLength = 0;        // floats
    uint64_t unbacked = 0;           // zeros the record may still make
    uint64_t nonFinite = 0;          // NaN and infinite samples replaced by 0
};

void CAudioDataReader::MeasureSampleValues(int channels)
{
    uint64_t floats = 0, bytes = 0;
    if (stream.CopyBinary("samples", nullptr, &bytes))
        floats += bytes / sizeof(float);
    for (int i = 0; i < channels; ++i)
        if (bytes = 0; stream.CopyBinary(CChannelKey(i, "Samples"), nullptr, &bytes))
            floats += bytes / sizeof(float);
    // A partial read may rebuild its defaults, silence included, as large as they are.
    if (defaultBuffer)
        floats += uint64_t(defaultSpan);
    else
        for (int i = 0; defaults && i < defaultStreams->GetCount(); ++i)
            if (const IAudioStream* channel = defaultStreams->GetAt(i))
                floats += uint64_t(std::max<int64_t>(int64_t(channel->GetStride()) * channel->GetLength(), 0));
    unbacked = MaxUnbackedFloats + floats;
}

bool CAudioDataReader::TakeUnbacked(uint64_t floats)
{
    if (floats > unbacked)
        return false;
    unbacked -= floats;
    return true;
}

std::unique_ptr<CAudioData> CAudioDataReader::Read()
{
    try
    {
        std::unique_ptr<CAudioData> block = ReadBlock();
        if (block && nonFinite > 0)
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning,
                "audio data: %llu NaN or infinite samples replaced by 0", static_cast<unsigned long long>(nonFinite));
        return block;
    }
    catch (const std::bad_alloc&)
    {
        return Fail("not enough memory for its samples");
    }
}

std::unique_ptr<CAudioData> CAudioDataReader::ReadBlock()
{
    int32_t channels = 0;
    int64_t samples = 0;
    double rate = 0.0;
    const bool partial = defaults != nullptr;
    if (!Value("channelsCount", &channels, partial, partial ? defaultStreams->GetCount() : 0) ||
        !Value("samplesCount", &samples, partial, partial ? defaults->GetSamplesCount() : int64_t(0)) ||
        !Value("sampleRate", &rate, partial, partial ? defaults->GetSampleRate() : 0.0))
        return Fail("channel count, samples count or sample rate missing");
    if (channels < 0 || channels > MaxAudioDataChannels)
        return Fail("channel count out of range");
    if (samples < 0 || samples > INT_MAX)
        return Fail("samples count out of range");
    if (!std::isfinite(rate) || rate < 0.0)
        return Fail("invalid sample rate");

    auto block = std::make_unique<CAudioData>();
    block->sampleRate = rate;
    block->SetLayout(uint64_t(samples), channels);
    if (channels == 0 || samples == 0)
        return block;

    MeasureSampleValues(channels);
    bool interleaved = false;
    if (!Value("interleaved", &interleaved, partial, defaultBuffer != nullptr))
        return Fail("\"interleaved\" missing");
    const char* error = nullptr;
    if (interleaved && !ReadInterleavedBuffer(samples, interleaved, error))
        return Fail(error);

    uint64_t budget = GetMaxAudioDataBytes() / sizeof(float);
    for (int i = 0; i < channels; ++i)
        if ((error = ReadChannel(*block, i, samples, interleaved, budget)))
            return Fail(error);

    if (interleaved)
    {
        block->channels[0].data = shared.release();
        block->channels[0].owned = true;
    }
    return block;
}

// On success `interleaved` may turn false: a "samples" value shorter than one float leaves
// no interleaved buffer, and the channels are read one by one.
bool CAudioDataReader::ReadInterleavedBuffer(int64_t samples, bool& interleaved, const char*& error)
{
    const uint64_t maxFloats = GetMaxAudioDataBytes() / sizeof(float);
    bool silent = false;
    if (!stream.ReadBool("silent", &silent) && defaults)
        silent = defaultBuffer && defaultAllSilent;
    if (silent)
    {
        int64_t length = 0;
        if (!Value("interleavedDataLength", &length, defaultBuffer != nullptr, defaultSpan))
            return error = "\"interleavedDataLength\" missing", false;
        if (length < 0 || uint64_t(length) > maxFloats)
            return error = "interleaved length out of range", false;
        if (!TakeUnbacked(uint64_t(length)))
            return error = "silent length beyond what the record can declare", false;
        shared.reset(new float[size_t(std::max<int64_t>(length, 1))]());
        sharedLength = length;
        return true;
    }
    uint64_t bytes = 0;
    if (stream.CopyBinary("samples", nullptr, &bytes))
    {
        if (bytes / sizeof(float) > maxFloats)
            return error = "interleaved samples too large", false;
        const uint64_t floats = (bytes + sizeof(float) - 1) / sizeof(float);
        shared.reset(new float[size_t(std::max<uint64_t>(floats, 1))]());
        uint64_t size = floats * sizeof(float);
        if (!stream.CopyBinary("samples", shared.get(), &size))
            return error = "interleaved samples unreadable", false;
        sharedLength = int64_t(bytes / sizeof(float));
        nonFinite += ZeroNonFiniteSamples(shared.get(), uint64_t(sharedLength));
    }
    else if (defaults && defaultBuffer)
    {
        if (uint64_t(defaultSpan) > maxFloats)
            return error = "interleaved samples too large", false;
        shared.reset(new float[size_t(std::max<int64_t>(defaultSpan, 1))]);
        std::memcpy(shared.get(), defaultBuffer, size_t(defaultSpan) * sizeof(float));
        sharedLength = defaultSpan;
    }
    else
        return error = "\"samples\" missing", false;
    if (sharedLength == 0)
    {
        interleaved = false;
        shared.reset();
    }
    return true;
}

// Null on success, else the reason of the failure.
const char* CAudioDataReader::ReadChannel(CAudioData& block, int index, int64_t samples, bool interleaved,
                                          uint64_t& budget)
{
    const IAudioStream* fallback =
        defaults && index < defaultStreams->GetCount() ? defaultStreams->GetAt(index) : nullptr;
    bool silent = false;
    if (!stream.ReadBool(CChannelKey(index, "Silent"), &silent) && fallback)
        silent = fallback->IsSilent();
    int32_t stride = 0;
    if (!Value(CChannelKey(index, "Increment"), &stride, fallback != nullptr, fallback ? fallback->GetStride() : 0))
        return "channel increment missing";

    CAudioStream& view = block.channels[index];
    view.length = int(samples);
    if (interleaved)
    {
        const int fallbackOffset = fallback ? DSP::GetInterleavedChannelIndex(*defaultStreams, index) : -1;
        int32_t offset = 0;
        if (!Value(CChannelKey(index, "Offset"), &offset, fallbackOffset >= 0, fallbackOffset))
            return "channel offset missing";
        // A stride of 0 would make a block that is no longer interleaved when written back,
        // and whose planar form cannot be read: the stored block could not be read again.
        if (stride < 1 || offset < 0 || offset + Reach(stride, samples) > sharedLength)
            return "channel outside the interleaved samples";
        view.data = shared.get();
        view.offset = offset;
        view.stride = stride;
        if (silent)
            view.SetSilent(true);
        return nullptr;
    }

    // Each channel owns stride x samples floats; a stride below 1 would leave its samples
    // outside that buffer.
    if (stride < 1)
        return "channel increment out of range";
    const int64_t floats = int64_t(stride) * samples;
    if (uint64_t(floats) > budget)
        return "channel samples too large";
    budget -= uint64_t(floats);
    view.stride = stride;
    const CChannelKey key(index, "Samples");
    uint64_t bytes = 0;
    if (!silent && stream.CopyBinary(key, nullptr, &bytes))
    {
        // The samples present are checked before the buffer is made: a declared length the
        // value does not fill is refused at once.
        if (bytes > uint64_t(floats) * sizeof(float) || bytes < uint64_t(Reach(stride, samples)) * sizeof(float))
            return "channel samples do not match its length";
        if (!TakeUnbacked(uint64_t(floats) - bytes / sizeof(float)))
            return "channel samples do not match its length";
        view.data = new float[size_t(floats)]();
        view.owned = true;
        uint64_t size = uint64_t(floats) * sizeof(float);
        if (!stream.CopyBinary(key, view.data, &size))
            return "channel samples unreadable";
        nonFinite += ZeroNonFiniteSamples(view.data, bytes / sizeof(float));
        return nullptr;
    }
    if (!silent && !fallback)
        return "channel samples missing";
    // Silence, or a partial read's fallback: zeros where the defaults give no samples.
    int64_t available = 0;
    const float* from = nullptr;
    if (!silent)
    {
        available = int64_t(fallback->GetStride()) * fallback->GetLength() != 0
                        ? std::min(Reach(fallback->GetStride(), fallback->GetLength()), floats)
                        : 0;
        from = available > 0 ? const_cast<IAudioStream*>(fallback)->GetSamples() : nullptr;
        if (!from)
            available = 0;
    }
    if (!TakeUnbacked(uint64_t(floats - available)))
        return silent ? "silent channel longer than the record can declare" : "channel samples missing";
    view.data = new float[size_t(floats)]();
    view.owned = true;
    view.silent = silent;
    if (from)
        std::memcpy(view.data, from, size_t(available) * sizeof(float));
    return nullptr;
}

} // namespace

bool WriteAudioData(IWriteDataStream& stream, const DSP::IAudioData* data)
{
    if (!data)
        return false;
    // The interleaving test and the sample reads go through the streams' read access.
    Streams& streams = const_cast<DSP::IAudioData*>(data)->GetStreams();
    const int count = streams.GetCount();
    const int64_t samples = data->GetSamplesCount();
    bool ok = stream.WriteInt("channelsCount", count);
    ok = stream.WriteInt64("samplesCount", samples) && ok;
    ok = stream.WriteDouble("sampleRate", data->GetSampleRate()) && ok;

    int64_t span = 0;
    const float* base = DSP::GetInterleavedBuffer(streams, &span);
    const bool interleaved = base != nullptr;
    ok = stream.WriteBool("interleaved", interleaved) && ok;
    if (interleaved)
    {
        bool silent = true;
        for (int i = 0; i < count; ++i)
            silent = silent && streams.GetAt(i)->IsSilent();
        ok = stream.WriteBool("silent", silent) && ok;
        if (silent)
            ok = stream.WriteInt64("interleavedDataLength", span) && ok;
        else
            ok = stream.WriteBinary("samples", base, uint64_t(span) * sizeof(float)) && ok;
    }
    for (int i = 0; i < count; ++i)
    {
        IAudioStream* channel = streams.GetAt(i);
        if (!channel)
        {
            ok = false;
            continue;
        }
        ok = stream.WriteBool(CChannelKey(i, "Silent"), channel->IsSilent()) && ok;
        ok = stream.WriteInt(CChannelKey(i, "Increment"), channel->GetStride()) && ok;
        if (interleaved)
            ok = stream.WriteInt(CChannelKey(i, "Offset"), DSP::GetInterleavedChannelIndex(streams, i)) && ok;
        else if (!channel->IsSilent())
            ok = WriteChannelSamples(stream, CChannelKey(i, "Samples"), *channel, samples) && ok;
    }
    return ok;
}

std::unique_ptr<CAudioData> ReadAudioData(const IReadDataStream& stream, const DSP::IAudioData* defaults)
{
    return CAudioDataReader(stream, defaults).Read();
}

bool CAudioDataSerializer::DeSerialize(const IReadDataStream& stream)
{
    data = nullptr;
    read = ReadAudioData(stream, nullptr);
    data = read.get();
    return data != nullptr;
}

std::unique_ptr<CAudioData> CAudioDataSerializer::Release()
{
    if (data == read.get())
        data = nullptr;
    return std::move(read);
}

} // namespace Velmo::Audio
