#pragma once

#include "Velmo/DataModel/Objects/ParamValueToTextWithOff.h"

namespace Velmo::DataModel::Objects
{

// Shows `offText` at and above `limit` (such as "100+" from 101 up) and the
// number below it; a NaN value shows the number.
class CParamValueToTextWithOffCeiling : public CParamValueToTextWithOff
{
public:
    CParamValueToTextWithOffCeiling(double limit, const char* format, const char* offText, bool valueSuffix,
                                  const char* textTemplate)
        : CParamValueToTextWithOff(limit, format, offText, valueSuffix, textTemplate)
    {
    }

    IParamValueToText* Clone() const override { return new CParamValueToTextWithOffCeiling(*this); }

protected:
    bool IsOff(double value) const override { return value >= limit; }
};

} // namespace Velmo::DataModel::Objects
