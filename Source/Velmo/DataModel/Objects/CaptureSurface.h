#pragma once

#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/Objects/CaptureObject.h"

namespace Velmo::DataModel::Objects
{

// The plain surface model object: holds a function of two variables, stored
// as curves are (a clone unless it is the held object itself). Text input is
// ignored; the value as text is the descriptor's name. One thread at a time,
// no lock.
class CCaptureSurface : public virtual TCaptureObject<IConstSurfaceInfo, CSurfaceInfo, Core::CEventProvider>
{
public:
    // Holds `function` itself with `ownership` (1: destroyed when replaced or
    // with the surface); with null, a copy of the descriptor's default.
    CCaptureSurface(const Math::IBinaryFunction* function, int ownership);
};

} // namespace Velmo::DataModel::Objects

extern template class Velmo::DataModel::TCaptureObject<Velmo::DataModel::Objects::IConstSurfaceInfo,
                                                       Velmo::DataModel::Objects::CSurfaceInfo,
                                                       Velmo::Core::CEventProvider>;
