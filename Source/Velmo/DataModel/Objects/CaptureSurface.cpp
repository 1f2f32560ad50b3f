/*
 * Builds a surface object around a given function, or leaves the base's initial value in place
 * when there is none.
 */
#include "Velmo/DataModel/Objects/CaptureSurface.h"

template class Velmo::DataModel::TCaptureObject<Velmo::DataModel::Objects::IConstSurfaceInfo,
                                                Velmo::DataModel::Objects::CSurfaceInfo, Velmo::Core::CEventProvider>;

namespace Velmo::DataModel::Objects
{

CCaptureSurface::CCaptureSurface(const Math::IBinaryFunction* function, int ownership) : TCaptureObject(nullptr)
{
    // Adopt() takes the object itself, so a caller passing ownership 1 must not delete it.
    if (function)
        value.Adopt(function, ownership);
}

} // namespace Velmo::DataModel::Objects
