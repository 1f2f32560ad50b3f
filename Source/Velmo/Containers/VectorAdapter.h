#pragma once

#include "Velmo/Containers/Vector.h"

namespace Velmo::Containers
{

// A view of `count` consecutive elements of an array of T, from `first` on, each seen
// through interface I (T derives from I). The view owns nothing; the array must outlive it
// and keep its address. No index check.
template <class T, class I>
class TVectorAdapter : public virtual IVector<I>
{
public:
    TVectorAdapter() = default;
    TVectorAdapter(T* storage, int first, int count) : first(first), count(count), storage(storage) {}

    int GetCount() const override { return count; }
    const I* GetAt(int index) const override { return &storage[first + index]; }
    I* GetAt(int index) override { return &storage[first + index]; }

    void Set(T* newStorage, int newFirst, int newCount)
    {
        storage = newStorage;
        first = newFirst;
        count = newCount;
    }

    int first = 0;
    int count = 0;
    T* storage = nullptr;
};

// The read-only form of TVectorAdapter.
template <class T, class I>
class TConstVectorAdapter : public virtual IConstVector<I>
{
public:
    TConstVectorAdapter() = default;
    TConstVectorAdapter(const T* storage, int first, int count) : first(first), count(count), storage(storage) {}

    int GetCount() const override { return count; }
    const I* GetAt(int index) const override { return &storage[first + index]; }

    void Set(const T* newStorage, int newFirst, int newCount)
    {
        storage = newStorage;
        first = newFirst;
        count = newCount;
    }

    int first = 0;
    int count = 0;
    const T* storage = nullptr;
};

} // namespace Velmo::Containers
