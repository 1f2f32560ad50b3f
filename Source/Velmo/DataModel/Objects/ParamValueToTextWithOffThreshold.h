#pragma once

#include "Velmo/DataModel/Objects/ParamValueToTextWithOff.h"

namespace Velmo::DataModel::Objects
{

// Shows the number above `limit` and `offText` at and below it (such as
// "auto" for 0 and less); a NaN value shows `offText`.
class CParamValueToTextWithOffThreshold : public CParamValueToTextWithOff
{
public:
    CParamValueToTextWithOffThreshold(double limit, const char* format, const char* offText, bool valueSuffix,
                                  const char* textTemplate)
        : CParamValueToTextWithOff(limit, format, offText, valueSuffix, textTemplate)
    {
    }

    IParamValueToText* Clone() const override { return new CParamValueToTextWithOffThreshold(*this); }

protected:
    bool IsOff(double value) const override { return !(value > limit); }
};

} // namespace Velmo::DataModel::Objects
