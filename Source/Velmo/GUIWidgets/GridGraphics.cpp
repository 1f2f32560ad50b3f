/*
 * Draws a grid of vertical and horizontal lines spreading out from the default positions of two
 * params, and wraps that drawer in a widget that ignores the mouse. Each axis config gives the
 * number of visible positions, the origin and the zoom. A config change redraws, while a zoom or
 * size change announces new extra pixels. Listeners stay registered from constructor to
 * destructor, so both configs must outlive the drawer.
 */
#include "Velmo/GUIWidgets/GridGraphics.h"

#include "Velmo/Graphics/DrawSettings.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/DrawingHelpers.h"

namespace Velmo::DataModel::GUIWidgets
{

CGridGraphics::CGridGraphics(Controls::IParamViewerConfig* xConfig, Controls::IParamViewerConfig* yConfig)
    : xConfig(xConfig), yConfig(yConfig)
{
    xConfig->GetConfigChangedEvent().AddListener(redrawCommand);
    yConfig->GetConfigChangedEvent().AddListener(redrawCommand);
    xConfig->GetZoomChangedEvent().AddListener(zoomCommand);
    yConfig->GetZoomChangedEvent().AddListener(zoomCommand);
    // The extra pixels are computed from the size as well as the zoom, so a resize has to announce
    // them too.
    GetSizeChangedEvent().AddListener(zoomCommand);
}

CGridGraphics::~CGridGraphics()
{
    xConfig->GetConfigChangedEvent().RemoveListener(redrawCommand);
    yConfig->GetConfigChangedEvent().RemoveListener(redrawCommand);
    xConfig->GetZoomChangedEvent().RemoveListener(zoomCommand);
    yConfig->GetZoomChangedEvent().RemoveListener(zoomCommand);
    GetSizeChangedEvent().RemoveListener(zoomCommand);
}

void CGridGraphics::SetShowXLines(bool value)
{
    Set(showXLines, value);
}

void CGridGraphics::SetShowYLines(bool value)
{
    Set(showYLines, value);
}

double CGridGraphics::GetXExtraPixels() const
{
    // Zoom 1 gives 0; zoom 3 on a width of 200 gives 400 pixels beyond the visible ones.
    return (xConfig->GetZoom() - 1.0) * GetSize().width;
}

double CGridGraphics::GetYExtraPixels() const
{
    return (yConfig->GetZoom() - 1.0) * GetSize().height;
}

// Draw takes each pen through here, which is how the drawer's opacity reaches all its lines.
void CGridGraphics::SelectPen(Graphics::IDrawSurface& surface, const Pen& pen) const
{
    Graphics::SetSourceColor(surface, pen.color, opacity);
    // Pen styles are kept for the skin; lines are drawn solid.
    surface.GetSettings().SetLineWidth(pen.width);
}

void CGridGraphics::DrawVerticalLine(Graphics::IDrawSurface& surface, int column) const
{
    // The half pixel centres the line in its column: at width 1, column 10 is covered from 10 to
    // 11 instead of straddling two columns.
    Graphics::DrawLine(surface, Core::C2DDoublePoint(column + 0.5, 0.5),
                       Core::C2DDoublePoint(column + 0.5, GetSize().height + 0.5));
}

void CGridGraphics::DrawHorizontalLine(Graphics::IDrawSurface& surface, int row) const
{
    Graphics::DrawLine(surface, Core::C2DDoublePoint(0, row + 0.5),
                       Core::C2DDoublePoint(GetSize().width + 0.5, row + 0.5));
}

void CGridGraphics::Draw(Graphics::IDrawSurface& surface)
{
    const int width = GetSize().width, height = GetSize().height;
    if (width < 1 || height < 1)
        return;
    surface.SaveState();
    surface.GetSettings().SetLineWidth(1.0);
    auto column = [width](double p) { return int(p * (width - 1) + 0.5); };
    // Rows count downward while positions grow upward: with height 101, position 0 is row 100 and
    // position 1 is row 0.
    auto row = [height](double p) { return height - int(p * (height - 1) + 0.5) - 1; };

    double nx = xConfig->GetVisiblePositionsCount();
    // A count of -1 is replaced by the pixel count, which makes the step exactly one pixel.
    if (nx == -1)
        nx = width;
    if (nx > 1 && showXLines)
    {
        // The count includes both ends, so 5 positions give a step of 0.25; a count of 1 would
        // divide by zero, hence the test above.
        const double a = 1.0 / (nx - 1);
        const int s = xSubdivCount;
        // Distance in pixels from a main line to its j-th subdivision: step 0.25, width 101 and 4
        // subdivisions give 5, 10, 15 and 20.
        auto offset = [&](int j) { return int(j * a / (s + 1) * (width - 1) + 0.5); };
        const double origin = xConfig->GetDefaultPosition(false);
        double p = origin + a;
        int c;
        while ((c = column(p)) < width)
        {
            SelectPen(surface, subdivPen);
            for (int j = 1; j <= s; ++j)
                DrawVerticalLine(surface, c - offset(j));
            // Drawn after its subdivisions, the main line covers any whose offset rounds to 0.
            SelectPen(surface, mainPen);
            DrawVerticalLine(surface, c);
            p += a;
        }
        // Here c is the first main line past the right edge, whose subdivisions may still be
        // visible. With origin 0.4 and the numbers above, c is 115, so 110 and 105 are skipped
        // while 100 and 95 are drawn.
        SelectPen(surface, subdivPen);
        for (int j = 1; j <= s; ++j)
            if (c - offset(j) < width)
                DrawVerticalLine(surface, c - offset(j));
        p = origin - a;
        while ((c = column(p)) >= 0)
        {
            SelectPen(surface, subdivPen);
            for (int j = 1; j <= s; ++j)
                DrawVerticalLine(surface, c + offset(j));
            SelectPen(surface, mainPen);
            DrawVerticalLine(surface, c);
            p -= a;
        }
        SelectPen(surface, subdivPen);
        for (int j = 1; j <= s; ++j)
            if (c + offset(j) >= 0)
                DrawVerticalLine(surface, c + offset(j));
    }

    double ny = yConfig->GetVisiblePositionsCount();
    if (ny == -1)
        ny = height;
    if (ny > 1 && showYLines)
    {
        const double b = 1.0 / (ny - 1);
        const int s = ySubdivCount;
        auto offset = [&](int j) { return int(j * b / (s + 1) * (height - 1) + 0.5); };
        const double origin = yConfig->GetDefaultPosition(false);
        SelectPen(surface, originPen);
        DrawHorizontalLine(surface, row(origin));
        double p = origin + b;
        int r;
        while ((r = row(p)) >= 0)
        {
            // Moving up lowers r, so the subdivisions between this line and the origin lie at
            // larger rows, the reverse of the x loop.
            SelectPen(surface, subdivPen);
            for (int j = 1; j <= s; ++j)
                DrawHorizontalLine(surface, r + offset(j));
            SelectPen(surface, mainPen);
            DrawHorizontalLine(surface, r);
            p += b;
        }
        SelectPen(surface, subdivPen);
        for (int j = 1; j <= s; ++j)
            if (r + offset(j) >= 0)
                DrawHorizontalLine(surface, r + offset(j));
        p = origin - b;
        while ((r = row(p)) < height)
        {
            SelectPen(surface, subdivPen);
            for (int j = 1; j <= s; ++j)
                DrawHorizontalLine(surface, r - offset(j));
            SelectPen(surface, mainPen);
            DrawHorizontalLine(surface, r);
            p -= b;
        }
        SelectPen(surface, subdivPen);
        for (int j = 1; j <= s; ++j)
            DrawHorizontalLine(surface, r - offset(j));
    }

    // Drawn last so that the horizontal lines do not cross over it. A single position is enough
    // here, although it gives no grid.
    if (nx > 0 && showXLines)
    {
        SelectPen(surface, originPen);
        DrawVerticalLine(surface, column(xConfig->GetDefaultPosition(false)));
    }
    surface.RestoreState();
}

// The drawer's constructor already calls both configs, so they must be declared before it in the
// class.
CGUIGrid::CGUIGrid(const Objects::IConstParamInfo* xInfo, const Objects::IConstParamInfo* yInfo)
    : xConfig(xInfo), yConfig(yInfo), graphics(&xConfig, &yConfig)
{
    ConnectGraphics();
    SetMouseSensitive(false);
}

CGUIGrid::~CGUIGrid()
{
    DisconnectGraphics();
}

} // namespace Velmo::DataModel::GUIWidgets
