/*
 * Samples two curve viewers at the same parameter values and plots one result against the other.
 * The graphics object listens to both viewers and to its own size, so changes reach the inherited
 * zoom and redraw commands without the widget's help. Drawing first fills a buffer and marks the
 * non-finite points, then strokes segments or fills dots from it.
 */
#include "Velmo/GUIWidgets/XYCurvesViewer.h"

#include "Velmo/Graphics/DrawPath.h"
#include "Velmo/Graphics/DrawSettings.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/DrawingHelpers.h"

#include <cmath>
#include <vector>

namespace Velmo::DataModel::GUIWidgets
{

namespace
{
constexpr int kXYCurvesAntialiasNone = 1;
}

CXYCurvesGraphics::CXYCurvesGraphics(Controls::CCurveViewer* xViewer, Controls::CCurveViewer* yViewer)
    : xViewer(xViewer), yViewer(yViewer)
{
    xViewer->GetZoomChangedEvent().AddListener(zoomCommand);
    yViewer->GetZoomChangedEvent().AddListener(zoomCommand);
    GetSizeChangedEvent().AddListener(zoomCommand);
    xViewer->GetChangedEvent().AddListener(redrawCommand);
    yViewer->GetChangedEvent().AddListener(redrawCommand);
}

CXYCurvesGraphics::~CXYCurvesGraphics()
{
    // The viewers must still be alive here. In the widget they are declared before the graphics,
    // so they are destroyed after it.
    xViewer->GetZoomChangedEvent().RemoveListener(zoomCommand);
    yViewer->GetZoomChangedEvent().RemoveListener(zoomCommand);
    GetSizeChangedEvent().RemoveListener(zoomCommand);
    xViewer->GetChangedEvent().RemoveListener(redrawCommand);
    yViewer->GetChangedEvent().RemoveListener(redrawCommand);
}

void CXYCurvesGraphics::SetColor(const Core::CColor& value)
{
    Set(color, value);
}

void CXYCurvesGraphics::SetPenStyle(int value)
{
    Set(penStyle, value);
}

void CXYCurvesGraphics::SetGraphStyle(int value)
{
    Set(graphStyle, value);
}

void CXYCurvesGraphics::SetAntiAlias(bool value)
{
    Set(antiAlias, value);
}

void CXYCurvesGraphics::SetAntiAliasMode(int value)
{
    if (value == antiAliasMode)
        return;
    antiAliasMode = value;
    // A new mode shows whenever anti-aliasing is on.
    if (antiAlias)
        Invalidate();
}

void CXYCurvesGraphics::SetLineWidth(double value)
{
    Set(lineWidth, value);
}

void CXYCurvesGraphics::SetPositionsCount(int value)
{
    Set(positionsCount, value);
}

double CXYCurvesGraphics::GetXExtraPixels() const
{
    // The x viewer's values run across, so it is its Y zoom that stretches the width: zoom 2.5 at
    // width 200 gives 300 extra pixels, zoom 1 gives none.
    return (xViewer->GetYConfig().GetZoom() - 1.0) * GetSize().width;
}

double CXYCurvesGraphics::GetYExtraPixels() const
{
    return (yViewer->GetYConfig().GetZoom() - 1.0) * GetSize().height;
}

void CXYCurvesGraphics::Draw(Graphics::IDrawSurface& surface)
{
    // Fewer than two samples would make the step below divide by zero or turn negative.
    const int n = positionsCount;
    if (n <= 1)
        return;
    const double w = GetSize().width, h = GetSize().height;
    surface.SaveState();
    Graphics::SetSourceColor(surface, color, opacity);
    surface.GetSettings().SetLineWidth(lineWidth);
    surface.GetSettings().SetAntialias(antiAlias ? antiAliasMode : kXYCurvesAntialiasNone);

    struct SPlotPoint
    {
        float x, y;
        bool valid;
    };
    std::vector<SPlotPoint> points(static_cast<size_t>(n));
    // Covers the parameter from 0 to 1 with both ends included: 5 positions give a step of 0.25.
    const double step = 1.0 / (n - 1);
    double t = 0.0;
    for (int i = 0; i < n; ++i, t += step)
    {
        const double px = xViewer->GetYPosition(t, clamp) * (w - 1);
        // Surface y grows downwards, so the value is flipped: at height 101, a value of 0.25 lands
        // on 100 - 25 = 75.
        const double py = (h - 1) - yViewer->GetYPosition(t, clamp) * (h - 1);
        points[size_t(i)] = {float(px), float(py), std::isfinite(px) && std::isfinite(py)};
    }
    Graphics::IDrawPath& path = surface.GetPath();
    if (graphStyle == kCurve)
    {
        for (int i = 1; i < n; ++i)
        {
            const SPlotPoint& a = points[size_t(i - 1)];
            const SPlotPoint& b = points[size_t(i)];
            // One bad point drops both segments that touch it, which leaves a gap instead of a
            // line bridging it.
            if (!a.valid || !b.valid)
                continue;
            path.Clear();
            path.MoveTo(a.x, a.y);
            path.LineTo(b.x, b.y);
            surface.StrokePath();
        }
    }
    else
    {
        // The dots are gathered in one path and filled once. Each is a square of side lineWidth
        // centred on its point, so width 3 starts 1.5 before it.
        path.Clear();
        const double half = lineWidth / 2;
        for (const SPlotPoint& p : points)
            if (p.valid)
                path.Rectangle(p.x - half, p.y - half, lineWidth, lineWidth);
        surface.FillPath();
    }
    surface.RestoreState();
}

// The graphics constructor subscribes to both viewers, so they must stay declared before it.
CXYCurvesViewer::CXYCurvesViewer(Controls::ConstCurveObject* xCurve, Controls::ConstCurveObject* yCurve)
    : xControl(xCurve), yControl(yCurve), graphics(&xControl, &yControl)
{
    ConnectGraphics();
    SetMouseSensitive(false);
}

CXYCurvesViewer::~CXYCurvesViewer()
{
    DisconnectGraphics();
}

} // namespace Velmo::DataModel::GUIWidgets
