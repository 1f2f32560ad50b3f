/*
 * Converts between param values and control positions by way of the normalized range, bent by one
 * owned function in each direction.
 */
#include "Velmo/DataModel/Objects/FunctionPositionMapper.h"

#include "Velmo/DataModel/Objects/ValueForType.h"

namespace Velmo::DataModel::Objects
{

// With min 20 and max 120 the scale is 0.01, so 70 normalizes to 0.5; equal bounds take 1 to avoid
// dividing by zero.
CFunctionPositionMapper::CFunctionPositionMapper(int type, double min, double max,
                                                 Math::IFunction* positionToNormalized,
                                                 Math::IFunction* normalizedToPosition)
    : type(type), min(min), max(max), scale(max != min ? 1.0 / (max - min) : 1.0),
      positionToNormalized(positionToNormalized), normalizedToPosition(normalizedToPosition)
{
}

CFunctionPositionMapper::CFunctionPositionMapper(const CFunctionPositionMapper& source)
    : IParamPositionMapper(), type(source.type), min(source.min), max(source.max), scale(source.scale),
      positionToNormalized(source.positionToNormalized->Clone()),
      normalizedToPosition(source.normalizedToPosition->Clone())
{
}

double CFunctionPositionMapper::ValueToPosition(double value) const
{
    // Rounding comes first, so values that snap to the same step share one position.
    return normalizedToPosition->Evaluate((RoundValueForType(value, min, max, type) - min) * scale);
}

double CFunctionPositionMapper::PositionToValue(double position) const
{
    // Rounding comes last, as the function's result can fall between steps.
    return RoundValueForType(min + (max - min) * positionToNormalized->Evaluate(position), min, max, type);
}

IParamPositionMapper* CFunctionPositionMapper::Clone() const
{
    return new CFunctionPositionMapper(*this);
}

} // namespace Velmo::DataModel::Objects
