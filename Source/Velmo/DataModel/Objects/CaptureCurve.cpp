/*
 * Builds a curve that starts with a function in every case: the one given, or an owned clone of
 * the shared identity function.
 */
#include "Velmo/DataModel/Objects/CaptureCurve.h"

#include "Velmo/Math/LibraryFunction.h"

template class Velmo::DataModel::TCaptureObject<Velmo::DataModel::Objects::IConstCurveInfo,
                                                Velmo::DataModel::Objects::CCurveInfo, Velmo::Core::CEventProvider>;

namespace Velmo::DataModel::Objects
{

// The base is virtual, so a class derived from this one initialises it itself.
CCaptureCurve::CCaptureCurve(const Math::IFunction* function, int ownership) : TCaptureObject(nullptr)
{
    if (function)
        value.Adopt(function, ownership);
    else
        value.Adopt(Math::TFunction<&Math::FunctionsLibrary::Identity>::GetInstance()->Clone(), 1);
}

} // namespace Velmo::DataModel::Objects
