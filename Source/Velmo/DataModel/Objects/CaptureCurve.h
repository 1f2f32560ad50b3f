#pragma once

#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/Objects/CaptureObject.h"

namespace Velmo::DataModel::Objects
{

// The plain curve model object: holds a function of one variable. A store
// replaces the held function by a clone of the given one unless it is the
// held object itself, so storing an equal copy still counts as a change.
// Text input is ignored; the value as text is the descriptor's name. One
// thread at a time, no lock.
class CCaptureCurve : public virtual TCaptureObject<IConstCurveInfo, CCurveInfo, Core::CEventProvider>
{
public:
    // Holds `function` itself with `ownership` (1: destroyed when replaced or
    // with the curve; otherwise it must outlive its use here); with null, a
    // copy of the identity function.
    CCaptureCurve(const Math::IFunction* function, int ownership);
};

} // namespace Velmo::DataModel::Objects

extern template class Velmo::DataModel::TCaptureObject<Velmo::DataModel::Objects::IConstCurveInfo,
                                                       Velmo::DataModel::Objects::CCurveInfo,
                                                       Velmo::Core::CEventProvider>;
