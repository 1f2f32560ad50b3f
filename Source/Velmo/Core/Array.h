#pragma once

// A plain, non-polymorphic array with an optional allocator, used for audio streams, MIDI
// event buffers, parameter values and pointer lists.
//
// With constructOnSize (the default) only the first `size` elements are live: elements are
// constructed when the size grows and destroyed when it shrinks. Without it all `capacity`
// elements are live all the time. The storage never shrinks through SetSize, and grows to
// exactly the requested size (no growth factor). Single-threaded.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

namespace Velmo::Core
{

// Provides and frees the storage of an Array.
class IAllocator
{
public:
    virtual void* Allocate(size_t bytes) = 0;
    virtual void Free(void* pointer, size_t bytes) = 0;
    // A new allocator of the same kind; the caller owns it.
    virtual IAllocator* Clone() const = 0;
    virtual ~IAllocator() = default;
};

template <class T>
class Array
{
    static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__, "Array storage is not over-aligned");

public:
    Array() = default;
    // Keeps a clone of `allocator` (when not null); the caller keeps its own.
    explicit Array(IAllocator* allocator) : allocator(allocator ? allocator->Clone() : nullptr) {}

    // A copy of `source`'s elements, with capacity = size = the source's size and the
    // source's constructOnSize; keeps a clone of `allocator` (not the source's).
    Array(const Array& source, IAllocator* allocator = nullptr)
        : capacity(source.size), size(source.size), constructOnSize(source.constructOnSize),
          allocator(allocator ? allocator->Clone() : nullptr)
    {
        data = AllocateStorage(capacity);
        std::uninitialized_copy_n(source.data, size, data);
    }

    Array(Array&& other) noexcept
        : capacity(std::exchange(other.capacity, 0)), size(std::exchange(other.size, 0)),
          constructOnSize(other.constructOnSize), data(std::exchange(other.data, nullptr)),
          allocator(std::exchange(other.allocator, nullptr))
    {
    }

    // Copies the source's elements; the storage never shrinks. Afterwards constructOnSize
    // takes the source's value.
    Array& operator=(const Array& source)
    {
        if (this == &source)
            return *this;
        const int count = source.size;
        if (count > capacity)
        {
            const int live = ReallocateStorage(count);
            std::copy_n(source.data, live, data);
            std::uninitialized_copy_n(source.data + live, count - live, data + live);
            capacity = count;
        }
        else
        {
            const int live = LiveCount();
            std::copy_n(source.data, std::min(count, live), data);
            if (count > live)
                std::uninitialized_copy_n(source.data + live, count - live, data + live);
            else if (constructOnSize)
                std::destroy(data + count, data + size);
        }
        size = count;
        SetConstructOnSize(source.constructOnSize);
        return *this;
    }

    Array& operator=(Array&& other) noexcept
    {
        if (this != &other)
        {
            std::swap(capacity, other.capacity);
            std::swap(size, other.size);
            std::swap(constructOnSize, other.constructOnSize);
            std::swap(data, other.data);
            std::swap(allocator, other.allocator);
        }
        return *this;
    }

    ~Array()
    {
        std::destroy_n(data, LiveCount());
        FreeStorage(data, capacity);
        delete allocator;
    }

    // New storage for exactly `newCapacity` elements, keeping the first live ones that fit.
    // The array stays consistent: capacity = newCapacity, size cut to it, and without
    // constructOnSize every new slot constructed. Returns the number of elements live before.
    int Reallocate(int newCapacity)
    {
        newCapacity = std::max(newCapacity, 0);
        if (newCapacity == capacity)
            return LiveCount();
        const int live = ReallocateStorage(newCapacity);
        capacity = newCapacity;
        size = std::min(size, newCapacity);
        if (!constructOnSize)
            std::uninitialized_value_construct(data + std::min(live, newCapacity), data + newCapacity);
        return live;
    }

    // New elements are value-initialized: null pointers, zero numbers, default-constructed objects.
    void SetSize(int newSize)
    {
        Resize(newSize, [](T* first, T* last) { std::uninitialized_value_construct(first, last); },
               [](T*, T*) {});
    }

    // As SetSize, with every new slot set to `fill`.
    void SetSize(int newSize, const T& fill)
    {
        Resize(newSize, [&fill](T* first, T* last) { std::uninitialized_fill(first, last, fill); },
               [&fill](T* first, T* last) { std::fill(first, last, fill); });
    }

    bool GetConstructOnSize() const { return constructOnSize; }

    // Turning it off constructs the slots from size to capacity, so that every slot is live;
    // turning it on destroys them again.
    void SetConstructOnSize(bool value)
    {
        if (value == constructOnSize)
            return;
        if (value)
            std::destroy(data + size, data + capacity);
        else
            std::uninitialized_value_construct(data + size, data + capacity);
        constructOnSize = value;
    }

    int GetSize() const { return size; }
    int GetCapacity() const { return capacity; }
    T& operator[](int index) { return data[index]; }
    const T& operator[](int index) const { return data[index]; }

    int capacity = 0;
    int size = 0;

private:
    bool constructOnSize = true;

public:
    T* data = nullptr;

private:
    IAllocator* allocator = nullptr;

    int LiveCount() const { return constructOnSize ? size : capacity; }

    T* AllocateStorage(int count)
    {
        if (count < 1)
            return nullptr;
        const size_t bytes = size_t(count) * sizeof(T);
        return static_cast<T*>(allocator ? allocator->Allocate(bytes) : ::operator new[](bytes));
    }

    void FreeStorage(T* storage, int count)
    {
        if (!storage)
            return;
        if (allocator)
            allocator->Free(storage, size_t(count) * sizeof(T));
        else
            ::operator delete[](storage);
    }

    // Replaces the storage by one of `newCapacity` slots holding copies of the first
    // min(newCapacity, live) live elements; the old elements are destroyed and the old
    // storage freed. Leaves capacity and size to the caller; returns the live count.
    int ReallocateStorage(int newCapacity)
    {
        const int live = LiveCount();
        if (newCapacity == capacity)
            return live;
        T* fresh = AllocateStorage(newCapacity);
        const int keep = std::min(newCapacity, live);
        if (keep > 0)
            std::uninitialized_copy(data, data + keep, fresh);
        std::destroy_n(data, live);
        FreeStorage(data, capacity);
        data = fresh;
        return live;
    }

    // `construct` makes new elements in raw slots; `refill` rewrites slots that are already
    // live (without constructOnSize) when the size grows over them.
    template <class Construct, class Refill>
    void Resize(int newSize, Construct construct, Refill refill)
    {
        newSize = std::max(newSize, 0);
        if (newSize == size)
            return;
        if (newSize > capacity)
        {
            const int live = ReallocateStorage(newSize);
            if (!constructOnSize && live > size)
                refill(data + size, data + live);
            construct(data + live, data + newSize);
            capacity = newSize;
        }
        else if (constructOnSize)
        {
            if (newSize > size)
                construct(data + size, data + newSize);
            else
                std::destroy(data + newSize, data + size);
        }
        else if (newSize > size)
        {
            refill(data + size, data + newSize);
        }
        size = newSize;
    }
};

} // namespace Velmo::Core
