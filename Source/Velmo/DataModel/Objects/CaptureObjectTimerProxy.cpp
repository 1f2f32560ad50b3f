/*
 * Compiles the writable timer proxy for strings, curves, surfaces and custom properties, matching
 * the header's extern declarations; params are not among them.
 */
#include "Velmo/DataModel/Objects/CaptureObjectTimerProxy.h"

namespace Velmo::DataModel
{

template class TCaptureObjectTimerProxy<const char*, Objects::IConstStringInfo>;
template class TCaptureObjectTimerProxy<const Math::IFunction&, Objects::IConstCurveInfo>;
template class TCaptureObjectTimerProxy<const Math::IBinaryFunction&, Objects::IConstSurfaceInfo>;
template class TCaptureObjectTimerProxy<const Objects::IDynamicPropertyValue&, Objects::IConstCustomPropertyInfo>;

} // namespace Velmo::DataModel
