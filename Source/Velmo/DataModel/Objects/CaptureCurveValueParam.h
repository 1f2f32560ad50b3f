#pragma once

#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/CaptureObjectWrapper.h"
#include "Velmo/DataModel/DestroyNotifier.h"
#include "Velmo/DataModel/Objects/ConstCurveInfo.h"
#include "Velmo/DataModel/Objects/ParamInfo.h"
#include "Velmo/DataModel/Objects/WatchedSource.h"
#include "Velmo/Math/Function.h"

namespace Velmo::DataModel::Objects
{

using ICurveValueSource = TIConstCaptureObject<const Math::IFunction&, IConstCurveInfo>;
using IParamValueSource = TIConstCaptureObject<double, IConstParamInfo>;

// A read-only param whose value is a curve model object's function at the
// value of an x param, evaluated anew at every read (the descriptor's default
// while either source is missing). Its descriptor copies the curve's y axis.
// It is captured while any source is; several overlapping captures give one
// begin and one end. A source removed while captured (replaced, disconnected
// or destroyed) no longer counts as captured. Sources are not owned; one that
// announces its destruction is let go as it dies. Sources must notify on the
// reading thread; no locks. Not copyable.
class CCaptureCurveValueParam : public virtual TIConstCaptureObjectWrapper<double, IConstParamInfo>,
                                public virtual IDestroyNotifier
{
public:
    CCaptureCurveValueParam(ICurveValueSource* curve = nullptr, IParamValueSource* xParam = nullptr);
    CCaptureCurveValueParam(const CCaptureCurveValueParam&) = delete;
    CCaptureCurveValueParam& operator=(const CCaptureCurveValueParam&) = delete;
    ~CCaptureCurveValueParam() override;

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
    void ConnectCurve(ICurveValueSource* newCurve);
    void ConnectX(IParamValueSource* newXParam);

    void Disconnect() override;

private:
    using Listener = Core::TCommand<CCaptureCurveValueParam>;

    void OnSourceValueChanged() { valueChangedEvent.Notify(); }
    void OnCurveInfoChanged();
    void OnCurveDestroyed() { ConnectCurve(nullptr); }
    void OnXDestroyed() { ConnectX(nullptr); }

    Core::CEventProvider valueChangedEvent;
    Core::CEventProvider captureBeginEvent;
    Core::CEventProvider captureEndEvent;
    Core::CEventProvider destroyEvent;
    ICurveValueSource* curve = nullptr;
    IParamValueSource* xParam = nullptr;
    CParamInfo info;
    Listener onSourceValueChanged{this, &CCaptureCurveValueParam::OnSourceValueChanged};
    Listener onCurveInfoChanged{this, &CCaptureCurveValueParam::OnCurveInfoChanged};
    Listener onCurveDestroyed{this, &CCaptureCurveValueParam::OnCurveDestroyed};
    Listener onXDestroyed{this, &CCaptureCurveValueParam::OnXDestroyed};
    CSourcesCapture capture{captureBeginEvent, captureEndEvent};
    CWatchedSource curveSource{capture, onSourceValueChanged, onCurveDestroyed};
    CWatchedSource xSource{capture, onSourceValueChanged, onXDestroyed};
};

} // namespace Velmo::DataModel::Objects
