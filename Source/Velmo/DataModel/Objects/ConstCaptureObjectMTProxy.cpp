/*
 * Generates the members of the read-only proxy template for five kinds of value: numbers, texts,
 * curves, surfaces and custom property values.
 */
#include "Velmo/DataModel/Objects/ConstCaptureObjectMTProxy.h"

namespace Velmo::DataModel
{

// The second argument is the concrete descriptor class for the proxy's copy and has to fit the
// interface named in the first, as CParamInfo does IConstParamInfo.
template class TConstCaptureObjectMTProxy<TIConstCaptureObject<double, Objects::IConstParamInfo>, Objects::CParamInfo>;
template class TConstCaptureObjectMTProxy<TIConstCaptureObject<const char*, Objects::IConstStringInfo>,
                                          Objects::CStringInfo>;
template class TConstCaptureObjectMTProxy<TIConstCaptureObject<const Math::IFunction&, Objects::IConstCurveInfo>,
                                          Objects::CCurveInfo>;
template class TConstCaptureObjectMTProxy<
    TIConstCaptureObject<const Math::IBinaryFunction&, Objects::IConstSurfaceInfo>, Objects::CSurfaceInfo>;
template class TConstCaptureObjectMTProxy<
    TIConstCaptureObject<const Objects::IDynamicPropertyValue&, Objects::IConstCustomPropertyInfo>,
    Objects::CCustomPropertyInfo>;

} // namespace Velmo::DataModel
