#pragma once

#include "Velmo/DataModel/Objects/ParamPositionMapper.h"

namespace Velmo::DataModel::Objects
{

// Linear mapping over [min, max] with the value snapped to the param type.
// Nothing is clamped: positions outside 0 to 1 map to values outside the
// range and back. Copyable value; not thread-safe.
class CLinearPositionMapper : public IParamPositionMapper
{
public:
    CLinearPositionMapper(int type, double min, double max);

    double ValueToPosition(double value) const override;
    // With min = max every position gives min.
    double PositionToValue(double position) const override;
    IParamPositionMapper* Clone() const override;

    // Kept in step by the descriptor that embeds the mapper.
    void SetMin(double min);
    void SetMax(double max);
    void SetType(int type) { this->type = type; }

private:
    void UpdateRange();

    int type;
    double min;
    double max;
    // max - min, or 1 when that is zero or NaN, so that positions stay finite.
    double range;
};

} // namespace Velmo::DataModel::Objects
