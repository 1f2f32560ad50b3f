/*
 * Owns the ring's heap storage and keeps data, size and mask in step: without storage, data is
 * null and both numbers are 0. Construction and Reserve go through SetSize, which discards the old
 * samples, so Clear must follow wherever zeros are expected.
 */
#include "Velmo/Audio/DSP/Algorithm/CircularAudioBuffer.h"

#include <algorithm>
#include <new>

namespace Velmo::Audio::DSP::Algorithm
{

CCircularAudioBuffer::CCircularAudioBuffer(int n)
{
    SetSize(n);
    Clear();
}

CCircularAudioBuffer::CCircularAudioBuffer(const CCircularAudioBuffer& source)
    : position(source.position), size(source.size), mask(source.mask)
{
    if (source.data && size > 0)
    {
        data = new float[size_t(size)];
        std::copy_n(source.data, size, data);
    }
}

CCircularAudioBuffer& CCircularAudioBuffer::operator=(const CCircularAudioBuffer& source)
{
    if (this != &source)
    {
        // Copying first means that a throwing allocation leaves this object untouched; the old
        // storage is freed with the temporary.
        CCircularAudioBuffer copy(source);
        std::swap(data, copy.data);
        std::swap(size, copy.size);
        std::swap(mask, copy.mask);
        position = copy.position;
    }
    return *this;
}

CCircularAudioBuffer::~CCircularAudioBuffer()
{
    delete[] data;
}

bool CCircularAudioBuffer::SetSize(int n)
{
    if (n <= 0)
        return false;
    int rounded = 2;
    // For n = 1000 the doubling stops at 1024, giving mask 1023. The 1 << 30 limit keeps it from
    // overflowing int.
    while (rounded < n && rounded < (1 << 30))
        rounded *= 2;
    // The previous samples are freed here, and success is reported as success.
    delete[] data;
    data = new (std::nothrow) float[size_t(rounded)];
    if (!data)
    {
        size = mask = 0;
        return false;
    }
    size = rounded;
    mask = rounded - 1;
    return true;
}

bool CCircularAudioBuffer::Reserve(int n)
{
    if (size >= n)
        return false;
    return SetSize(n);
}

void CCircularAudioBuffer::Clear()
{
    if (data)
        std::fill_n(data, size, 0.0f);
}

} // namespace Velmo::Audio::DSP::Algorithm
