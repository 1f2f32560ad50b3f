#pragma once

// The view of one model parameter as an axis in normalised positions, as 3-D objects and other
// viewers read it.

#include "Velmo/Core/EventProvider.h"

namespace Velmo::DataModel::Controls
{

class IParamViewer
{
public:
    // Positions of a stepped parameter; -1 for a continuous one.
    virtual int GetStepCount() const = 0;
    // The axis's position count; 1 / (count - 1) is its sample spacing when above 1.
    virtual double GetPositionCount() const = 0;
    // Positions of the displayed range's first and last values and of the parameter's origin.
    virtual double GetStartPosition(bool reversed) const = 0;
    virtual double GetEndPosition(bool reversed) const = 0;
    virtual double GetOriginPosition(bool reversed) const = 0;
    // Notified when the parameter or its display changes.
    virtual Core::IEventProvider& GetChangedEvent() = 0;
    virtual ~IParamViewer() = default;
};

// Samples along an axis: its step count when it has one, else `continuousCount`.
inline int GetAxisSampleCount(const IParamViewer& axis, int continuousCount)
{
    const int steps = axis.GetStepCount();
    return steps != -1 ? steps : continuousCount;
}

// The spacing of `count` samples: 1 / (position count - 1) when the axis has more than one
// position, else 1 / (count - 1).
inline double GetAxisSampleSpacing(const IParamViewer& axis, int count)
{
    const double positions = axis.GetPositionCount();
    return positions > 1.0 ? 1.0 / (positions - 1.0) : 1.0 / double(count - 1);
}

} // namespace Velmo::DataModel::Controls
