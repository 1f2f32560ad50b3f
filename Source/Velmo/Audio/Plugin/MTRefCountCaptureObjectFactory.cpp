/*
 * Instantiates the reference-counted factories for the four value types that the header declares
 * extern.
 */
#include "Velmo/Audio/Plugin/MTRefCountCaptureObjectFactory.h"

namespace Velmo::Audio::Plugin
{
// The text kind gets no SetPostCreateCallback: its requires clause fails for const char*, so this
// instantiation leaves it out.
template class TMTRefCountCaptureObjectFactory<const char*, DataModel::Objects::IConstStringInfo,
                                               DataModel::Objects::CStringInfo>;
// A reference type selects the cloneable-object kind, so values are copied with Clone() instead of
// as character arrays.
template class TMTRefCountCaptureObjectFactory<const Math::IFunction&, DataModel::Objects::IConstCurveInfo,
                                               DataModel::Objects::CCurveInfo>;
template class TMTRefCountCaptureObjectFactory<const Math::IBinaryFunction&, DataModel::Objects::IConstSurfaceInfo,
                                               DataModel::Objects::CSurfaceInfo>;
template class TMTRefCountCaptureObjectFactory<const DataModel::Objects::IDynamicPropertyValue&,
                                               DataModel::Objects::IConstCustomPropertyInfo,
                                               DataModel::Objects::CCustomPropertyInfo>;
} // namespace Velmo::Audio::Plugin
