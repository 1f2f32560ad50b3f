#pragma once

#include "Velmo/Core/ConstCount.h"

namespace Velmo::Containers
{

// Read-only indexed access to elements seen through interface I.
// Indexes run from 0 to GetCount() - 1 and are not checked.
template <typename I>
class IConstVector : public virtual IConstCount
{
public:
    // The element at `index`; null for an empty slot.
    virtual const I* GetAt(int index) const = 0;
};

} // namespace Velmo::Containers
