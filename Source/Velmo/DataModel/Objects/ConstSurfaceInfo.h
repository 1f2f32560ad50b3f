#pragma once

#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/Math/BinaryFunction.h"

namespace Velmo::DataModel::Objects
{

// Read side of a surface descriptor: the three axes and the default surface.
class IConstSurfaceInfo : public virtual IConstObjectInfo
{
public:
    virtual const IConstParamInfo& GetXInfo() const = 0;
    virtual IConstParamInfo& GetXInfo() = 0;
    virtual const IConstParamInfo& GetYInfo() const = 0;
    virtual IConstParamInfo& GetYInfo() = 0;
    virtual const IConstParamInfo& GetZInfo() const = 0;
    virtual IConstParamInfo& GetZInfo() = 0;
    // The given default function, else a constant at the y axis's default.
    virtual const Math::IBinaryFunction& GetDefaultFunction() const = 0;
};

} // namespace Velmo::DataModel::Objects
