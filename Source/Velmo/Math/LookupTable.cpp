/*
 * Emits the table code for float and double under each of the three interpolation rules, matching
 * the extern declarations in the header that refer other units here.
 */
#include "Velmo/Math/LookupTable.h"

namespace Velmo::Core
{

template class TLookupTable<float, TNearestInterpolator<float, float>>;
template class TLookupTable<float, TLinearInterpolator<float, float>>;
template class TLookupTable<float, TConstrainedSplineInterpolator<float, float>>;
template class TLookupTable<double, TNearestInterpolator<double, double>>;
template class TLookupTable<double, TLinearInterpolator<double, double>>;
template class TLookupTable<double, TConstrainedSplineInterpolator<double, double>>;

} // namespace Velmo::Core
