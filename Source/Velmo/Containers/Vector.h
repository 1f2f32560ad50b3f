#pragma once

#include "Velmo/Containers/ConstVector.h"

namespace Velmo::Containers
{

// Indexed access to modifiable elements seen through interface I.
template <typename I>
class IVector : public virtual IConstVector<I>
{
public:
    using IConstVector<I>::GetAt;
    // The element at `index`; null for an empty slot.
    virtual I* GetAt(int index) = 0;
};

} // namespace Velmo::Containers
