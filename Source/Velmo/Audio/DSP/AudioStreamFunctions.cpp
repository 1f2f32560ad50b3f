#include "Velmo/Audio/DSP/AudioStreamFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Velmo/Audio/DSP/FlushToZero.h"
#include "Velmo/Audio/DSP/FrameProcessor.h"

namespace Velmo::Audio::DSP
{

namespace
{

// The value every missing or memoryless input reads (stride 0).
const float silentSample = 0.0f;

struct Reader
{
    const float* samples;
    int stride;
    int length;
};

// Reading may complete the stream's deferred zero-fill, which does not change what the
// stream holds for anyone: logically a read.
const float* ReadSamples(const IAudioStream& stream)
{
    return const_cast<IAudioStream&>(stream).GetSamples();
}

// Pointer, length and stride in one call, read as ReadSamples reads.
IAudioStream::SLayout ReadLayout(const IAudioStream& stream)
{
    return const_cast<IAudioStream&>(stream).GetLayout();
}

Reader ReadOf(const IAudioStream* stream)
{
    if (stream)
        if (const float* samples = ReadSamples(*stream))
            return {samples, stream->GetStride(), stream->GetLength()};
    return {&silentSample, 0, 0};
}

// How many of n samples a stream holds: all of them for a constant stream.
int Reach(int n, int stride, int length)
{
    return stride == 0 ? n : std::min(n, std::max(length, 0));
}

inline float Flush(float value) { return FlushToZero(value); }

// Branch-free clamp to [0, 1] (a NaN position stays NaN, as with comparisons).
inline void Advance(float& position, float step)
{
    position = std::max(std::min(position + step, 1.0f), 0.0f);
}

inline bool IsRunning(float position) { return position != 0.0f && position != 1.0f; }

inline int64_t Offset(int k, int stride) { return int64_t(k) * stride; }

const IAudioStream* SourceAt(const AudioStreamVector& streams, int index)
{
    return index < streams.GetCount() ? streams.GetAt(index) : nullptr;
}

// One crossfade of n samples; `position` advances per sample.
void CrossfadeSamples(Reader from, Reader to, float* destination, int destinationStride, int n, float& position,
                      float step)
{
    // The position in a register: the destination might alias it otherwise.
    float p = position;
    if (from.stride == 1 && to.stride == 1 && destinationStride == 1)
        for (int k = 0; k < n; ++k)
        {
            const float a = from.samples[k];
            destination[k] = Flush((to.samples[k] - a) * p + a);
            Advance(p, step);
        }
    else if (from.stride == 0 && to.stride == 1 && destinationStride == 1)
    {
        // Fading in from a constant (silence, most often).
        const float a = from.samples[0];
        for (int k = 0; k < n; ++k)
        {
            destination[k] = Flush((to.samples[k] - a) * p + a);
            Advance(p, step);
        }
    }
    else
        for (int k = 0; k < n; ++k)
        {
            const float a = from.samples[Offset(k, from.stride)];
            const float b = to.samples[Offset(k, to.stride)];
            destination[Offset(k, destinationStride)] = Flush((b - a) * p + a);
            Advance(p, step);
        }
    position = p;
}

// Base, largest stride and largest length of a set of streams that view one interleaved
// buffer; false when they do not.
struct Interleaving
{
    uintptr_t base = 0;
    int maxStride = 0;
    int maxLength = 0;
};

// `extent` gets the floats from the base to the last sample any of the streams reaches
// (channels of one buffer may differ in stride and length).
bool FindInterleaving(const AudioStreamVector& streams, Interleaving& result, int64_t* extent)
{
    const int count = streams.GetCount();
    if (count <= 0)
        return false;
    uintptr_t base = UINTPTR_MAX;
    for (int i = 0; i < count; ++i)
    {
        const IAudioStream* stream = streams.GetAt(i);
        const float* samples = stream ? ReadSamples(*stream) : nullptr;
        if (!samples)
            return false;
        base = std::min(base, reinterpret_cast<uintptr_t>(samples));
        result.maxStride = std::max(result.maxStride, stream->GetStride());
        result.maxLength = std::max(result.maxLength, stream->GetLength());
    }
    result.base = base;
    // A stream's floats from the base: its first sample's and one past its last.
    auto first = [&](const IAudioStream& stream)
    { return int64_t((reinterpret_cast<uintptr_t>(ReadSamples(stream)) - base) / sizeof(float)); };
    auto end = [&](const IAudioStream& stream, int64_t from)
    { return from + 1 + int64_t(std::max(stream.GetLength() - 1, 0)) * std::max(stream.GetStride(), 0); };
    int64_t largest = 0;
    for (int i = 0; i < count; ++i)
    {
        const IAudioStream* stream = streams.GetAt(i);
        if ((reinterpret_cast<uintptr_t>(ReadSamples(*stream)) - base) % sizeof(float) != 0)
            return false;
        const int64_t offset = first(*stream);
        if (offset >= int64_t(std::max(result.maxStride, 0)))
            return false;
        largest = std::max(largest, end(*stream, offset));
    }
    // Streams of separate buffers can lie closer than the largest stride. Every float from the
    // base to the span's end must lie in the extent of some stream, so that the span is one
    // buffer: between two allocations lies memory of neither (the allocator's own).
    int64_t covered = 0;
    for (bool grew = true; grew && covered < largest;)
    {
        grew = false;
        for (int i = 0; i < count; ++i)
        {
            const IAudioStream* stream = streams.GetAt(i);
            const int64_t from = first(*stream);
            if (from <= covered && end(*stream, from) > covered)
            {
                covered = end(*stream, from);
                grew = true;
            }
        }
    }
    if (covered < largest)
        return false;
    if (extent)
        *extent = largest;
    return true;
}

} // namespace

namespace
{

// Sums of contiguous streams carry the parallel branches into the mix: vectorized, with the
// same addition per sample, so the result does not change.
VELMO_VECTORIZE void AddContiguous(const float* in, float* out, int n)
{
    for (int k = 0; k < n; ++k)
        out[k] = FlushToZero(in[k] + out[k]);
}

} // namespace

VELMO_KERNEL void ScaleSamples(const float* const* in, float* const* out, int channels, float gain, int n)
{
    for (int c = 0; c < channels; ++c)
    {
        const float* source = in[c];
        float* target = out[c];
        for (int k = 0; k < n; ++k)
            target[k] = FlushToZero(source[k] * gain);
    }
}

VELMO_KERNEL void ScaleSamples(const float* const* in, float* const* out, int channels, const float* gains,
                               int offset, int n)
{
    for (int c = 0; c < channels; ++c)
    {
        const float* source = in[c] + offset;
        float* target = out[c] + offset;
        for (int k = 0; k < n; ++k)
            target[k] = FlushToZero(source[k] * gains[k]);
    }
}

VELMO_KERNEL void ScaleSamplesInDouble(const float* const* in, float* const* out, int channels, const double* gains,
                                       int n)
{
    for (int c = 0; c < channels; ++c)
    {
        const float* source = in[c];
        float* target = out[c];
        const double gain = gains[c];
        for (int k = 0; k < n; ++k)
            target[k] = FlushToZero(float(double(source[k]) * gain));
    }
}

void AddLayout(const IAudioStream::SLayout& from, IAudioStream& destination, int n)
{
    if (n < 1 || !from.samples)
        return;
    float* out = destination.GetSamplesForWrite();
    if (!out)
        return;
    const IAudioStream::SLayout to = destination.GetLayout();
    const float* in = from.samples;
    const int inStride = from.stride;
    const int outStride = to.stride;
    n = Reach(Reach(n, inStride, from.length), outStride, to.length);
    if (inStride == 1 && outStride == 1)
    {
        AddContiguous(in, out, n);
        return;
    }
    for (int k = 0; k < n; ++k)
    {
        float& sample = out[Offset(k, outStride)];
        sample = Flush(in[Offset(k, inStride)] + sample);
    }
}

void AddStream(const IAudioStream& source, IAudioStream& destination, int n)
{
    if (n < 1 || source.IsSilent())
        return;
    // One call per side for pointer, length and stride: short blocks add often.
    const IAudioStream::SLayout from = ReadLayout(source);
    if (!from.samples)
    {
        // A sounding source without samples still takes the destination out of silence.
        destination.GetSamplesForWrite();
        return;
    }
    AddLayout(from, destination, n);
}

void AddStreams(const AudioStreamVector& sources, AudioStreamVector& destinations, int n)
{
    if (n <= 0)
        return;
    const int common = std::min(sources.GetCount(), destinations.GetCount());
    if (common <= 0)
        return;
    const int count = destinations.GetCount();
    for (int i = 0; i < count; ++i)
    {
        const IAudioStream* source = sources.GetAt(std::min(i, common - 1));
        IAudioStream* destination = destinations.GetAt(i);
        if (source && destination)
            AddStream(*source, *destination, n);
    }
}

void CopyStream(const IAudioStream& source, IAudioStream& destination, int n)
{
    if (&source == &destination)
        return;
    // One call per side for pointer, length and stride: short blocks copy often.
    const IAudioStream::SLayout from = ReadLayout(source);
    const IAudioStream::SLayout to = destination.GetLayout();
    if (from.samples == to.samples && from.stride == to.stride)
        return;
    if (n <= from.length && n == to.length && source.IsSilent())
    {
        destination.SetSilent(true);
        return;
    }
    const Reader in = from.samples ? Reader{from.samples, from.stride, from.length} : Reader{&silentSample, 0, 0};
    float* out = destination.GetSamplesForWrite();
    const int outStride = to.stride;
    if (outStride == 0 && n > 0)
        n = 1;
    if (!out || (out == in.samples && outStride == in.stride))
        return;
    n = Reach(Reach(n, in.stride, in.length), outStride, to.length);
    if (n <= 0)
        return;
    if (in.stride == 1 && outStride == 1)
    {
        std::memmove(out, in.samples, size_t(n) * sizeof(float));
        return;
    }
    // Bit for bit: moved as integers so that no value is rounded or quieted.
    for (int k = 0; k < n; ++k)
        std::memcpy(&out[Offset(k, outStride)], &in.samples[Offset(k, in.stride)], sizeof(float));
}

void CopyStreams(const AudioStreamVector& sources, AudioStreamVector& destinations, int n)
{
    // In place (one vector for both): every stream would be copied onto itself.
    if (&sources == &destinations)
        return;
    const int common = std::min(sources.GetCount(), destinations.GetCount());
    if (common <= 0)
        return;
    const int count = destinations.GetCount();
    for (int i = 0; i < count; ++i)
    {
        const IAudioStream* source = sources.GetAt(std::min(i, common - 1));
        IAudioStream* destination = destinations.GetAt(i);
        if (source && destination)
            CopyStream(*source, *destination, n);
    }
}

void CopyStreamsSilenceRest(const AudioStreamVector& sources, AudioStreamVector& destinations, int n)
{
    // In place: every stream is its own source and none is left to silence.
    if (&sources == &destinations)
        return;
    const int common = std::min(sources.GetCount(), destinations.GetCount());
    const int count = destinations.GetCount();
    for (int i = 0; i < count; ++i)
    {
        IAudioStream* destination = destinations.GetAt(i);
        if (!destination)
            continue;
        if (i < common)
        {
            if (const IAudioStream* source = sources.GetAt(i))
                CopyStream(*source, *destination, n);
        }
        else
            SilenceStream(*destination, n);
    }
}

void SilenceStream(IAudioStream& stream, int n)
{
    stream.SilenceFirst(n);
}

void SilenceStreams(AudioStreamVector& streams, int n)
{
    const int count = streams.GetCount();
    for (int i = 0; i < count; ++i)
        if (IAudioStream* stream = streams.GetAt(i))
            SilenceStream(*stream, n);
}

void ClearStream(IAudioStream& stream)
{
    float* samples = stream.GetSamplesForWrite();
    const int stride = stream.GetStride();
    const int length = stream.GetLength();
    const int count = length <= 0 ? 0 : (stride == 0 ? 1 : length);
    if (samples)
        for (int k = 0; k < count; ++k)
            samples[Offset(k, stride)] = 0.0f;
    stream.SetSilent(true);
}

void ClearStreams(AudioStreamVector& streams)
{
    const int count = streams.GetCount();
    for (int i = 0; i < count; ++i)
        if (IAudioStream* stream = streams.GetAt(i))
            ClearStream(*stream);
}

void InvertStreams(AudioStreamVector& streams, int n)
{
    const int count = streams.GetCount();
    for (int i = 0; i < count; ++i)
    {
        IAudioStream* stream = streams.GetAt(i);
        if (!stream)
            continue;
        const int length = stream->GetLength();
        if (length == n && stream->IsSilent())
            continue;
        float* samples = stream->GetSamplesForWrite();
        if (!samples)
            continue;
        const int stride = stream->GetStride();
        // A constant stream is one value: flipping it n times would depend on n's parity.
        const int m = stride == 0 ? std::min(n, 1) : Reach(n, stride, length);
        for (int k = 0; k < m; ++k)
        {
            float& sample = samples[Offset(k, stride)];
            sample = -sample;
        }
    }
}

bool CrossfadeStreams(const AudioStreamVector& from, const AudioStreamVector& to, AudioStreamVector& destinations,
                      int n, float& position, float step, int channelLimit)
{
    int count = destinations.GetCount();
    if (channelLimit >= 0)
        count = std::min(count, channelLimit);
    float reached = position;
    bool any = false;
    for (int i = 0; i < count; ++i)
    {
        IAudioStream* destination = destinations.GetAt(i);
        if (!destination)
            continue;
        const Reader a = ReadOf(SourceAt(from, i));
        const Reader b = ReadOf(SourceAt(to, i));
        const int stride = destination->GetStride();
        const int length = destination->GetLength();
        float* out = destination->GetSamplesForWrite();
        float current = position;
        if (out)
        {
            const int m = Reach(Reach(Reach(n, stride, length), a.stride, a.length), b.stride, b.length);
            CrossfadeSamples(a, b, out, stride, m, current, step);
        }
        reached = current;
        any = true;
    }
    if (any)
        position = reached;
    return IsRunning(position);
}

bool IsStreamBelowThreshold(const IAudioStream& stream, float threshold)
{
    if (stream.IsSilent())
        return true;
    const float* samples = ReadSamples(stream);
    const int length = stream.GetLength();
    if (!samples || length <= 0)
        return true;
    const int stride = stream.GetStride();
    if (stride == 0)
        return !(std::fabs(samples[0]) >= threshold);
    for (int k = 0; k < length; ++k)
        if (std::fabs(samples[Offset(k, stride)]) > threshold)
            return false;
    return true;
}

bool IsStreamEqual(const IAudioStream& a, const IAudioStream& b, int64_t n)
{
    const int64_t lengthA = a.GetLength();
    const int64_t lengthB = b.GetLength();
    if (n < 0)
        n = std::max(lengthA, lengthB);
    if ((lengthA < n) != (lengthB < n))
        return false;
    const int64_t m = std::min({n, lengthA, lengthB});
    const float* samplesA = ReadSamples(a);
    const float* samplesB = ReadSamples(b);
    const int strideA = a.GetStride();
    const int strideB = b.GetStride();
    if ((samplesA == samplesB && strideA == strideB) || !samplesA || !samplesB || m <= 0)
        return true;
    for (int64_t k = 0; k < m; ++k)
        if (samplesA[k * strideA] != samplesB[k * strideB])
            return false;
    return true;
}

bool AreStreamsEqual(const AudioStreamVector& a, const AudioStreamVector& b, int64_t n)
{
    const int count = a.GetCount();
    if (count != b.GetCount())
        return false;
    for (int i = 0; i < count; ++i)
    {
        const IAudioStream* streamA = a.GetAt(i);
        const IAudioStream* streamB = b.GetAt(i);
        if (!streamA || !streamB)
        {
            if (streamA != streamB)
                return false;
            continue;
        }
        if (!IsStreamEqual(*streamA, *streamB, n))
            return false;
    }
    return true;
}

bool StreamsOverlap(const IAudioStream& a, const IAudioStream& b)
{
    const int lengthA = a.GetLength();
    const int lengthB = b.GetLength();
    if (lengthA <= 0 || lengthB <= 0)
        return false;
    if (&a == &b)
        return true;
    const uintptr_t firstA = reinterpret_cast<uintptr_t>(ReadSamples(a));
    const uintptr_t firstB = reinterpret_cast<uintptr_t>(ReadSamples(b));
    if (!firstA || !firstB)
        return false;
    const uintptr_t lastA = firstA + uintptr_t(Offset(lengthA - 1, a.GetStride()) * int64_t(sizeof(float)));
    const uintptr_t lastB = firstB + uintptr_t(Offset(lengthB - 1, b.GetStride()) * int64_t(sizeof(float)));
    const uintptr_t lower = std::max(std::min(firstA, lastA), std::min(firstB, lastB));
    const uintptr_t upper = std::min(std::max(firstA, lastA), std::max(firstB, lastB));
    return lower <= upper;
}

float* GetInterleavedBuffer(const AudioStreamVector& streams, int64_t* span)
{
    if (span)
        *span = 0;
    Interleaving layout;
    int64_t extent = 0;
    if (!FindInterleaving(streams, layout, &extent))
        return nullptr;
    if (span)
        *span = extent;
    return reinterpret_cast<float*>(layout.base);
}

int GetInterleavedChannelIndex(const AudioStreamVector& streams, int index)
{
    if (index < 0 || index >= streams.GetCount())
        return -1;
    Interleaving layout;
    if (!FindInterleaving(streams, layout, nullptr))
        return -1;
    const uintptr_t bytes = reinterpret_cast<uintptr_t>(ReadSamples(*streams.GetAt(index))) - layout.base;
    return int(bytes / sizeof(float));
}

} // namespace Velmo::Audio::DSP
