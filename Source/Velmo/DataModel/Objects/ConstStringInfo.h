#pragma once

#include "Velmo/DataModel/ConstObjectInfo.h"

namespace Velmo::DataModel::Objects
{

// Read side of a string descriptor.
class IConstStringInfo : public virtual IConstObjectInfo
{
public:
    // Never null: "" when none.
    virtual const char* GetDefaultValue() const = 0;
};

} // namespace Velmo::DataModel::Objects
