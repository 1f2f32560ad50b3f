#pragma once

#include "Velmo/Containers/ValueVector.h"
#include "Velmo/Core/DynamicVector.h"

namespace Velmo::Audio::DSP
{

// A growable vector of param values (a property set's params, one ramp order). It grows by
// one element at least and shrinks only when asked; resizing keeps the leading values, and
// values added by a resize are 0.0, so that no reader ever sees an unwritten value. Indexes outside [0, count) read
// 0.0 and are ignored when set. Copyable value type; only resizing and copying allocate.
class CDynamicParamsValues : public virtual Containers::IValueVector<double>
{
public:
    // `initial`, when not null, holds `count` values; otherwise they start at 0.0.
    explicit CDynamicParamsValues(int count = 0, const double* initial = nullptr)
        : values(count > 0 ? count : 0, count > 0 ? initial : nullptr)
    {
    }
    CDynamicParamsValues(const CDynamicParamsValues& source) = default;
    CDynamicParamsValues& operator=(const CDynamicParamsValues& source) = default;

    int GetCount() const override { return values.size; }
    double GetValue(int index) const override
    {
        return index >= 0 && index < values.size ? values.data[index] : 0.0;
    }
    void SetValue(int index, double value) override
    {
        if (index >= 0 && index < values.size)
            values.data[index] = value;
    }

    void SetSize(int count, bool allowShrink = false)
    {
        const int previous = values.size;
        values.SetSize(count > 0 ? count : 0, allowShrink);
        for (int i = previous; i < values.size; ++i)
            values.data[i] = 0.0;
    }
    int GetCapacity() const { return values.capacity; }
    double* GetData() { return values.data; }
    const double* GetData() const { return values.data; }

    Core::TDynamicVector<double, Core::CStepGrowthStrategy, Core::TMemoryCopier> values;
};

} // namespace Velmo::Audio::DSP
