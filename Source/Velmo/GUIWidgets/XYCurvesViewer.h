#pragma once

// Two curves sampled at the same parameter drawn against each other: the x curve's value
// runs across, the y curve's value runs up, as dots or as a line. Points whose value is not
// finite are not drawn. A display-only widget. UI thread only.

#include "Velmo/Core/Color.h"
#include "Velmo/GUIWidgets/CurveViewerControl.h"
#include "Velmo/GUIWidgets/GraphDrawerBase.h"
#include "Velmo/GUI/LightWidget.h"

namespace Velmo::DataModel::GUIWidgets
{

class CXYCurvesGraphics : public CGraphDrawerBase
{
public:
    enum EGraphStyle
    {
        kDots = 0,
        kCurve = 1
    };

    // Both viewers are borrowed and must outlive the drawer.
    CXYCurvesGraphics(Controls::CCurveViewer* xViewer, Controls::CCurveViewer* yViewer);
    ~CXYCurvesGraphics() override;

    // Each stores and redraws on a real change.
    void SetColor(const Core::CColor& value);
    void SetPenStyle(int value);
    void SetGraphStyle(int value);
    int GetGraphStyle() const { return graphStyle; }
    void SetAntiAlias(bool value);
    bool IsAntiAlias() const { return antiAlias; }
    void SetAntiAliasMode(int value);
    void SetLineWidth(double value);
    void SetPositionsCount(int value);
    int GetPositionsCount() const { return positionsCount; }

    double GetXExtraPixels() const;
    double GetYExtraPixels() const;

    // I2DDrawer
    void Draw(Graphics::IDrawSurface& surface) override;
    // I2DGraphics
    bool IsTransparent() const override { return true; }

private:

    Controls::CCurveViewer* xViewer;
    Controls::CCurveViewer* yViewer;
    Core::CColor color;
    int penStyle = 0;
    int graphStyle = kDots;
    bool clamp = false;
    bool antiAlias = false;
    int antiAliasMode = 6;
    int positionsCount = 1024;
    double lineWidth = 1.0;
};

// The "XY_CURVES_GRAPH" widget: two curve viewer controls and the plot of one against the other.
class CXYCurvesViewer : public GUI::CLightWidget
{
public:
    CXYCurvesViewer(Controls::ConstCurveObject* xCurve = nullptr, Controls::ConstCurveObject* yCurve = nullptr);
    ~CXYCurvesViewer() override;

    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    Controls::CCurveViewer& GetXControl() { return xControl; }
    Controls::CCurveViewer& GetYControl() { return yControl; }
    CXYCurvesGraphics& GetCurvesGraphics() { return graphics; }

private:
    Controls::CCurveViewer xControl;
    Controls::CCurveViewer yControl;
    CXYCurvesGraphics graphics;
};

} // namespace Velmo::DataModel::GUIWidgets
