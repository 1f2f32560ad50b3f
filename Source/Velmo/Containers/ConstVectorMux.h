#pragma once

#include "Velmo/Containers/ConstVector.h"

namespace Velmo::Containers
{

// Two read-only vectors shown one after the other: the elements of `first`,
// then those of `second`. Both counts are asked again at every call, so the
// mux follows changes of either source. Neither source is owned; both must
// outlive the mux. Copyable (the copy shows the same sources).
template <typename I, typename V = IConstVector<I>>
class TConstVectorMux : public virtual IConstVector<I>
{
public:
    TConstVectorMux(const V* first, const V* second) : first(first), second(second) {}

    int GetCount() const override { return CountOf(first) + CountOf(second); }

    // Index i of `first` below its count, else index i - that count of
    // `second`. Not checked, as for every vector.
    const I* GetAt(int index) const override
    {
        const int firstCount = CountOf(first);
        return index < firstCount ? first->GetAt(index) : second->GetAt(index - firstCount);
    }

    // Exchanges the two sources.
    virtual void Swap()
    {
        const V* held = first;
        first = second;
        second = held;
    }

private:
    static int CountOf(const V* vector) { return vector ? vector->GetCount() : 0; }

    const V* first;
    const V* second;
};

} // namespace Velmo::Containers
