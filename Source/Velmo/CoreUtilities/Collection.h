#pragma once

#include "Velmo/Containers/Vector.h"

namespace Velmo::CoreUtilities
{

// A fixed number of separately allocated C elements, seen through interface
// I (C derives from I and has a virtual destructor). The collection owns its
// elements; it is not copyable.
template <typename C, typename I, typename V = Velmo::Containers::IVector<I>>
class TCollection : public V
{
public:
    // `count` elements, each built from the matching element of `initial`
    // when given (for CDirty: an array of flags), default-constructed otherwise.
    template <typename Initial = C>
    explicit TCollection(int count, const Initial* initial = nullptr)
        : count(count > 0 ? count : 0)
    {
        if (this->count == 0)
            return;
        items = new C*[this->count];
        for (int i = 0; i < this->count; ++i)
            items[i] = initial ? new C(initial[i]) : new C();
    }

    ~TCollection() override
    {
        for (int i = 0; i < count; ++i)
            delete items[i];
        delete[] items;
        items = nullptr;
        count = 0;
    }

    TCollection(const TCollection&) = delete;
    TCollection& operator=(const TCollection&) = delete;

    int GetCount() const override { return count; }
    const I* GetAt(int index) const override { return items[index]; }
    I* GetAt(int index) override { return items[index]; }

private:
    C** items = nullptr;
    int count = 0;
};

} // namespace Velmo::CoreUtilities
