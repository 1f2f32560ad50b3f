#pragma once

// The view of one model parameter as an axis in normalised positions, as 3-D objects and other
// viewers read it, and as the skin widgets follow one param's position.

#include "Velmo/Core/Capture.h"
#include "Velmo/Core/EventProvider.h"

namespace Velmo::DataModel
{
template <class T, class Info>
class TIConstCaptureObject;
namespace Objects
{
class IConstParamInfo;
}
} // namespace Velmo::DataModel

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

    // The followed param's face. The answers here are those of a viewer without a param;
    // the param viewers of the skin widgets replace them.
    virtual TIConstCaptureObject<double, Objects::IConstParamInfo>* GetParam() { return nullptr; }
    // The last position taken from the param, 0..1.
    virtual double GetPosition() const { return 0.0; }
    // The param's value lies outside its range.
    virtual bool IsValueOutOfRange() const { return false; }
    // The unclamped position of the value lies in 0..1.
    virtual bool IsValueInView() const { return true; }
    // Notified when GetPosition changes; null for a viewer that never moves.
    virtual Core::IEventProvider* GetPositionChangedEvent() { return nullptr; }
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
