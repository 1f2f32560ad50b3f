/*
 * Compiles the one instantiation that the header declares extern, so that other files link to this
 * copy, and instantiates its factory for IFunction.
 */
#include "Velmo/Math/DeprecatedCircularLUTFunction.h"

#include "Velmo/Runtime/StaticFactory.h"

namespace Velmo::Math
{

template class TDeprecatedCircularLUTFunction<Core::TLookupTable<float, Core::TConstrainedSplineInterpolator<float, float>>>;

} // namespace Velmo::Math

template struct Velmo::Runtime::TStaticFactory<
    Velmo::Math::TDeprecatedCircularLUTFunction<
        Velmo::Core::TLookupTable<float, Velmo::Core::TConstrainedSplineInterpolator<float, float>>>,
    Velmo::Math::IFunction>;
