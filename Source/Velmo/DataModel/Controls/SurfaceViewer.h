#pragma once

// The view of a model surface: three axes and the surface between them in positions.

#include "Velmo/DataModel/Controls/ParamViewer.h"

namespace Velmo::DataModel::Controls
{

class ISurfaceViewer
{
public:
    virtual IParamViewer& GetXViewer() = 0;
    virtual IParamViewer& GetYViewer() = 0;
    virtual IParamViewer& GetZViewer() = 0;
    // The surface at positions x and y, as a position on the z axis; 0 without a surface.
    virtual double Evaluate(double x, double y, bool reversed) const = 0;
    virtual Core::IEventProvider& GetChangedEvent() = 0;
    virtual ~ISurfaceViewer() = default;
};

} // namespace Velmo::DataModel::Controls
