#pragma once

#include <vector>

#include "Velmo/Containers/Vector.h"

namespace Velmo::Audio::DSP
{

// A growable collection that owns elements of class C (derived from I) and shows them as
// IVector<I>. Copying copies every element. Resizing default-constructs new elements and
// destroys removed ones; element addresses stay valid until the next resize. Not
// thread-safe; descriptor collections are built once and then only read.
template <class C, class I>
class TDynamicCollection : public virtual Containers::IVector<I>
{
public:
    TDynamicCollection() = default;
    explicit TDynamicCollection(int count) { Resize(count); }

    int GetCount() const override { return int(items.size()); }
    const I* GetAt(int index) const override { return &items[index]; }
    I* GetAt(int index) override { return &items[index]; }

    // A negative count empties the collection.
    void Resize(int count) { items.resize(count > 0 ? size_t(count) : 0); }
    void Add(const C& item) { items.push_back(item); }
    void Clear() { items.clear(); }

    C& operator[](int index) { return items[index]; }
    const C& operator[](int index) const { return items[index]; }

    std::vector<C> items;
};

} // namespace Velmo::Audio::DSP
