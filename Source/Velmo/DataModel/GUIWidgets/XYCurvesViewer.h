#pragma once

// Two curves sampled at the same parameter drawn against each other: the x curve's value
// runs across, the y curve's value runs up, as dots or as a line. Points whose value is not
// finite are not drawn. A display-only widget. UI thread only.

#include "Velmo/Core/Color.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/DataModel/GUIWidgets/CurveViewerControl.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/2DGraphicsBase.h"

namespace Velmo::DataModel::GUIWidgets
{

class CXYCurvesGraphics : public Graphics::C2DGraphicsBase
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

    Core::IEventProvider& GetExtraPixelsChangedEvent() { return extraPixelsChangedEvent; }
    double GetXExtraPixels() const;
    double GetYExtraPixels() const;

    // I2DDrawer
    void Draw(Graphics::IDrawSurface& surface) override;
    bool HitTest(const Core::C2DPoint&) const override { return true; }
    bool SetOpacity(double value) override
    {
        opacity = value;
        return true;
    }
    // I2DGraphics
    bool IsTransparent() const override { return true; }
    void SetScaleFactor(double) override {}

private:
    template <class T>
    void Set(T& stored, const T& value)
    {
        if (stored == value || value != value)
            return;
        stored = value;
        Invalidate();
    }
    void OnZoom() { extraPixelsChangedEvent.Notify(); }
    void OnChanged() { Invalidate(); }

    Controls::CCurveViewer* xViewer;
    Controls::CCurveViewer* yViewer;
    Core::CColor color;
    int penStyle = 0;
    int graphStyle = kDots;
    Core::CEventProvider extraPixelsChangedEvent;
    bool clamp = false;
    bool antiAlias = false;
    int antiAliasMode = 6;
    int positionsCount = 1024;
    double opacity = 1.0;
    double lineWidth = 1.0;
    Core::TCommand<CXYCurvesGraphics> extraPixelsCommand{this, &CXYCurvesGraphics::OnZoom};
    Core::TCommand<CXYCurvesGraphics> redrawCommand{this, &CXYCurvesGraphics::OnChanged};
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
