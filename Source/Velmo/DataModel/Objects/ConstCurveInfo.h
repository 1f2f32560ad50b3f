#pragma once

#include "Velmo/DataModel/Objects/ConstParamInfo.h"
#include "Velmo/Math/Function.h"

namespace Velmo::DataModel::Objects
{

// Read side of a curve descriptor: the two axes and the default curve.
class IConstCurveInfo : public virtual IConstObjectInfo
{
public:
    virtual const IConstParamInfo& GetXInfo() const = 0;
    virtual IConstParamInfo& GetXInfo() = 0;
    virtual const IConstParamInfo& GetYInfo() const = 0;
    virtual IConstParamInfo& GetYInfo() = 0;
    // The given default function, else a constant at the y axis's default.
    virtual const Math::IFunction& GetDefaultFunction() const = 0;
};

} // namespace Velmo::DataModel::Objects
