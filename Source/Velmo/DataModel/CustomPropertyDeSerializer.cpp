/*
 * Passes the property to the typed-value deserializer base, giving it the one callback for both
 * callback parameters and keeping that callback here too.
 */
#include "Velmo/DataModel/CustomPropertyDeSerializer.h"

namespace Velmo::DataModel
{

CCustomPropertyDeSerializer::CCustomPropertyDeSerializer(ICaptureCustomProperty& property,
                                                         Objects::ICustomPropertyInit* callback)
    : ModelTypedValueDeSerializer<ICaptureCustomProperty>(property, callback, callback), callback(callback)
{
}

CCustomPropertyDeSerializer::~CCustomPropertyDeSerializer() = default;

} // namespace Velmo::DataModel
