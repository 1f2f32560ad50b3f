#pragma once

// The control that binds a surface model object to a colour map: x, y and z viewer
// configurations that follow the surface descriptor's axes, and the surface's value read as
// a z position. UI thread only.

#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/Controls/ParamViewerConfig.h"
#include "Velmo/DataModel/Objects/ConstSurfaceInfo.h"
#include "Velmo/Math/BinaryFunction.h"

namespace Velmo::DataModel::Controls
{

using ConstSurfaceObject = TIConstCaptureObject<const Math::IBinaryFunction&, Objects::IConstSurfaceInfo>;

class CSurfaceViewer
{
public:
    explicit CSurfaceViewer(ConstSurfaceObject* surface = nullptr);
    ~CSurfaceViewer();
    CSurfaceViewer(const CSurfaceViewer&) = delete;
    CSurfaceViewer& operator=(const CSurfaceViewer&) = delete;

    // Follows the surface (borrowed, may be null): the configurations take its axes.
    void Connect(ConstSurfaceObject* surface);
    ConstSurfaceObject* GetSurface() const { return surface; }

    CParamViewerConfig& GetXConfig() { return configs[0]; }
    CParamViewerConfig& GetYConfig() { return configs[1]; }
    CParamViewerConfig& GetZConfig() { return configs[2]; }

    // The surface at the x and y positions, as a z position; 0 without a surface.
    double GetZPosition(double xPosition, double yPosition, bool clamp) const;

    // Surface value, configuration or connection changed.
    Core::IEventProvider& GetChangedEvent() { return changedEvent; }
    // A configuration's zoom changed.
    Core::IEventProvider& GetZoomChangedEvent() { return zoomChangedEvent; }

private:
    void OnChanged() { changedEvent.Notify(); }
    void OnZoom() { zoomChangedEvent.Notify(); }
    void OnInfoChanged();

    ConstSurfaceObject* surface = nullptr;
    CParamViewerConfig configs[3];
    Core::CEventProvider changedEvent;
    Core::CEventProvider zoomChangedEvent;
    Core::TCommand<CSurfaceViewer> changedCommand{this, &CSurfaceViewer::OnChanged};
    Core::TCommand<CSurfaceViewer> zoomCommand{this, &CSurfaceViewer::OnZoom};
    Core::TCommand<CSurfaceViewer> infoCommand{this, &CSurfaceViewer::OnInfoChanged};
};

} // namespace Velmo::DataModel::Controls
