/*
 * Compiles the writable multi-thread proxy once for each of the five kinds that the header
 * declares extern. The member bodies are in the header, so a kind missing from both lists would
 * still work, but be instantiated in each unit that uses it.
 */
#include "Velmo/DataModel/Objects/CaptureObjectMTProxy.h"

namespace Velmo::DataModel
{

template class TCaptureObjectMTProxy<TICaptureObject<double, Objects::IConstParamInfo>,
                                     TIConstCaptureObject<double, Objects::IConstParamInfo>, Objects::CParamInfo>;
template class TCaptureObjectMTProxy<TICaptureObject<const char*, Objects::IConstStringInfo>,
                                     TIConstCaptureObject<const char*, Objects::IConstStringInfo>,
                                     Objects::CStringInfo>;
// For kinds with a reference value type the proxy's pending write is a pointer to the caller's or
// its own copy's object; double and const char* are held directly.
template class TCaptureObjectMTProxy<TICaptureObject<const Math::IFunction&, Objects::IConstCurveInfo>,
                                     TIConstCaptureObject<const Math::IFunction&, Objects::IConstCurveInfo>,
                                     Objects::CCurveInfo>;
template class TCaptureObjectMTProxy<TICaptureObject<const Math::IBinaryFunction&, Objects::IConstSurfaceInfo>,
                                     TIConstCaptureObject<const Math::IBinaryFunction&, Objects::IConstSurfaceInfo>,
                                     Objects::CSurfaceInfo>;
template class TCaptureObjectMTProxy<
    TICaptureObject<const Objects::IDynamicPropertyValue&, Objects::IConstCustomPropertyInfo>,
    TIConstCaptureObject<const Objects::IDynamicPropertyValue&, Objects::IConstCustomPropertyInfo>,
    Objects::CCustomPropertyInfo>;

} // namespace Velmo::DataModel
