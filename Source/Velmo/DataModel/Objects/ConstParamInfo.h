#pragma once

#include "Velmo/DataModel/ConstObjectInfo.h"

namespace Velmo::DataModel::Objects
{

class IParamValueToText;
class IParamPositionMapper;

// Read side of a param descriptor: type, unit, range, default and the two
// converters that present the value.
class IConstParamInfo : public virtual IConstObjectInfo
{
public:
    static constexpr char InterfaceId[] = "{DFBF1DCC-A091-49ea-A2A0-6A347FDEB201}";
    static constexpr char InterfaceName[] = "IConstParamInfo";

    // 0 two-state, 1 integer, 2 continuous, 3 two-state trigger; any other
    // value behaves as continuous.
    virtual int GetType() const = 0;
    // Never null: "" when none.
    virtual const char* GetUnit() const = 0;
    // Never null for descriptors built by CParamInfo's constructors.
    virtual IParamValueToText* GetValueToText() const = 0;
    virtual IParamPositionMapper* GetPositionMapper() const = 0;
    virtual double GetMin() const = 0;
    virtual double GetDefault() const = 0;
    virtual double GetMax() const = 0;
};

// A value's position through the descriptor's position mapper, and back; without a mapper a
// value is its own position.
double PositionOfValue(const IConstParamInfo& info, double value);
double ValueOfPosition(const IConstParamInfo& info, double position);

} // namespace Velmo::DataModel::Objects
