/*
 * Passes on the changes of a surface and its axes as two events, and reads the surface in
 * positions instead of values. The listeners on the configurations last as long as the object,
 * while those on the surface move with each Connect.
 */
#include "Velmo/GUIWidgets/SurfaceViewerControl.h"

namespace Velmo::DataModel::Controls
{

CSurfaceViewer::CSurfaceViewer(ConstSurfaceObject* newSurface)
{
    for (CParamViewerConfig& config : configs)
    {
        config.GetConfigChangedEvent().AddListener(changedCommand);
        config.GetZoomChangedEvent().AddListener(zoomCommand);
    }
    Connect(newSurface);
}

CSurfaceViewer::~CSurfaceViewer()
{
    // Takes the listeners off the surface, which may live longer than this object.
    Connect(nullptr);
    for (CParamViewerConfig& config : configs)
    {
        config.GetConfigChangedEvent().RemoveListener(changedCommand);
        config.GetZoomChangedEvent().RemoveListener(zoomCommand);
    }
}

void CSurfaceViewer::Connect(ConstSurfaceObject* newSurface)
{
    // The old listeners go first, so connecting the same surface again does not leave them
    // registered twice.
    if (surface)
    {
        surface->GetValueChangedEvent().RemoveListener(changedCommand);
        surface->GetInfo().GetInfoChangedEvent().RemoveListener(infoCommand);
    }
    surface = newSurface;
    if (surface)
    {
        surface->GetValueChangedEvent().AddListener(changedCommand);
        surface->GetInfo().GetInfoChangedEvent().AddListener(infoCommand);
        OnInfoChanged();
    }
}

void CSurfaceViewer::OnInfoChanged()
{
    if (!surface)
        return;
    const Objects::IConstSurfaceInfo& info = surface->GetInfo();
    configs[0].SetParamInfo(&info.GetXInfo());
    configs[1].SetParamInfo(&info.GetYInfo());
    configs[2].SetParamInfo(&info.GetZInfo());
    // Sent after all three axes are set, so listeners to this notification never read a mix of old
    // and new ones.
    changedEvent.Notify();
}

double CSurfaceViewer::GetZPosition(double xPosition, double yPosition, bool clamp) const
{
    if (!surface)
        return 0.0;
    const double x = configs[0].PositionToValue(xPosition);
    const double y = configs[1].PositionToValue(yPosition);
    return configs[2].ValueToPosition(surface->GetValue().Evaluate(x, y), clamp);
}

} // namespace Velmo::DataModel::Controls
