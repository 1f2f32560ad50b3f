#pragma once

// The shared stateless instances that combinations, compositions and proxies fall back on
// when a member is not given or cannot be read. They live for the whole process and are
// never owned, so holders that point to them may be destroyed in any order.

#include "Velmo/Math/FunctionsLibrary.h"
#include "Velmo/Math/LibraryBinaryFunction.h"
#include "Velmo/Math/LibraryFunction.h"

namespace Velmo::Math::Detail {

inline IFunction* SharedIdentity()
{
    return TFunction<&FunctionsLibrary::Identity>::GetInstance();
}

inline IBinaryFunction* SharedAverage()
{
    return &TBinaryFunction<&FunctionsLibrary::Average>::GetInstance();
}

} // namespace Velmo::Math::Detail
