#pragma once

// A curve model object drawn as a polyline, a bar graph or a filled area, horizontally (x to
// the right, y upwards) or vertically (x downwards, y to the right), and the display-only
// widget that shows it. Only the samples inside the repainted strip are evaluated. Values
// that are not finite draw nothing at their samples. UI thread only.

#include "Velmo/Core/Color.h"
#include "Velmo/GUIWidgets/CurveViewerControl.h"
#include "Velmo/GUIWidgets/GraphDrawerBase.h"
#include "Velmo/GUI/LightWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

class CCurveGraphics : public CGraphDrawerBase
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

    double GetXExtraPixels() const;
    double GetYExtraPixels() const;

    // I2DDrawer
    void Draw(Graphics::IDrawSurface& surface) override;
    bool HitTest(const Core::C2DPoint& point) const override;
    // I2DGraphics
    bool IsTransparent() const override { return true; }

    // Infinite positions lie off the axis (2 above, -1 below); NaN below.
    static double ToPlotPosition(double position);

private:
    // The sample at axis coordinate p; NaN when the curve gives no finite position there.
    double SampleAt(double p, int axisLength, int valueLength) const;
    void DrawCurve(Graphics::IDrawSurface& surface, int count, double step, int axisLength, int valueLength);
    void DrawBarGraph(Graphics::IDrawSurface& surface, int count, double step, int axisLength, int valueLength);
    void DrawFilled(Graphics::IDrawSurface& surface, int count, double step, int axisLength, int valueLength);

    Controls::CCurveViewer* viewer;
    Core::CColor color;
    int penStyle = 0;
    int graphStyle = kCurve;
    float samplesPerPixel = 1.0f;
    bool antiAlias = false;
    int antiAliasMode = 6;
    double lineWidth = 1.0;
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
