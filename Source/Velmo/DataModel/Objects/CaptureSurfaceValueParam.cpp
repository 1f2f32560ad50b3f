/*
 * Evaluates a surface's function at the values of two params on every read, caching only a copy of
 * the z axis descriptor. Connecting a source sets the raw pointer used for reading and passes it
 * to the matching attachment; the surface also gets a listener that refreshes the descriptor copy.
 */
#include "Velmo/DataModel/Objects/CaptureSurfaceValueParam.h"

#include "Velmo/DataModel/Objects/CaptureParam.h"

namespace Velmo::DataModel::Objects
{

CCaptureSurfaceValueParam::CCaptureSurfaceValueParam(ISurfaceValueSource* surface, ISurfaceParamSource* xParam,
                                                     ISurfaceParamSource* yParam)
    : info(2, 0, 0, 0)
{
    ConnectSurface(surface);
    ConnectX(xParam);
    ConnectY(yParam);
}

CCaptureSurfaceValueParam::~CCaptureSurfaceValueParam()
{
    destroyEvent.Notify();
    // Nobody is told of an end of capture by a dying object.
    surfaceSource.ForgetCapture();
    xSource.ForgetCapture();
    ySource.ForgetCapture();
    Disconnect();
}

double CCaptureSurfaceValueParam::GetValue() const
{
    // With f = x * y, x = 2 and y = 3 the result is 6; with any of the three sources missing it is
    // the default.
    if (!surface || !xParam || !yParam)
        return info.GetDefault();
    return surface->GetValue().Evaluate(xParam->GetValue(), yParam->GetValue());
}

char* CCaptureSurfaceValueParam::GetValueAsText() const
{
    return CCaptureParam::ValueAsText(info, GetValue());
}

void CCaptureSurfaceValueParam::ConnectSurface(ISurfaceValueSource* newSurface)
{
    // The listener leaves the old surface before the pointer changes, so reconnecting the same
    // surface does not add it twice.
    if (surface)
        surface->GetInfo().GetInfoChangedEvent().RemoveListener(onSurfaceInfoChanged);
    surface = newSurface;
    surfaceSource.Attach(surface);
    if (!surface)
        return;
    info.CopyFrom(&surface->GetInfo().GetZInfo());
    surface->GetInfo().GetInfoChangedEvent().AddListener(onSurfaceInfoChanged);
}

void CCaptureSurfaceValueParam::ConnectX(ISurfaceParamSource* newXParam)
{
    xParam = newXParam;
    xSource.Attach(xParam);
}

void CCaptureSurfaceValueParam::ConnectY(ISurfaceParamSource* newYParam)
{
    yParam = newYParam;
    ySource.Attach(yParam);
}

void CCaptureSurfaceValueParam::Disconnect()
{
    ConnectSurface(nullptr);
    ConnectX(nullptr);
    ConnectY(nullptr);
}

void CCaptureSurfaceValueParam::OnSurfaceInfoChanged()
{
    if (surface)
        info.CopyFrom(&surface->GetInfo().GetZInfo());
}

} // namespace Velmo::DataModel::Objects
