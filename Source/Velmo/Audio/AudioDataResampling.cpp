#include "Velmo/Audio/AudioDataResampling.h"

#include <samplerate.h>

#include "Velmo/Audio/DSP/Resampler.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "Velmo/Audio/DSP/AudioStreamFunctions.h"

namespace Velmo::Audio
{

namespace
{

using DSP::IAudioStream;
using Streams = Containers::IVector<IAudioStream>;


// One converter call over the whole buffer; the frames generated, or -1 on failure.
long Convert(const float* input, long inputFrames, float* output, long outputFrames, double ratio, int type,
             int channels)
{
    SRC_DATA call{};
    call.data_in = input;
    call.data_out = output;
    call.input_frames = inputFrames;
    call.output_frames = outputFrames;
    call.end_of_input = 1;
    call.src_ratio = ratio;
    if (src_simple(&call, type, channels) != 0)
        return -1;
    return call.output_frames_gen;
}

// The usual interleaved layout converted in one call: channel c at offset c, every stride
// equal to the channel count, and every channel reaching the last frame (so that the
// converter's frames all lie in the buffer and land in the same channel of the result).
const float* InterleavedInput(Streams& streams, int64_t samples)
{
    const int count = streams.GetCount();
    if (count < 2)
        return nullptr;
    const float* base = DSP::GetInterleavedBuffer(streams);
    if (!base)
        return nullptr;
    for (int c = 0; c < count; ++c)
    {
        const IAudioStream* channel = streams.GetAt(c);
        if (channel->GetStride() != count || channel->GetLength() < samples ||
            DSP::GetInterleavedChannelIndex(streams, c) != c)
            return nullptr;
    }
    return base;
}

// Whether every channel can be read in place: contiguous, with a buffer, long enough.
bool ContiguousChannels(Streams& streams, int64_t samples)
{
    const int count = streams.GetCount();
    for (int c = 0; c < count; ++c)
    {
        IAudioStream* channel = streams.GetAt(c);
        if (!channel || channel->GetStride() != 1 || channel->GetLength() < samples ||
            (samples > 0 && !channel->GetSamples()))
            return false;
    }
    return true;
}

} // namespace

std::unique_ptr<CAudioData> ResampleAudioData(const DSP::IAudioData& source, double newRate, int quality)
{
    const double rate = source.GetSampleRate();
    Streams& sourceStreams = const_cast<DSP::IAudioData&>(source).GetStreams();
    const int channels = sourceStreams.GetCount();
    if (rate == 0.0 || newRate == 0.0 || channels < 1)
        return nullptr;
    const double ratio = newRate / rate;
    if (!std::isfinite(ratio) || !src_is_valid_ratio(ratio))
        return nullptr;
    const int64_t samples = std::max<int64_t>(source.GetSamplesCount(), 0);
    const double wanted = std::trunc(double(samples) * newRate / rate + 0.5);
    if (!(wanted >= 0.0) || wanted > double(INT_MAX) ||
        wanted * channels * sizeof(float) > double(GetMaxAudioDataBytes()))
        return nullptr;
    const uint64_t newSamples = uint64_t(wanted);
    const int type = DSP::ResamplerConverterType(quality);

    auto result = std::make_unique<CAudioData>();
    result->sampleRate = newRate;
    result->SetLayout(newSamples, channels);
    if (samples == 0 || newSamples == 0)
        return result;

    if (const float* input = InterleavedInput(sourceStreams, samples))
    {
        float* output = new float[size_t(newSamples) * channels]();
        result->channels[0].data = output;
        result->channels[0].owned = true;
        const long generated = Convert(input, long(samples), output, long(newSamples), ratio, type, channels);
        if (generated < 0)
            return nullptr;
        result->samplesCount = std::min<uint64_t>(uint64_t(generated), newSamples);
        for (int c = 0; c < channels; ++c)
        {
            DSP::CAudioStream& channel = result->channels[c];
            channel.data = output;
            channel.offset = c;
            channel.stride = channels;
            channel.length = int(result->samplesCount);
        }
        return result;
    }

    // Per channel, from contiguous channels: the source's own when it has them, else a copy.
    std::unique_ptr<CAudioData> contiguous;
    Streams* inputs = &sourceStreams;
    if (!ContiguousChannels(sourceStreams, samples))
    {
        contiguous = std::make_unique<CAudioData>(source);
        inputs = &contiguous->GetStreams();
    }
    for (int c = 0; c < channels; ++c)
    {
        DSP::CAudioStream& channel = result->channels[c];
        const uint64_t capacity = result->samplesCount;
        channel.data = new float[size_t(std::max<uint64_t>(capacity, 1))]();
        channel.owned = true;
        const long generated =
            Convert(inputs->GetAt(c)->GetSamples(), long(samples), channel.data, long(capacity), ratio, type, 1);
        if (generated < 0)
            return nullptr;
        result->samplesCount = std::min<uint64_t>(uint64_t(generated), capacity);
        channel.length = int(result->samplesCount);
    }
    return result;
}

} // namespace Velmo::Audio
