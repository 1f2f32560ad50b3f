/*
 * Instantiates the timer proxy template for the string, curve, surface and custom-property kinds;
 * the header declares the same four extern, so a kind listed only there would fail to link.
 */
#include "Velmo/DataModel/Objects/ConstCaptureObjectTimerProxy.h"

namespace Velmo::DataModel
{

template class TConstCaptureObjectTimerProxy<const char*, Objects::IConstStringInfo>;
template class TConstCaptureObjectTimerProxy<const Math::IFunction&, Objects::IConstCurveInfo>;
template class TConstCaptureObjectTimerProxy<const Math::IBinaryFunction&, Objects::IConstSurfaceInfo>;
template class TConstCaptureObjectTimerProxy<const Objects::IDynamicPropertyValue&,
                                             Objects::IConstCustomPropertyInfo>;

} // namespace Velmo::DataModel
