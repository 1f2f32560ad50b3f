#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/CaptureObjectWrapper.h"
#include "Velmo/DataModel/DestroyNotifier.h"
#include "Velmo/DataModel/Objects/ConstSurfaceInfo.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/DataModel/Objects/WatchedSource.h"
#include "Velmo/Math/BinaryFunction.h"

namespace Velmo::DataModel::Objects
{

using ISurfaceValueSource = TIConstCaptureObject<const Math::IBinaryFunction&, IConstSurfaceInfo>;
using ISurfaceParamSource = TIConstCaptureObject<double, IConstParamInfo>;

// A read-only param whose value is a surface model object's function at the
// values of an x param and a y param, evaluated anew at every read (the
// descriptor's default while any source is missing). Its descriptor copies
// the surface's z axis. Capture, source removal and destruction behave as in
// CCaptureCurveValueParam. Not copyable.
class CCaptureSurfaceValueParam : public virtual TIConstCaptureObjectWrapper<double, IConstParamInfo>,
                                  public virtual IDestroyNotifier
{
public:
    CCaptureSurfaceValueParam(ISurfaceValueSource* surface = nullptr, ISurfaceParamSource* xParam = nullptr,
                              ISurfaceParamSource* yParam = nullptr);
    CCaptureSurfaceValueParam(const CCaptureSurfaceValueParam&) = delete;
    CCaptureSurfaceValueParam& operator=(const CCaptureSurfaceValueParam&) = delete;
    ~CCaptureSurfaceValueParam() override;

    double GetValue() const override;
    const IConstParamInfo& GetInfo() const override { return info; }
    IConstParamInfo& GetInfo() override { return info; }
    char* GetValueAsText() const override;

    Core::IEventProvider& GetValueChangedEvent() override { return valueChangedEvent; }
    Core::IEventProvider& GetCaptureBeginEvent() override { return captureBeginEvent; }
    Core::IEventProvider& GetCaptureEndEvent() override { return captureEndEvent; }
    bool IsCapturing() const override { return capture.IsCapturing(); }
    Core::IEventProvider& GetDestroyEvent() override { return destroyEvent; }

    // Replace a source (null removes it). Nothing is notified, except the end
    // of capture when the removed source was the last one captured.
    void ConnectSurface(ISurfaceValueSource* newSurface);
    void ConnectX(ISurfaceParamSource* newXParam);
    void ConnectY(ISurfaceParamSource* newYParam);

    void Disconnect() override;

private:
    using Listener = Core::TCommand<CCaptureSurfaceValueParam>;

    void OnSourceValueChanged() { valueChangedEvent.Notify(); }
    void OnSurfaceInfoChanged();
    void OnSurfaceDestroyed() { ConnectSurface(nullptr); }
    void OnXDestroyed() { ConnectX(nullptr); }
    void OnYDestroyed() { ConnectY(nullptr); }

    Core::CEventProvider valueChangedEvent;
    Core::CEventProvider captureBeginEvent;
    Core::CEventProvider captureEndEvent;
    Core::CEventProvider destroyEvent;
    ISurfaceValueSource* surface = nullptr;
    ISurfaceParamSource* xParam = nullptr;
    ISurfaceParamSource* yParam = nullptr;
    CParamInfo info;
    Listener onSourceValueChanged{this, &CCaptureSurfaceValueParam::OnSourceValueChanged};
    Listener onSurfaceInfoChanged{this, &CCaptureSurfaceValueParam::OnSurfaceInfoChanged};
    Listener onSurfaceDestroyed{this, &CCaptureSurfaceValueParam::OnSurfaceDestroyed};
    Listener onXDestroyed{this, &CCaptureSurfaceValueParam::OnXDestroyed};
    Listener onYDestroyed{this, &CCaptureSurfaceValueParam::OnYDestroyed};
    CSourcesCapture capture{captureBeginEvent, captureEndEvent};
    CWatchedSource surfaceSource{capture, onSourceValueChanged, onSurfaceDestroyed};
    CWatchedSource xSource{capture, onSourceValueChanged, onXDestroyed};
    CWatchedSource ySource{capture, onSourceValueChanged, onYDestroyed};
};

} // namespace Velmo::DataModel::Objects
