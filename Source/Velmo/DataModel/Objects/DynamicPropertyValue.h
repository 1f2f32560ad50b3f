#pragma once

#include "Velmo/Runtime/DynamicObject.h"
#include "Velmo/Serialization/TypeSerializable.h"

namespace Velmo::DataModel::Objects
{

// The value held by a custom property: typed, serializable, clonable and
// comparable; saved values are created back by class id.
class IDynamicPropertyValue : public virtual Runtime::IDynamicObject,
                              public virtual Serialization::ITypeSerializable
{
public:
    static constexpr char InterfaceId[] = "{DED55871-A4C3-4ccf-856E-9EBFB0637FD9}";
    static constexpr char InterfaceName[] = "IDynamicPropertyValue";

    // A new copy owned by the caller.
    virtual IDynamicPropertyValue* Clone() const = 0;
    virtual bool IsEqual(const IDynamicPropertyValue& other) const = 0;
};

} // namespace Velmo::DataModel::Objects
