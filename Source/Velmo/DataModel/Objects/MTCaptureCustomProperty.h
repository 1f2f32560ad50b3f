#pragma once

#include "Velmo/DataModel/Objects/CaptureObject.h"
#include "Velmo/System/MTEventProvider.h"

namespace Velmo::DataModel::Objects
{

// The thread-safe custom-property model object: holds its own copy of a
// dynamic property value, compared by the held value's IsEqual, with
// thread-safe events. It has no init factory, so stored values are kept as
// they are. Text input is ignored; the value as text is the descriptor's name.
//
// Stores, and the listeners they run, hold the optional lock (not owned,
// recursive, must outlive the object) and then each provider's own lock;
// listeners must not wait for another thread that needs either.
//
// GetValue() is a reference into the object that the next store may destroy:
// only the storing thread, or a thread holding the lock, may use it. Other
// threads read the value through CopyValue(). Without a lock, the owner stores
// from one thread at a time. Not copyable.
class CMTCaptureCustomProperty
    : public virtual TCaptureObject<IConstCustomPropertyInfo, CCustomPropertyInfo, System::CMTEventProvider>
{
public:
    // Empty descriptor, holding a copy of its default value.
    explicit CMTCaptureCustomProperty(Core::ILock* lock = nullptr);

    // A clone of the held value taken under the lock, owned by the caller.
    IDynamicPropertyValue* CopyValue() const;
};

} // namespace Velmo::DataModel::Objects

extern template class Velmo::DataModel::TCaptureObject<Velmo::DataModel::Objects::IConstCustomPropertyInfo,
                                                       Velmo::DataModel::Objects::CCustomPropertyInfo,
                                                       Velmo::System::CMTEventProvider>;
