/*
 * Finds a position from the logarithm of value over min, and goes back by weighting both bounds as
 * powers.
 */
#include "Velmo/DataModel/Objects/LogPositionMapper.h"

#include <cmath>

#include "Velmo/DataModel/Objects/ValueForType.h"

namespace Velmo::DataModel::Objects
{

CLogPositionMapper::CLogPositionMapper(int type, double min, double max)
    : type(type), min(min), max(max), invLogRange(min != 0.0 && min != max ? 1.0 / std::log(max / min) : 1.0)
{
}

double CLogPositionMapper::ValueToPosition(double value) const
{
    if (min == 0.0)
        return (value == max || std::isnan(value)) ? 1.0 : 0.0;
    return std::log(RoundValueForType(value, min, max, type) / min) * invLogRange;
}

double CLogPositionMapper::PositionToValue(double position) const
{
    // With min 20 and max 2000, position 0.5 gives sqrt(20) * sqrt(2000) = 200 before rounding.
    return RoundValueForType(std::pow(min, 1.0 - position) * std::pow(max, position), min, max, type);
}

} // namespace Velmo::DataModel::Objects
