#pragma once

// The view of a model curve: an argument axis, a value axis and the curve between them in
// positions.

#include "Velmo/DataModel/Controls/ParamViewer.h"

namespace Velmo::DataModel::Controls
{

class ICurveViewer
{
public:
    virtual IParamViewer& GetXViewer() = 0;
    virtual IParamViewer& GetYViewer() = 0;
    // The curve at position x, as a position on the value axis.
    virtual double Evaluate(double x) const = 0;
    virtual Core::IEventProvider& GetChangedEvent() = 0;
    virtual ~ICurveViewer() = default;
};

} // namespace Velmo::DataModel::Controls
