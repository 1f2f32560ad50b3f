/*
 * Instantiates the capture template for custom properties and clones the held value under the
 * lock.
 */
#include "Velmo/DataModel/Objects/MTCaptureCustomProperty.h"

// The header declares this instantiation extern, so files that include it rely on the definition
// here.
template class Velmo::DataModel::TCaptureObject<Velmo::DataModel::Objects::IConstCustomPropertyInfo,
                                                Velmo::DataModel::Objects::CCustomPropertyInfo,
                                                Velmo::System::CMTEventProvider>;

namespace Velmo::DataModel::Objects
{

CMTCaptureCustomProperty::CMTCaptureCustomProperty(Core::ILock* lock) : TCaptureObject(lock) {}

IDynamicPropertyValue* CMTCaptureCustomProperty::CopyValue() const
{
    Detail::CCaptureLockScope scope(lock);
    return GetValue().Clone();
}

} // namespace Velmo::DataModel::Objects
