#pragma once

#include "Velmo/DataModel/ConstObjectInfo.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"

namespace Velmo::DataModel::Objects
{

// Read side of a custom-property descriptor.
class IConstCustomPropertyInfo : public virtual IConstObjectInfo
{
public:
    virtual const IDynamicPropertyValue& GetDefaultValue() const = 0;
};

} // namespace Velmo::DataModel::Objects
