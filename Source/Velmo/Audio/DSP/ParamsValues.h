#pragma once

#include "Velmo/Containers/ValueVector.h"
#include "Velmo/Core/Array.h"

namespace Velmo::Audio::DSP
{

// A fixed number of parameter values (output values of filters, per-parameter tables).
// Indexes outside [0, count) read 0.0 and are ignored when set. Copyable value type.
class CParamsValues : public virtual Containers::IValueVector<double>
{
public:
    // `initial`, when not null, holds `count` values; otherwise the values start at 0.0.
    explicit CParamsValues(int count, const double* initial = nullptr);
    CParamsValues(const CParamsValues& source);
    CParamsValues& operator=(const CParamsValues& source);

    int GetCount() const override { return values.GetSize(); }
    double GetValue(int index) const override
    {
        return index >= 0 && index < values.GetSize() ? values[index] : 0.0;
    }
    void SetValue(int index, double value) override
    {
        if (index >= 0 && index < values.GetSize())
            values[index] = value;
    }

    // The same access under the names the plug-in's tables use.
    double GetAt(int index) const { return GetValue(index); }

    Core::Array<double> values;
};

} // namespace Velmo::Audio::DSP
