/*
 * Reads values for a custom property through the typed reader base and passes each one on to the
 * delay-load handler, which sees to those still loading.
 */
#include "Velmo/DataModel/Objects/CustomPropertyDeSerializer.h"

namespace Velmo::DataModel
{

CCustomPropertyDeSerializer::CCustomPropertyDeSerializer(ICaptureCustomProperty& property,
                                                         Objects::ICustomPropertyInit* callback,
                                                         System::IThreadInvoker* invoker)
    : ModelTypedValueDeSerializer<ICaptureCustomProperty>(property, callback, callback), callback(callback),
      delayLoad(property, invoker)
{
}

void CCustomPropertyDeSerializer::OnValueRead(Objects::IDynamicPropertyValue& value)
{
    // The handler clones a value it has to watch, so it does not rely on this one staying alive.
    delayLoad.SetValue(&value);
}

CCustomPropertyDeSerializer::~CCustomPropertyDeSerializer() = default;

} // namespace Velmo::DataModel
