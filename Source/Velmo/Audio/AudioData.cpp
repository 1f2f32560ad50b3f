#include "Velmo/Audio/AudioData.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>

#include "Velmo/Audio/DSP/AudioStreamFunctions.h"

namespace Velmo::Audio
{

namespace
{

std::atomic<uint64_t> maxAudioDataBytes{uint64_t(2) << 30};

} // namespace

uint64_t GetMaxAudioDataBytes() { return maxAudioDataBytes.load(std::memory_order_relaxed); }

void SetMaxAudioDataBytes(uint64_t bytes) { maxAudioDataBytes.store(bytes, std::memory_order_relaxed); }

uint64_t ZeroNonFiniteSamples(float* samples, uint64_t count)
{
    uint64_t replaced = 0;
    for (uint64_t k = 0; k < count; ++k)
        if (!std::isfinite(samples[k]))
        {
            samples[k] = 0.0f;
            ++replaced;
        }
    return replaced;
}

CAudioData::CAudioData() = default;

CAudioData::CAudioData(const CAudioData& source) : sampleRate(source.sampleRate), samplesCount(source.samplesCount)
{
    const int count = source.channels.GetSize();
    channels.SetSize(count);
    for (int i = 0; i < count; ++i)
    {
        const DSP::CAudioStream& from = source.channels[i];
        DSP::CAudioStream& to = channels[i];
        to.offset = from.offset;
        to.length = from.length;
        to.stride = from.stride;
        to.silent = from.silent;
        to.data = from.data;
    }
    // Each buffer the source owns is copied once, far enough for every view of the source that
    // lies in it, and all those views are moved into the copy.
    for (int i = 0; i < count; ++i)
    {
        const DSP::CAudioStream& owner = source.channels[i];
        // A second owner of a buffer already moved (a malformed source) is left borrowing.
        if (!owner.owned || !owner.data || channels[i].data != owner.data)
            continue;
        int64_t extent = 0;
        for (int j = 0; j < count; ++j)
            if (source.channels[j].data == owner.data)
                extent = std::max(extent, source.channels[j].length > 0 ? source.channels[j].GetBufferExtent() : 0);
        float* copy = new float[size_t(std::max<int64_t>(extent, 1))]();
        std::memcpy(copy, owner.data, size_t(extent) * sizeof(float));
        for (int j = 0; j < count; ++j)
            if (source.channels[j].data == owner.data)
                channels[j].data = copy;
        channels[i].owned = true;
    }
}

CAudioData::CAudioData(const DSP::IAudioData& source)
    : sampleRate(source.GetSampleRate()), samplesCount(uint64_t(std::max<int64_t>(source.GetSamplesCount(), 0)))
{
    const int length = int(std::min<uint64_t>(samplesCount, INT_MAX));
    const Containers::IConstVector<DSP::IAudioStream>& from = source.GetStreams();
    const int count = from.GetCount();
    channels.SetSize(count);
    for (int i = 0; i < count; ++i)
    {
        DSP::CAudioStream& to = channels[i];
        to.data = length > 0 ? new float[size_t(length)]() : nullptr;
        to.owned = to.data != nullptr;
        to.length = length;
        if (const DSP::IAudioStream* stream = from.GetAt(i))
            DSP::CopyStream(*stream, to, length);
    }
}

void CAudioData::SetLayout(uint64_t samples, int channelsCount)
{
    samplesCount = samples;
    // Old views go first: growing the array would copy them, and a copied owner of an
    // interleaved buffer would leave the other views pointing at the freed original.
    channels.SetSize(0);
    channels.SetSize(std::max(channelsCount, 0));
}

} // namespace Velmo::Audio
