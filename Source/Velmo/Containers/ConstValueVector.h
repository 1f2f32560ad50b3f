#pragma once

#include "Velmo/Core/ConstCount.h"

namespace Velmo::Containers
{

// Read-only indexed access to values of type T (T may be a reference type).
// Indexes run from 0 to GetCount() - 1 and are not checked.
template <typename T>
class IConstValueVector : public virtual IConstCount
{
public:
    virtual T GetValue(int index) const = 0;
};

} // namespace Velmo::Containers
