/*
 * Samples a surface into a small bitmap and stretches that over the widget. Each draw picks the
 * cell counts, asks the viewer for a z position per cell, turns it into a pixel and scales the
 * used part of the bitmap. Nothing is computed between draws: changes of the viewer only
 * invalidate or go through the zoom command, and the next draw reads the values again.
 */
#include "Velmo/GUIWidgets/SurfaceColorMap.h"

#include "Velmo/GUIWidgets/ColorMapPixels.h"
#include "Velmo/Graphics/DrawSettings.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/DrawingHelpers.h"

#include <cmath>

namespace Velmo::DataModel::GUIWidgets
{

namespace
{
constexpr int kAntialiasFast = 4;

// The cells along an axis: its discrete positions when it has them, else the pixels times
// the sample rate.
int CellCount(double pixelsTimesRate, double visiblePositions)
{
    // Both -1 and NaN mean no discrete positions. Without the NaN test such an axis would end up
    // with 0 cells. A count is rounded, so 4.6 gives 5 cells.
    if (visiblePositions != -1 && !std::isnan(visiblePositions))
        return visiblePositions > 0 ? int(visiblePositions + 0.5) : 0;
    return pixelsTimesRate > 0 ? int(pixelsTimesRate) : 0;
}
} // namespace

CGUISurfaceColorMapDrawer::CGUISurfaceColorMapDrawer(Controls::CSurfaceViewer* viewer) : viewer(viewer)
{
    GetSizeChangedEvent().AddListener(zoomCommand);
    viewer->GetZoomChangedEvent().AddListener(zoomCommand);
    viewer->GetChangedEvent().AddListener(redrawCommand);
}

CGUISurfaceColorMapDrawer::~CGUISurfaceColorMapDrawer()
{
    GetSizeChangedEvent().RemoveListener(zoomCommand);
    viewer->GetZoomChangedEvent().RemoveListener(zoomCommand);
    viewer->GetChangedEvent().RemoveListener(redrawCommand);
}

void CGUISurfaceColorMapDrawer::SetOrientation(int value)
{
    if (value == orientation)
        return;
    orientation = value;
    Invalidate();
}

double CGUISurfaceColorMapDrawer::GetXExtraPixels() const
{
    // The width the zoomed content has beyond the widget: a zoom of 2.5 on 200 pixels gives 300.
    return (viewer->GetXConfig().GetZoom() - 1.0) * GetSize().width;
}

double CGUISurfaceColorMapDrawer::GetYExtraPixels() const
{
    return (viewer->GetYConfig().GetZoom() - 1.0) * GetSize().height;
}

void CGUISurfaceColorMapDrawer::Draw(Graphics::IDrawSurface& surface)
{
    const int width = GetSize().width, height = GetSize().height;
    int across = CellCount(float(width) * sampleRate, viewer->GetXConfig().GetVisiblePositionsCount());
    int down = CellCount(float(height) * sampleRate, viewer->GetYConfig().GetVisiblePositionsCount());
    const bool vertical = orientation == 1;
    // From here across counts the cells along the surface's y and down those along its x, matching
    // the exchanged arguments of GetZPosition below.
    if (vertical)
        std::swap(across, down);
    ColorMap::Reserve(cells, std::max(across, width), std::max(down, height));
    if (!cells.GetBits())
        return;

    // Two cells an axis are the least that keep the steps from dividing by zero. The end cells lie
    // on positions 0 and 1: 5 cells give steps of 0.25.
    if (across > 1 && down > 1)
    {
        const int alpha = ColorMap::Alpha(opacity);
        const double xStep = 1.0 / (across - 1), yStep = 1.0 / (down - 1);
        double u = 0.0;
        for (int i = 0; i < across; ++i, u += xStep)
        {
            double v = 0.0;
            // Row 0 is the top, so the rows run backwards while v grows, which puts position 0 at
            // the bottom.
            for (int row = down - 1; row >= 0; --row, v += yStep)
            {
                const double z = vertical ? viewer->GetZPosition(v, u, true) : viewer->GetZPosition(u, v, true);
                ColorMap::Row(cells, row)[i] = std::isfinite(z) ? ColorMap::Pixel(gradient, z, alpha) : 0u;
            }
        }
    }
    surface.GetSettings().SetAntialias(kAntialiasFast);
    // Padded edges: the outer half cells keep their colour instead of fading out.
    Graphics::DrawScaledBitmap(surface, cells, Core::C2DRectangle(0, 0, across, down),
                               Core::C2DRectangle(0, 0, width, height), ColorMap::kFilterBilinear, 1.0, true);
}

// The control is declared before the drawer, so it exists when the drawer adds its listeners and
// is still there when the drawer removes them.
CGUISurfaceColorMap::CGUISurfaceColorMap(Controls::ConstSurfaceObject* surface) : control(surface), drawer(&control)
{
    SetMouseSensitive(false);
    ConnectGraphics();
}

CGUISurfaceColorMap::~CGUISurfaceColorMap()
{
    DisconnectGraphics();
}

} // namespace Velmo::DataModel::GUIWidgets
