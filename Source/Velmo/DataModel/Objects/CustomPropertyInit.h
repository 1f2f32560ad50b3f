#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/Core/Connect.h"
#include "Velmo/DataModel/Objects/ConstCustomPropertyInfo.h"

namespace Velmo::DataModel::Objects
{

// Prepares each new value of a custom property before the property takes it
// (the plug-in model attaches plug-in property values to the plug-in this
// way). Connect receives the property's own descriptor, which lives as long
// as the property; Execute receives every new value object, which it must
// neither keep nor destroy: the property owns it.
class ICustomPropertyInit : public virtual Core::TIConnect<const IConstCustomPropertyInfo>,
                            public virtual Core::TIArgCommand<IDynamicPropertyValue*>
{
};

// The source of a custom property's init object.
class ICustomPropertyInitFactory
{
public:
    // A new init object that the caller owns, or null.
    virtual ICustomPropertyInit* Create() = 0;
    virtual ~ICustomPropertyInitFactory() = default;
};

} // namespace Velmo::DataModel::Objects
