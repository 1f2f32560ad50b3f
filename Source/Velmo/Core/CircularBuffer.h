#pragma once

// A ring of samples whose size is 0 or a power of two, so that positions wrap with the mask.
// The ring only holds the storage and the write index; its users read and write through
// `samples`, `mask` and `writeIndex` and clear the storage themselves (a resize leaves the
// new samples uncleared and the write index as it was). Copyable (copies the samples);
// single-threaded.

#include <algorithm>
#include <utility>

#include "Velmo/Core/ConstCount.h"
#include "Velmo/Core/Count.h"

namespace Velmo::Core
{

template <class T>
class TCircularBuffer : public virtual Containers::ICount, public virtual Containers::IConstCount
{
public:
    static constexpr int MaxSize = 1 << 30;

    explicit TCircularBuffer(int count = 0) { SetCount(count); }
    TCircularBuffer(const TCircularBuffer& source)
        : ICount(), IConstCount(), samples(source.size > 0 ? new T[size_t(source.size)] : nullptr),
          mask(source.mask), writeIndex(source.writeIndex), size(source.size)
    {
        std::copy_n(source.samples, size, samples);
    }
    TCircularBuffer& operator=(const TCircularBuffer& source)
    {
        if (this != &source)
        {
            TCircularBuffer copy(source);
            std::swap(samples, copy.samples);
            mask = copy.mask;
            writeIndex = copy.writeIndex;
            std::swap(size, copy.size);
        }
        return *this;
    }
    ~TCircularBuffer() override { delete[] samples; }

    int GetCount() const override { return size; }
    // 0 (or less) frees the storage; any other count is raised to a power of two of at least
    // 2 (1 gives 2, 2401 gives 4096). Reallocates only when the size changes.
    void SetCount(int count) override
    {
        const int newSize = RoundedSize(count);
        if (newSize == size)
            return;
        delete[] samples;
        samples = newSize > 0 ? new T[size_t(newSize)] : nullptr;
        size = newSize;
        mask = newSize > 0 ? newSize - 1 : 0;
    }

    // Zeros every sample and puts the write index at 0.
    void Clear()
    {
        std::fill_n(samples, size, T(0));
        writeIndex = 0;
    }

    static int RoundedSize(int count)
    {
        if (count <= 0)
            return 0;
        int rounded = 2;
        while (rounded < count && rounded < MaxSize)
            rounded *= 2;
        return rounded;
    }

    T* samples = nullptr;
    int mask = 0;
    // Index of the newest sample.
    int writeIndex = 0;
    int size = 0;
};

} // namespace Velmo::Core
