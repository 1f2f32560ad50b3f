#pragma once

#include "Velmo/Containers/ConstValueVector.h"
#include "Velmo/Core/DynamicVector.h"

namespace Velmo::Containers
{

// A vector of pointers to T seen as values of type R (typically const T&).
// The owner fills the pointers through the vector operations; the objects
// are not owned and must outlive their use, and a slot must hold an object
// before its value is read. Like the vector it is, a reallocation does not
// keep the pointers.
template <typename T, typename R>
class TPointersValueVector : public Velmo::Core::TNCDynamicVector<T*, Velmo::Core::CStepGrowthStrategy>,
                             public IConstValueVector<R>
{
    using Base = Velmo::Core::TNCDynamicVector<T*, Velmo::Core::CStepGrowthStrategy>;

public:
    // `count` null pointers.
    explicit TPointersValueVector(int count = 0) : Base(count) {}

    int GetCount() const override { return this->size; }
    R GetValue(int index) const override { return *this->data[index]; }
};

} // namespace Velmo::Containers
