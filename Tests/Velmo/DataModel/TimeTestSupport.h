#pragma once

#include <cmath>

#include "Velmo/DataModel/Objects/CaptureParam.h"

namespace Velmo::Tests
{

// A continuous param with its range and starting value.
class CTimeTestParam : public DataModel::Objects::CCaptureParam
{
public:
    CTimeTestParam(double min, double max, double value, const char* name = nullptr)
    {
        GetInfo().SetMin(min);
        GetInfo().SetMax(max);
        if (name)
            GetInfo().SetName(name);
        SetValue(value);
    }
};

// An integer param that rounds what it is given, as a host parameter with
// steps would.
class CRoundingParam : public CTimeTestParam
{
public:
    using CTimeTestParam::CTimeTestParam;

protected:
    void DoSetValue(double x) override { CTimeTestParam::DoSetValue(std::round(x)); }
};

} // namespace Velmo::Tests
