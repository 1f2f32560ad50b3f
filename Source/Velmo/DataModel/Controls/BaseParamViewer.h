#pragma once

// A viewer configuration that follows one param: it keeps the param's position (0..1, through
// the configuration's mapping), raises the position-changed event when it moves, and mirrors
// the param's capture. The param is borrowed and must outlive the viewer or be unbound first.
// UI thread only.

#include "Velmo/Core/Capture.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/Controls/ParamViewer.h"
#include "Velmo/DataModel/Controls/ParamViewerConfig.h"
#include "Velmo/DataModel/Objects/ConstParamInfo.h"

namespace Velmo::DataModel::Controls
{

using IParamObject = TIConstCaptureObject<double, Objects::IConstParamInfo>;
using IWritableParamObject = TICaptureObject<double, Objects::IConstParamInfo>;

class CBaseParamViewer : public CParamViewerConfig, public virtual IParamViewer
{
public:
    explicit CBaseParamViewer(IParamObject* param = nullptr);
    ~CBaseParamViewer() override;

    // Moves the subscriptions to the new param (or none) and re-reads its position.
    void SetParam(IParamObject* param);
    // Re-reads the param's value; raises the position-changed event on a real change.
    virtual void Update();

    // IParamViewer
    IParamObject* GetParam() override { return param; }
    double GetPosition() const override { return position; }
    bool IsValueOutOfRange() const override;
    bool IsValueInView() const override;
    Core::IEventProvider* GetPositionChangedEvent() override { return &positionChangedEvent; }
    // The axis face of the same configuration.
    int GetStepCount() const override { return GetPositionsCount(); }
    double GetPositionCount() const override { return GetVisiblePositionsCount(); }
    double GetStartPosition(bool reversed) const override;
    double GetEndPosition(bool reversed) const override;
    double GetOriginPosition(bool reversed) const override;
    Core::IEventProvider& GetChangedEvent() override { return GetConfigChangedEvent(); }

private:
    void OnCaptureBegin() { captureState.BeginCapture(); }
    void OnCaptureEnd() { captureState.EndCapture(); }
    void Unsubscribe();

    IParamObject* param = nullptr;
    double position = 0.0;
    Core::CCapture captureState;
    Core::CEventProvider positionChangedEvent;
    Core::TCommand<CBaseParamViewer> valueCommand{this, &CBaseParamViewer::Update};
    Core::TCommand<CBaseParamViewer> configCommand{this, &CBaseParamViewer::Update};
    Core::TCommand<CBaseParamViewer> captureBeginCommand{this, &CBaseParamViewer::OnCaptureBegin};
    Core::TCommand<CBaseParamViewer> captureEndCommand{this, &CBaseParamViewer::OnCaptureEnd};
};

// The concrete viewer the meters use to follow a param.
class CParamViewer : public CBaseParamViewer
{
public:
    using CBaseParamViewer::CBaseParamViewer;
};

} // namespace Velmo::DataModel::Controls
