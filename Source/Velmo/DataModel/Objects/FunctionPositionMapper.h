#pragma once

#include <memory>

#include "Velmo/DataModel/Objects/ParamPositionMapper.h"
#include "Velmo/Math/Function.h"

namespace Velmo::DataModel::Objects
{

// Maps a param value to a control position through a pair of functions over the normalized
// range: position = normalizedToPosition((value - min) * scale) and value = min + (max - min)
// * positionToNormalized(position), the value snapped to the param type both ways. The two
// functions are expected to be inverses of each other (skewed knob travel). Nothing is
// clamped. Owns both functions; copies clone them. One thread at a time.
class CFunctionPositionMapper : public IParamPositionMapper
{
public:
    // Takes ownership of both functions (neither may be null).
    CFunctionPositionMapper(int type, double min, double max, Math::IFunction* positionToNormalized,
                            Math::IFunction* normalizedToPosition);
    CFunctionPositionMapper(const CFunctionPositionMapper& source);
    CFunctionPositionMapper& operator=(const CFunctionPositionMapper&) = delete;

    double ValueToPosition(double value) const override;
    double PositionToValue(double position) const override;
    IParamPositionMapper* Clone() const override;

private:
    int type;
    double min;
    double max;
    // 1 / (max - min), or 1 when they are equal.
    double scale;
    std::unique_ptr<Math::IFunction> positionToNormalized;
    std::unique_ptr<Math::IFunction> normalizedToPosition;
};

} // namespace Velmo::DataModel::Objects
