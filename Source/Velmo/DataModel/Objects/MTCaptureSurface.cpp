/*
 * Instantiates the capture template for surfaces and gives callers their own clone of the held
 * function.
 */
#include "Velmo/DataModel/Objects/MTCaptureSurface.h"

template class Velmo::DataModel::TCaptureObject<Velmo::DataModel::Objects::IConstSurfaceInfo,
                                                Velmo::DataModel::Objects::CSurfaceInfo,
                                                Velmo::System::CMTEventProvider>;

namespace Velmo::DataModel::Objects
{

CMTCaptureSurface::CMTCaptureSurface(Core::ILock* lock) : TCaptureObject(lock) {}

Math::IBinaryFunction* CMTCaptureSurface::CopyValue() const
{
    Detail::CCaptureLockScope scope(lock);
    // GetValue refers into the object, so the lock has to stay held until Clone returns.
    return GetValue().Clone();
}

} // namespace Velmo::DataModel::Objects
