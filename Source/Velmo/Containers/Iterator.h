#pragma once

#include "Velmo/Containers/ConstIterator.h"

namespace Velmo::Containers
{

// Forward iteration over modifiable elements of type T.
template <typename T>
class IIterator : public virtual IConstIterator<T>
{
public:
    using IConstIterator<T>::Get;
    virtual T* Get() = 0;
};

} // namespace Velmo::Containers
