#pragma once

#include "Velmo/DataModel/Objects/CaptureParam.h"

namespace Velmo::Tests
{

// A continuous param with its range and starting value, using the
// descriptor's default linear position mapper.
class CRangeParam : public DataModel::Objects::CCaptureParam
{
public:
    CRangeParam(double min, double max, double value)
    {
        GetInfo().SetMin(min);
        GetInfo().SetMax(max);
        SetValue(value);
    }
};

} // namespace Velmo::Tests
