#pragma once

#include "Velmo/DataModel/Objects/CaptureObject.h"
#include "Velmo/System/MTEventProvider.h"

namespace Velmo::DataModel::Objects
{

// The thread-safe curve model object: holds a function of one variable,
// replaced by a clone of each stored function unless it is the held object
// itself, with thread-safe events. Text input is ignored; the value as text
// is the descriptor's name.
//
// Stores, and the listeners they run, hold the optional lock (not owned,
// recursive, must outlive the object) and then each provider's own lock;
// listeners must not wait for another thread that needs either.
//
// GetValue() is a reference into the object that the next store may destroy:
// only the storing thread, or a thread holding the lock, may use it. Other
// threads read the value through CopyValue(). Without a lock, the owner stores
// from one thread at a time. Not copyable.
class CMTCaptureCurve : public virtual TCaptureObject<IConstCurveInfo, CCurveInfo, System::CMTEventProvider>
{
public:
    // Empty descriptor, holding a copy of the identity function.
    explicit CMTCaptureCurve(Core::ILock* lock = nullptr);

    // A clone of the held value taken under the lock, owned by the caller.
    Math::IFunction* CopyValue() const;
};

} // namespace Velmo::DataModel::Objects

extern template class Velmo::DataModel::TCaptureObject<Velmo::DataModel::Objects::IConstCurveInfo,
                                                       Velmo::DataModel::Objects::CCurveInfo,
                                                       Velmo::System::CMTEventProvider>;
