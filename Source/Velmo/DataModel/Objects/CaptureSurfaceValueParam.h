#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/CaptureObjectWrapper.h"
#include "Velmo/DataModel/DestroyNotifier.h"
#include "Velmo/DataModel/DestroyWatch.h"
#include "Velmo/DataModel/Objects/ConstSurfaceInfo.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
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
    bool IsCapturing() const override { return x.captured || y.captured || surfaceCaptured; }
    Core::IEventProvider& GetDestroyEvent() override { return destroyEvent; }

    // Replace a source (null removes it). Nothing is notified, except the end
    // of capture when the removed source was the last one captured.
    void ConnectSurface(ISurfaceValueSource* newSurface);
    void ConnectX(ISurfaceParamSource* newXParam);
    void ConnectY(ISurfaceParamSource* newYParam);

    void Disconnect() override;

private:
    using Listener = Core::TCommand<CCaptureSurfaceValueParam>;

    // One param source with its listeners.
    struct ParamSlot
    {
        ISurfaceParamSource* param = nullptr;
        bool captured = false;
        Listener captureBegin;
        Listener captureEnd;
        Listener destroyed;
        CDestroyWatch watch{destroyed};
    };

    void ConnectParam(ParamSlot& slot, ISurfaceParamSource* newParam);
    void OnSourceValueChanged() { valueChangedEvent.Notify(); }
    void OnSurfaceInfoChanged();
    void OnXCaptureBegin() { SetCaptured(x.captured, true); }
    void OnXCaptureEnd() { SetCaptured(x.captured, false); }
    void OnYCaptureBegin() { SetCaptured(y.captured, true); }
    void OnYCaptureEnd() { SetCaptured(y.captured, false); }
    void OnSurfaceCaptureBegin() { SetCaptured(surfaceCaptured, true); }
    void OnSurfaceCaptureEnd() { SetCaptured(surfaceCaptured, false); }
    void OnSurfaceDestroyed() { ConnectSurface(nullptr); }
    void OnXDestroyed() { ConnectX(nullptr); }
    void OnYDestroyed() { ConnectY(nullptr); }
    void SetCaptured(bool& flag, bool state);

    Core::CEventProvider valueChangedEvent;
    Core::CEventProvider captureBeginEvent;
    Core::CEventProvider captureEndEvent;
    Core::CEventProvider destroyEvent;
    ISurfaceValueSource* surface = nullptr;
    CParamInfo info;
    bool surfaceCaptured = false;
    Listener onSourceValueChanged;
    Listener onSurfaceInfoChanged;
    Listener surfaceCaptureBeginListener;
    Listener surfaceCaptureEndListener;
    Listener onSurfaceDestroyed;
    CDestroyWatch surfaceWatch;
    ParamSlot x;
    ParamSlot y;
};

} // namespace Velmo::DataModel::Objects
