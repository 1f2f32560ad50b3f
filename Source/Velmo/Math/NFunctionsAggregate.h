#pragma once

#include <vector>

#include "Velmo/Core/ConstCount.h"
#include "Velmo/Core/Count.h"
#include "Velmo/Math/Function.h"

namespace Velmo::Math {

// An ordered list of functions of kind I (entries may be null) behind one ownership flag
// (1: the list destroys every non-null entry with itself or when the entry is replaced or
// dropped). The concrete classes decide how the entries make one value.
// Stored form: "functions" holding "itemCount" and "item0", "item1", ... in the typed form.
// Evaluation only reads the entries; SetCount, SetFunction, DeSerialize and destruction must
// not overlap it. Not assignable; copies own clones of the entries.
template <class I>
class TNFunctionsAggregate : public I, public Containers::IConstCount, public Containers::ICount
{
public:
    // `count` null entries.
    TNFunctionsAggregate(int count, int ownership);
    TNFunctionsAggregate& operator=(const TNFunctionsAggregate&) = delete;
    ~TNFunctionsAggregate() override;

    // A copy of the concrete class, owned by the caller.
    virtual TNFunctionsAggregate* DoClone() const = 0;
    I* Clone() const override { return DoClone(); }

    int GetCount() const override { return static_cast<int>(m_functions.size()); }
    // Drops (destroying owned ones) or appends null entries; a negative count is ignored.
    void SetCount(int count) override;
    // An index outside the list is ignored. An owned entry replaced by a different object is
    // destroyed; the ownership flag does not change.
    void SetFunction(int index, I* function);
    // Null outside the list.
    const I* GetFunction(int index) const;
    int GetOwnership() const { return m_ownership; }

    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // Afterwards the list owns its entries; borrowed entries are never modified. A complete
    // stream without a readable "functions" empties the list and fails; a partial one leaves
    // the list unchanged, failing only when the stored count was refused as corrupt. A stored null entry
    // keeps an owned entry but never a borrowed one, which is cleared instead (the list
    // would otherwise come to own an object that is not its own).
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

protected:
    TNFunctionsAggregate(const TNFunctionsAggregate& other);

    std::vector<I*> m_functions;
    int m_ownership;

private:
    void DestroyFrom(int index);
};

extern template class TNFunctionsAggregate<IFunction>;

} // namespace Velmo::Math
