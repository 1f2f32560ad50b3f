#pragma once

namespace Velmo::DataModel::Objects
{

// Maps a param value to a control position, nominally 0 to 1, and back.
// One thread at a time; an owner sharing a mapper serializes the calls.
class IParamPositionMapper
{
public:
    virtual double ValueToPosition(double value) const = 0;
    virtual double PositionToValue(double position) const = 0;
    // A new mapper of the same class and settings, owned by the caller.
    virtual IParamPositionMapper* Clone() const = 0;
    virtual ~IParamPositionMapper() = default;
};

} // namespace Velmo::DataModel::Objects
