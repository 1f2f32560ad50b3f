#pragma once

// A curve model object drawn as a polyline, a bar graph or a filled area, horizontally (x to
// the right, y upwards) or vertically (x downwards, y to the right), and the display-only
// widget that shows it. Only the samples inside the repainted strip are evaluated. Values
// that are not finite draw nothing at their samples. UI thread only.

#include "Velmo/Core/Color.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/GUIWidgets/CurveViewerControl.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/2DGraphicsBase.h"

namespace Velmo::DataModel::GUIWidgets
{

class CCurveGraphics : public Graphics::C2DGraphicsBase
{
public:
    enum EGraphStyle
    {
        kCurve = 0,
        kBarGraph = 1,
        kFilled = 2
    };

    // The viewer is borrowed and must outlive the drawer.
    explicit CCurveGraphics(Controls::CCurveViewer* viewer);
    ~CCurveGraphics() override;

    // Each stores and redraws only on a real change.
    void SetColor(const Core::CColor& value);
    void SetPenStyle(int value);
    void SetGraphStyle(int value);
    void SetSampleRate(float value);
    void SetAntiAlias(bool value);
    void SetAntiAliasMode(int value);
    void SetLineWidth(double value);
    bool IsAntiAlias() const { return antiAlias; }
    int GetGraphStyle() const { return graphStyle; }

    Core::IEventProvider& GetExtraPixelsChangedEvent() { return extraPixelsChangedEvent; }
    double GetXExtraPixels() const;
    double GetYExtraPixels() const;

    // I2DDrawer
    void Draw(Graphics::IDrawSurface& surface) override;
    bool HitTest(const Core::C2DPoint& point) const override;
    bool SetOpacity(double value) override
    {
        opacity = value;
        return true;
    }
    // I2DGraphics
    bool IsTransparent() const override { return true; }
    void SetScaleFactor(double) override {}

    // Infinite positions lie off the axis (2 above, -1 below); NaN below.
    static double ToPlotPosition(double position);

private:
    void OnZoom() { extraPixelsChangedEvent.Notify(); }
    void OnChanged() { Invalidate(); }
    // The sample at axis coordinate p; NaN when the curve gives no finite position there.
    double SampleAt(double p, int axisLength, int valueLength) const;
    void DrawCurve(Graphics::IDrawSurface& surface, int count, double step, int axisLength, int valueLength);
    void DrawBarGraph(Graphics::IDrawSurface& surface, int count, double step, int axisLength, int valueLength);
    void DrawFilled(Graphics::IDrawSurface& surface, int count, double step, int axisLength, int valueLength);

    Controls::CCurveViewer* viewer;
    Core::CColor color;
    int penStyle = 0;
    int graphStyle = kCurve;
    Core::CEventProvider extraPixelsChangedEvent;
    float samplesPerPixel = 1.0f;
    double opacity = 1.0;
    bool antiAlias = false;
    int antiAliasMode = 6;
    double lineWidth = 1.0;
    Core::TCommand<CCurveGraphics> zoomCommand{this, &CCurveGraphics::OnZoom};
    Core::TCommand<CCurveGraphics> redrawCommand{this, &CCurveGraphics::OnChanged};
};

// The "CURVE_GRAPH" widget: a curve viewer control and its graphics; takes no input.
class CGUICurveViewer : public GUI::CLightWidget
{
public:
    explicit CGUICurveViewer(Controls::ConstCurveObject* curve = nullptr);
    ~CGUICurveViewer() override;

    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    Controls::CCurveViewer& GetControl() { return control; }
    CCurveGraphics& GetCurveGraphics() { return graphics; }

private:
    Controls::CCurveViewer control;
    CCurveGraphics graphics;
};

} // namespace Velmo::DataModel::GUIWidgets
