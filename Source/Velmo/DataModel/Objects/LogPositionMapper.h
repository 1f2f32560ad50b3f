#pragma once

#include "Velmo/DataModel/Objects/ParamPositionMapper.h"

namespace Velmo::DataModel::Objects
{

// Logarithmic mapping over [min, max] (frequencies, bandwidths), with the value snapped to the
// param type. Nothing is clamped. With min 0 only the value max maps to position 1, every
// other value to 0. Copyable value; not thread-safe.
class CLogPositionMapper : public IParamPositionMapper
{
public:
    CLogPositionMapper(int type, double min, double max);

    double ValueToPosition(double value) const override;
    double PositionToValue(double position) const override;
    IParamPositionMapper* Clone() const override { return new CLogPositionMapper(*this); }

private:
    int type;
    double min;
    double max;
    // 1 / ln(max / min), or 1 when min is 0 or equals max.
    double invLogRange;
};

} // namespace Velmo::DataModel::Objects
