/*
 * Implements a strided view over a float buffer that it either owns or borrows. Construction and
 * assignment go through CopyFrom, which duplicates owned memory and shares borrowed memory, while
 * Release frees only what is owned. The silent mark goes with zeroed samples, so setting it writes
 * the zeros at once.
 */
#include "Velmo/Audio/DSP/AudioStream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Velmo::Audio::DSP
{

CAudioStream::CAudioStream(float* data, int length, int offset, int stride, bool owned)
    : data(data), offset(offset), length(length), stride(stride), owned(owned)
{
}

CAudioStream::CAudioStream(const CAudioStream& source) { CopyFrom(source); }

CAudioStream& CAudioStream::operator=(const CAudioStream& source)
{
    // Releasing first would destroy the source in a self-assignment.
    if (this != &source)
    {
        Release();
        CopyFrom(source);
    }
    return *this;
}

CAudioStream::~CAudioStream() { Release(); }

int64_t CAudioStream::GetBufferExtent() const
{
    // Offset 1, stride 2 and length 4 give 1 + 3 * 2 + 1 = 8 floats; stride 0 gives offset + 1.
    // The 64-bit product avoids int overflow.
    const int64_t first = std::max(offset, 0);
    if (length < 1)
        return first + 1;
    const int64_t last = first + int64_t(length - 1) * stride;
    return std::max(first, last) + 1;
}

void CAudioStream::SilenceFirst(int n)
{
    if (n == length)
    {
        SetSilent(true);
        return;
    }
    // Dropping the mark is fine for samples past n: they were zeroed when it was set.
    silent = false;
    if (!data)
        return;
    float* samples = data + offset;
    const int count = SamplesWithin(n, length, stride);
    for (int k = 0; k < count; ++k)
        samples[int64_t(k) * stride] = 0.0f;
}

void CAudioStream::SetSilent(bool value)
{
    if (value == silent)
        return;
    silent = value;
    if (!silent || !data || length < 1)
        return;
    float* samples = data + offset;
    if (stride == 0)
        samples[0] = 0.0f;
    else if (stride == 1)
        std::memset(samples, 0, size_t(length) * sizeof(float));
    else
        for (int k = 0; k < length; ++k)
            samples[int64_t(k) * stride] = 0.0f;
}

// Overwrites the fields without freeing anything, so an existing view must be released first.
void CAudioStream::CopyFrom(const CAudioStream& source)
{
    offset = source.offset;
    length = source.length;
    stride = source.stride;
    silent = source.silent;
    if (source.owned && source.data)
    {
        // Only the floats the source channel can reach are read: a buffer sized
        // stride * length + offset would run past a stride-0 or offset channel's last sample.
        const int64_t extent = source.GetBufferExtent();
        const int64_t readable = source.length > 0 ? extent : 0;
        // The buffer is zero-initialised because an empty source copies nothing into it.
        data = new float[size_t(extent)]();
        std::memcpy(data, source.data, size_t(readable) * sizeof(float));
        owned = true;
    }
    else
    {
        data = source.data;
        owned = false;
    }
}

void CAudioStream::Release()
{
    if (owned)
        delete[] data;
    data = nullptr;
    offset = 0;
    length = 0;
    stride = 1;
    owned = false;
    silent = false;
}

} // namespace Velmo::Audio::DSP
