#pragma once

// The skin's curve and surface controls seen through the 3-D objects' viewer interfaces: the
// controls' viewer configurations become axes in positions, and their values are read as
// positions on the value axis. Each adapter owns its control. UI thread only.

#include "Velmo/DataModel/Controls/CurveViewer.h"
#include "Velmo/DataModel/Controls/SurfaceViewer.h"
#include "Velmo/GUIWidgets/CurveViewerControl.h"
#include "Velmo/GUIWidgets/SurfaceViewerControl.h"

namespace Velmo::DataModel::GUIWidgets
{

// The axis face of a viewer configuration (borrowed).
class CConfigAxis : public Controls::IParamViewer
{
public:
    explicit CConfigAxis(Controls::CParamViewerConfig& config) : config(config) {}

    int GetStepCount() const override { return config.GetPositionsCount(); }
    double GetPositionCount() const override { return config.GetVisiblePositionsCount(); }
    double GetStartPosition(bool reversed) const override;
    double GetEndPosition(bool reversed) const override;
    double GetOriginPosition(bool reversed) const override;
    Core::IEventProvider& GetChangedEvent() override { return config.GetConfigChangedEvent(); }

private:
    Controls::CParamViewerConfig& config;
};

class C3DSurfaceViewerAdapter : public Controls::ISurfaceViewer
{
public:
    C3DSurfaceViewerAdapter() = default;
    Controls::CSurfaceViewer& GetControl() { return control; }

    Controls::IParamViewer& GetXViewer() override { return axes[0]; }
    Controls::IParamViewer& GetYViewer() override { return axes[1]; }
    Controls::IParamViewer& GetZViewer() override { return axes[2]; }
    // `reversed` is left to the configurations' own reverse flags.
    double Evaluate(double x, double y, bool) const override { return control.GetZPosition(x, y, false); }
    Core::IEventProvider& GetChangedEvent() override { return control.GetChangedEvent(); }

private:
    Controls::CSurfaceViewer control;
    CConfigAxis axes[3]{CConfigAxis(control.GetXConfig()), CConfigAxis(control.GetYConfig()),
                        CConfigAxis(control.GetZConfig())};
};

class C3DCurveViewerAdapter : public Controls::ICurveViewer
{
public:
    C3DCurveViewerAdapter() = default;
    Controls::CCurveViewer& GetControl() { return control; }

    Controls::IParamViewer& GetXViewer() override { return xAxis; }
    Controls::IParamViewer& GetYViewer() override { return yAxis; }
    double Evaluate(double x) const override { return control.GetYPosition(x, false); }
    Core::IEventProvider& GetChangedEvent() override { return control.GetChangedEvent(); }

private:
    Controls::CCurveViewer control;
    CConfigAxis xAxis{control.GetXConfig()};
    CConfigAxis yAxis{control.GetYConfig()};
};

} // namespace Velmo::DataModel::GUIWidgets
