#pragma once

#include <cmath>
#include <vector>

#include "Support/ManualTimerProvider.h"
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

// The values `target` holds after each of `ticks` ticks of the default 50 ms period.
inline std::vector<double> TickValues(CManualTimerProvider& timers, const DataModel::Objects::CCaptureParam& target,
                                      int ticks)
{
    std::vector<double> values;
    for (int i = 0; i < ticks; ++i)
    {
        timers.Advance(50);
        values.push_back(target.GetValue());
    }
    return values;
}

} // namespace Velmo::Tests
