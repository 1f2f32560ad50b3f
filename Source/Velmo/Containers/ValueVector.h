#pragma once

#include "Velmo/Containers/ConstValueVector.h"

namespace Velmo::Containers
{

// Indexed read and write access to values of type T.
template <typename T>
class IValueVector : public virtual IConstValueVector<T>
{
public:
    virtual void SetValue(int index, T value) = 0;
};

} // namespace Velmo::Containers
