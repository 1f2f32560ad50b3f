/*
 * Holds the single explicit instantiation of each capture-object factory that the header declares
 * as extern template.
 */
#include "Velmo/Audio/Plugin/MTCaptureObjectFactory.h"

namespace Velmo::Audio::Plugin
{
// Each line here needs its matching extern declaration; without the definition, uses could fail to
// link.
template class TMTCaptureObjectFactory<DataModel::Objects::IConstStringInfo, DataModel::Objects::CStringInfo>;
template class TMTCaptureObjectFactory<DataModel::Objects::IConstCurveInfo, DataModel::Objects::CCurveInfo>;
template class TMTCaptureObjectFactory<DataModel::Objects::IConstSurfaceInfo, DataModel::Objects::CSurfaceInfo>;
template class TMTCaptureObjectFactory<DataModel::Objects::IConstCustomPropertyInfo,
                                       DataModel::Objects::CCustomPropertyInfo>;
} // namespace Velmo::Audio::Plugin
