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

} // namespace Velmo::DataModel::Controls
