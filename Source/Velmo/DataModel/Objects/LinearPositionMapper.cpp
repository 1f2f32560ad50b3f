/*
 * Converts a value to its place on a linear scale and back, rounding the value in both directions.
 * Each change of a bound recomputes the cached divisor.
 */
#include "Velmo/DataModel/Objects/LinearPositionMapper.h"

#include "Velmo/DataModel/Objects/ValueForType.h"

#include <cmath>

namespace Velmo::DataModel::Objects
{

CLinearPositionMapper::CLinearPositionMapper(int type, double min, double max) : type(type), min(min), max(max)
{
    UpdateRange();
}

double CLinearPositionMapper::ValueToPosition(double value) const
{
    return (RoundValueForType(value, min, max, type) - min) / range;
}

double CLinearPositionMapper::PositionToValue(double position) const
{
    // Uses max - min and not the cached range: with min = max = 5, the fallback range of 1 would
    // turn position 0.5 into 5.5 before rounding.
    return RoundValueForType(min + (max - min) * position, min, max, type);
}

IParamPositionMapper* CLinearPositionMapper::Clone() const
{
    return new CLinearPositionMapper(*this);
}

void CLinearPositionMapper::SetMin(double min)
{
    this->min = min;
    UpdateRange();
}

void CLinearPositionMapper::SetMax(double max)
{
    this->max = max;
    UpdateRange();
}

void CLinearPositionMapper::UpdateRange()
{
    const double difference = max - min;
    range = difference == 0.0 || std::isnan(difference) ? 1.0 : difference;
}

} // namespace Velmo::DataModel::Objects
