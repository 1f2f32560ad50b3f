/*
 * Emits the compiled code of the lookup-table curves and of their factories behind IFunction, for
 * float and double tables under three interpolation rules. A curve hands Evaluate on to its table,
 * and Serialize and DeSerialize to the table's record. A further table type needs a class id and
 * an extern declaration in the header, then an entry in both lists below.
 */
#include "Velmo/Math/LUTFunction.h"

#include "Velmo/Runtime/StaticFactory.h"

namespace Velmo::Math
{

template class TLUTFunction<Core::TLookupTable<float, Core::TNearestInterpolator<float, float>>>;
template class TLUTFunction<Core::TLookupTable<float, Core::TLinearInterpolator<float, float>>>;
template class TLUTFunction<Core::TLookupTable<float, Core::TConstrainedSplineInterpolator<float, float>>>;
// The float curves round Evaluate's double argument to float before the lookup; these keep it in
// double throughout.
template class TLUTFunction<Core::TLookupTable<double, Core::TNearestInterpolator<double, double>>>;
template class TLUTFunction<Core::TLookupTable<double, Core::TLinearInterpolator<double, double>>>;
template class TLUTFunction<Core::TLookupTable<double, Core::TConstrainedSplineInterpolator<double, double>>>;

} // namespace Velmo::Math

// Placed at global scope because an explicit instantiation must stand in a namespace enclosing the
// template's own, and Velmo::Math does not enclose Velmo::Runtime.
template struct Velmo::Runtime::TStaticFactory<
    Velmo::Math::TLUTFunction<Velmo::Core::TLookupTable<float, Velmo::Core::TNearestInterpolator<float, float>>>,
    Velmo::Math::IFunction>;
template struct Velmo::Runtime::TStaticFactory<
    Velmo::Math::TLUTFunction<Velmo::Core::TLookupTable<float, Velmo::Core::TLinearInterpolator<float, float>>>,
    Velmo::Math::IFunction>;
template struct Velmo::Runtime::TStaticFactory<
    Velmo::Math::TLUTFunction<
        Velmo::Core::TLookupTable<float, Velmo::Core::TConstrainedSplineInterpolator<float, float>>>,
    Velmo::Math::IFunction>;
template struct Velmo::Runtime::TStaticFactory<
    Velmo::Math::TLUTFunction<Velmo::Core::TLookupTable<double, Velmo::Core::TNearestInterpolator<double, double>>>,
    Velmo::Math::IFunction>;
template struct Velmo::Runtime::TStaticFactory<
    Velmo::Math::TLUTFunction<Velmo::Core::TLookupTable<double, Velmo::Core::TLinearInterpolator<double, double>>>,
    Velmo::Math::IFunction>;
template struct Velmo::Runtime::TStaticFactory<
    Velmo::Math::TLUTFunction<
        Velmo::Core::TLookupTable<double, Velmo::Core::TConstrainedSplineInterpolator<double, double>>>,
    Velmo::Math::IFunction>;
