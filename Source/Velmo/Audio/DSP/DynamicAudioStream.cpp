/*
 * Holds the slower paths of a sample buffer whose silent flag and contents change together. A
 * silence change sets clearPending, then zero-fills at once or leaves that to the next pointer
 * access. Growing leaves silence the same way before the storage is extended.
 */
#include "Velmo/Audio/DSP/DynamicAudioStream.h"

#include <cstring>

namespace Velmo::Audio::DSP
{

CDynamicAudioStream::CDynamicAudioStream(const CDynamicAudioStream& source)
    : deferredClear(source.deferredClear), samples(source.samples), silent(source.silent),
      clearPending(source.clearPending)
{
}

CDynamicAudioStream& CDynamicAudioStream::operator=(const CDynamicAudioStream& source)
{
    if (this != &source)
    {
        samples = source.samples;
        silent = source.silent;
        clearPending = source.clearPending;
    }
    return *this;
}

void CDynamicAudioStream::SilenceFirst(int n)
{
    if (n == samples.size)
    {
        SetSilent(true);
        return;
    }
    // Also takes the stream out of silence; null when it is empty.
    float* first = GetSamplesForWrite();
    const int count = SamplesWithin(n, samples.size, 1);
    for (int k = 0; first && k < count; ++k)
        first[k] = 0.0f;
}

void CDynamicAudioStream::SetSilent(bool value)
{
    if (value == silent)
        return;
    silent = value;
    clearPending = true;
    if (!deferredClear)
        ZeroSamples();
}

void CDynamicAudioStream::Resize(int count, bool allowShrink)
{
    if (count < 0)
        count = 0;
    const int oldLength = samples.size;
    // Runs before the size changes, so an immediate fill covers just the old length: growing a
    // silent stream from 64 to 128 zeroes 64 samples here and the other 64 below.
    if (count > oldLength)
        SetSilent(false);
    samples.SetSize(count, allowShrink);
    // The storage comes from array new of floats, which leaves them indeterminate.
    if (count > oldLength)
        std::memset(samples.data + oldLength, 0, size_t(count - oldLength) * sizeof(float));
}

void CDynamicAudioStream::ZeroSamples()
{
    clearPending = false;
    if (samples.size > 0)
        std::memset(samples.data, 0, size_t(samples.size) * sizeof(float));
}

} // namespace Velmo::Audio::DSP
