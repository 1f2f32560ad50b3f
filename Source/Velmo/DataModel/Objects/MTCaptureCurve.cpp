/*
 * Instantiates the capture template for curves, starts each object on the identity function and
 * hands out clones.
 */
#include "Velmo/DataModel/Objects/MTCaptureCurve.h"

#include "Velmo/Math/LibraryFunction.h"

template class Velmo::DataModel::TCaptureObject<Velmo::DataModel::Objects::IConstCurveInfo,
                                                Velmo::DataModel::Objects::CCurveInfo,
                                                Velmo::System::CMTEventProvider>;

namespace Velmo::DataModel::Objects
{

CMTCaptureCurve::CMTCaptureCurve(Core::ILock* lock) : TCaptureObject(lock)
{
    value.Adopt(Math::TFunction<&Math::FunctionsLibrary::Identity>::GetInstance()->Clone(), 1);
}

Math::IFunction* CMTCaptureCurve::CopyValue() const
{
    // Held until Clone has returned, so a store under the same lock cannot destroy the function
    // while it is being copied.
    Detail::CCaptureLockScope scope(lock);
    return GetValue().Clone();
}

} // namespace Velmo::DataModel::Objects
