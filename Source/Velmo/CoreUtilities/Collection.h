#pragma once

#include <type_traits>

#include "Velmo/Containers/Vector.h"

namespace Velmo::CoreUtilities
{

namespace Detail
{
// Storage and read access of TCollection.
template <typename C, typename I, typename V>
class TCollectionStorage : public V
{
public:
    template <typename Initial = C>
    explicit TCollectionStorage(int count, const Initial* initial)
        : count(count > 0 ? count : 0)
    {
        if (this->count == 0)
            return;
        items = new C*[this->count];
        for (int i = 0; i < this->count; ++i)
            items[i] = initial ? new C(initial[i]) : new C();
    }

    ~TCollectionStorage() override
    {
        for (int i = 0; i < count; ++i)
            delete items[i];
        delete[] items;
        items = nullptr;
        count = 0;
    }

    TCollectionStorage(const TCollectionStorage&) = delete;
    TCollectionStorage& operator=(const TCollectionStorage&) = delete;

    int GetCount() const override { return count; }
    const I* GetAt(int index) const override { return items[index]; }

    // The element itself, for the owner to configure.
    C& operator[](int index) { return *items[index]; }
    const C& operator[](int index) const { return *items[index]; }

protected:
    C** items = nullptr;
    int count = 0;
};
} // namespace Detail

// A fixed number of separately allocated C elements, seen through interface
// I (C derives from I and has a virtual destructor). V is the vector
// interface it is shown as: IVector<I> (writable, the default) or
// IConstVector<I> (read-only). The collection owns its elements; it is not
// copyable.
template <typename C, typename I, typename V = Velmo::Containers::IVector<I>>
class TCollection : public Detail::TCollectionStorage<C, I, V>
{
    using Base = Detail::TCollectionStorage<C, I, V>;

public:
    // `count` elements, each built from the matching element of `initial`
    // when given (for CDirty: an array of flags), default-constructed otherwise.
    template <typename Initial = C>
    explicit TCollection(int count, const Initial* initial = nullptr) : Base(count, initial)
    {
    }

    using Base::GetAt;
    I* GetAt(int index) override { return this->items[index]; }
};

// The read-only form: no writable access through the interface.
template <typename C, typename I>
class TCollection<C, I, Velmo::Containers::IConstVector<I>>
    : public Detail::TCollectionStorage<C, I, Velmo::Containers::IConstVector<I>>
{
    using Base = Detail::TCollectionStorage<C, I, Velmo::Containers::IConstVector<I>>;

public:
    template <typename Initial = C>
    explicit TCollection(int count, const Initial* initial = nullptr) : Base(count, initial)
    {
    }
};

} // namespace Velmo::CoreUtilities
