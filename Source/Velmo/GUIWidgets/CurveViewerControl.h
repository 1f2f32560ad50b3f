#pragma once

// The control that binds a curve model object to a graph: an x and a y viewer configuration
// that follow the curve descriptor's axes, and the curve's value read as positions.
// UI thread only.

#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/CaptureObjectInterfaces.h"
#include "Velmo/DataModel/Controls/ParamViewerConfig.h"
#include "Velmo/DataModel/Objects/ConstCurveInfo.h"
#include "Velmo/Math/Function.h"

namespace Velmo::DataModel::Controls
{

using ConstCurveObject = TIConstCaptureObject<const Math::IFunction&, Objects::IConstCurveInfo>;

class CCurveViewer
{
public:
    explicit CCurveViewer(ConstCurveObject* curve = nullptr);
    ~CCurveViewer();
    CCurveViewer(const CCurveViewer&) = delete;
    CCurveViewer& operator=(const CCurveViewer&) = delete;

    // Follows the curve (borrowed, may be null): the configurations take its axes.
    void Connect(ConstCurveObject* curve);
    ConstCurveObject* GetCurve() const { return curve; }

    void SetVertical(bool vertical);
    bool IsVertical() const { return vertical; }
    CParamViewerConfig& GetXConfig() { return xConfig; }
    const CParamViewerConfig& GetXConfig() const { return xConfig; }
    CParamViewerConfig& GetYConfig() { return yConfig; }
    const CParamViewerConfig& GetYConfig() const { return yConfig; }

    // The curve at the x position, as a y position; the y default's position without a curve.
    double GetYPosition(double xPosition, bool clamp) const;

    // Curve value, configuration, orientation or connection changed.
    Core::IEventProvider& GetChangedEvent() { return changedEvent; }
    // Either configuration's zoom changed.
    Core::IEventProvider& GetZoomChangedEvent() { return zoomChangedEvent; }

private:
    void OnChanged() { changedEvent.Notify(); }
    void OnZoom() { zoomChangedEvent.Notify(); }
    void OnInfoChanged();

    ConstCurveObject* curve = nullptr;
    bool vertical = false;
    CParamViewerConfig xConfig;
    CParamViewerConfig yConfig;
    Core::CEventProvider changedEvent;
    Core::CEventProvider zoomChangedEvent;
    Core::TCommand<CCurveViewer> changedCommand{this, &CCurveViewer::OnChanged};
    Core::TCommand<CCurveViewer> zoomCommand{this, &CCurveViewer::OnZoom};
    Core::TCommand<CCurveViewer> infoCommand{this, &CCurveViewer::OnInfoChanged};
};

} // namespace Velmo::DataModel::Controls
