#include "Velmo/DataModel/Objects/CaptureSurfaceValueParam.h"

#include "Velmo/DataModel/Objects/CaptureParam.h"

namespace Velmo::DataModel::Objects
{

namespace
{
template <class T>
void Bind(Core::TCommand<T>& command, T* object, typename Core::TCommand<T>::MethodType method)
{
    command.object = object;
    command.method = method;
}
} // namespace

CCaptureSurfaceValueParam::CCaptureSurfaceValueParam(ISurfaceValueSource* surface, ISurfaceParamSource* xParam,
                                                     ISurfaceParamSource* yParam)
    : info(2, 0, 0, 0), onSourceValueChanged(this, &CCaptureSurfaceValueParam::OnSourceValueChanged),
      onSurfaceInfoChanged(this, &CCaptureSurfaceValueParam::OnSurfaceInfoChanged),
      surfaceCaptureBeginListener(this, &CCaptureSurfaceValueParam::OnSurfaceCaptureBegin),
      surfaceCaptureEndListener(this, &CCaptureSurfaceValueParam::OnSurfaceCaptureEnd),
      onSurfaceDestroyed(this, &CCaptureSurfaceValueParam::OnSurfaceDestroyed), surfaceWatch(onSurfaceDestroyed)
{
    Bind(x.captureBegin, this, &CCaptureSurfaceValueParam::OnXCaptureBegin);
    Bind(x.captureEnd, this, &CCaptureSurfaceValueParam::OnXCaptureEnd);
    Bind(x.destroyed, this, &CCaptureSurfaceValueParam::OnXDestroyed);
    Bind(y.captureBegin, this, &CCaptureSurfaceValueParam::OnYCaptureBegin);
    Bind(y.captureEnd, this, &CCaptureSurfaceValueParam::OnYCaptureEnd);
    Bind(y.destroyed, this, &CCaptureSurfaceValueParam::OnYDestroyed);
    ConnectSurface(surface);
    ConnectX(xParam);
    ConnectY(yParam);
}

CCaptureSurfaceValueParam::~CCaptureSurfaceValueParam()
{
    destroyEvent.Notify();
    // Nobody is told of an end of capture by a dying object.
    x.captured = y.captured = surfaceCaptured = false;
    Disconnect();
}

double CCaptureSurfaceValueParam::GetValue() const
{
    if (!surface || !x.param || !y.param)
        return info.GetDefault();
    return surface->GetValue().Evaluate(x.param->GetValue(), y.param->GetValue());
}

char* CCaptureSurfaceValueParam::GetValueAsText() const
{
    return CCaptureParam::ValueAsText(info, GetValue());
}

void CCaptureSurfaceValueParam::ConnectSurface(ISurfaceValueSource* newSurface)
{
    if (surface)
    {
        surface->GetValueChangedEvent().RemoveListener(onSourceValueChanged);
        surface->GetCaptureBeginEvent().RemoveListener(surfaceCaptureBeginListener);
        surface->GetCaptureEndEvent().RemoveListener(surfaceCaptureEndListener);
        surface->GetInfo().GetInfoChangedEvent().RemoveListener(onSurfaceInfoChanged);
        surfaceWatch.Release();
    }
    surface = newSurface;
    // A source that leaves while captured must not hold this object captured.
    SetCaptured(surfaceCaptured, false);
    if (!surface)
        return;
    info.CopyFrom(&surface->GetInfo().GetZInfo());
    surface->GetValueChangedEvent().AddListener(onSourceValueChanged);
    surface->GetCaptureBeginEvent().AddListener(surfaceCaptureBeginListener);
    surface->GetCaptureEndEvent().AddListener(surfaceCaptureEndListener);
    surface->GetInfo().GetInfoChangedEvent().AddListener(onSurfaceInfoChanged);
    surfaceWatch.Watch(surface);
}

void CCaptureSurfaceValueParam::ConnectX(ISurfaceParamSource* newXParam)
{
    ConnectParam(x, newXParam);
}

void CCaptureSurfaceValueParam::ConnectY(ISurfaceParamSource* newYParam)
{
    ConnectParam(y, newYParam);
}

void CCaptureSurfaceValueParam::ConnectParam(ParamSlot& slot, ISurfaceParamSource* newParam)
{
    if (slot.param)
    {
        slot.param->GetValueChangedEvent().RemoveListener(onSourceValueChanged);
        slot.param->GetCaptureBeginEvent().RemoveListener(slot.captureBegin);
        slot.param->GetCaptureEndEvent().RemoveListener(slot.captureEnd);
        slot.watch.Release();
    }
    slot.param = newParam;
    SetCaptured(slot.captured, false);
    if (!slot.param)
        return;
    slot.param->GetValueChangedEvent().AddListener(onSourceValueChanged);
    slot.param->GetCaptureBeginEvent().AddListener(slot.captureBegin);
    slot.param->GetCaptureEndEvent().AddListener(slot.captureEnd);
    slot.watch.Watch(slot.param);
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

void CCaptureSurfaceValueParam::SetCaptured(bool& flag, bool state)
{
    const bool was = IsCapturing();
    flag = state;
    if (state && !was)
        captureBeginEvent.Notify();
    else if (!state && was && !IsCapturing())
        captureEndEvent.Notify();
}

} // namespace Velmo::DataModel::Objects
