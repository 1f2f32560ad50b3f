/*
 * Draws a curve viewer's curve as a line, as bars or as a filled area. Draw works out how many
 * samples to take and how far apart, turns the coordinates so that x follows the curve's axis and
 * y its value, and hands over to the routine for the graph style. These routines share helpers
 * that limit the work to the clip area, and take their points from SampleAt, where NaN stands for
 * no point.
 */
#include "Velmo/GUIWidgets/CurveGraphics.h"

#include "Velmo/Graphics/DrawClipping.h"
#include "Velmo/Graphics/DrawPath.h"
#include "Velmo/Graphics/DrawSettings.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/DrawTransform.h"
#include "Velmo/Graphics/DrawingHelpers.h"
#include "Velmo/Graphics/Rectangle.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace Velmo::DataModel::GUIWidgets
{

namespace
{
constexpr int kCurveAntialiasNone = 1;
}

CCurveGraphics::CCurveGraphics(Controls::CCurveViewer* viewer) : viewer(viewer)
{
    viewer->GetZoomChangedEvent().AddListener(zoomCommand);
    GetSizeChangedEvent().AddListener(zoomCommand);
    viewer->GetChangedEvent().AddListener(redrawCommand);
}

CCurveGraphics::~CCurveGraphics()
{
    viewer->GetZoomChangedEvent().RemoveListener(zoomCommand);
    GetSizeChangedEvent().RemoveListener(zoomCommand);
    viewer->GetChangedEvent().RemoveListener(redrawCommand);
}

void CCurveGraphics::SetColor(const Core::CColor& value)
{
    if (value == color)
        return;
    color = value;
    Invalidate();
}

void CCurveGraphics::SetPenStyle(int value)
{
    if (value == penStyle)
        return;
    penStyle = value;
    Invalidate();
}

void CCurveGraphics::SetGraphStyle(int value)
{
    if (value == graphStyle)
        return;
    graphStyle = value;
    Invalidate();
}

void CCurveGraphics::SetSampleRate(float value)
{
    if (value == samplesPerPixel || std::isnan(value))
        return;
    samplesPerPixel = value;
    Invalidate();
}

void CCurveGraphics::SetAntiAlias(bool value)
{
    if (value == antiAlias)
        return;
    antiAlias = value;
    Invalidate();
}

void CCurveGraphics::SetAntiAliasMode(int value)
{
    if (value == antiAliasMode)
        return;
    antiAliasMode = value;
    // A new mode shows whenever anti-aliasing is on.
    if (antiAlias)
        Invalidate();
}

void CCurveGraphics::SetLineWidth(double value)
{
    if (value == lineWidth || std::isnan(value))
        return;
    lineWidth = value;
    Invalidate();
}

// Pixels by which the zoomed axis exceeds the widget: a zoom of 2.5 on 200 pixels gives 300, a
// zoom of 1 gives 0.
double CCurveGraphics::GetXExtraPixels() const
{
    return (viewer->GetXConfig().GetZoom() - 1.0) * GetSize().width;
}

double CCurveGraphics::GetYExtraPixels() const
{
    return (viewer->GetYConfig().GetZoom() - 1.0) * GetSize().height;
}

// Maps non-finite positions to finite ones outside the 0 to 1 plot range, so that baselines and
// hit rows can still be computed: with 101 value pixels, NaN and minus infinity land at -100, plus
// infinity at 200.
double CCurveGraphics::ToPlotPosition(double position)
{
    if (std::isnan(position))
        return -1.0;
    if (std::isinf(position))
        return position > 0 ? 2.0 : -1.0;
    return position;
}

// Takes a pixel offset along the axis and returns one along the value direction. With axisLength
// 101 and valueLength 201, p = 50 asks for position 0.5, and an answer of 0.25 becomes 50.
double CCurveGraphics::SampleAt(double p, int axisLength, int valueLength) const
{
    // Never past the end of the axis, whatever the accumulated step gives.
    const double x = std::min(p / double(axisLength - 1), 1.0);
    const double q = viewer->GetYPosition(x, false);
    if (!std::isfinite(q))
        return std::numeric_limits<double>::quiet_NaN();
    return q * double(valueLength - 1);
}

void CCurveGraphics::Draw(Graphics::IDrawSurface& surface)
{
    const Core::C2DSize size = GetSize();
    const int width = size.width, height = size.height;
    if (width < 1 || height < 1)
        return;
    const bool vertical = viewer->IsVertical();
    const double step = samplesPerPixel != 0.0f ? 1.0 / double(samplesPerPixel) : 0.0;
    const int positions = int(viewer->GetXConfig().GetVisiblePositionsCount());
    int count = positions;
    double hStep = step, vStep = step;
    if (positions == -1)
    {
        // Without a fixed count the rate decides: 200 pixels at 0.5 samples per pixel give 100
        // samples, 2 pixels apart.
        const float length = float(vertical ? height : width);
        count = int(length * samplesPerPixel + 0.5f);
    }
    else if (positions > 1)
    {
        // Fixed positions are spread so that the first and last fall on the end pixels: 11
        // positions over a width of 101 are 10 pixels apart.
        hStep = double(width - 1) / double(positions - 1);
        vStep = double(height - 1) / double(positions - 1);
    }
    if (hStep <= 0.0 || count <= 1 || vStep <= 0.0)
        return;

    Graphics::SetSourceColor(surface, color, opacity);
    surface.GetSettings().SetLineWidth(lineWidth);
    surface.GetSettings().SetAntialias(antiAlias ? antiAliasMode : kCurveAntialiasNone);
    Graphics::IDrawTransform& transform = surface.GetTransform();
    // Horizontally, y is flipped to grow upwards from the bottom row; vertically, rotation and
    // flip together swap the axes, so positions run down and values to the right. The half pixel
    // puts coordinates on pixel centres: at height 50, y = 0 is drawn at 49.5.
    if (vertical)
        transform.Rotate(90);
    else
        transform.Translate(0, height);
    transform.Scale(1, -1);
    transform.Translate(0.5, 0.5);

    const int axisLength = vertical ? height : width;
    const int valueLength = vertical ? width : height;
    const double s = vertical ? vStep : hStep;
    switch (graphStyle)
    {
    case kCurve: DrawCurve(surface, count, s, axisLength, valueLength); break;
    case kBarGraph: DrawBarGraph(surface, count, s, axisLength, valueLength); break;
    case kFilled: DrawFilled(surface, count, s, axisLength, valueLength); break;
    default: break;
    }
}

namespace
{
struct ClipWindow
{
    double x0, end;
};

// Must run after Draw has set the transform, because the extents are compared with sample
// coordinates. The extra step lets a line run on past the clip's edge.
ClipWindow Window(Graphics::IDrawSurface& surface, double step)
{
    const auto clip = surface.GetClipping().GetClipExtents();
    return {clip.x, clip.x + clip.width + step};
}

// Stops at the first sample no more than one step before the clip, so that the line entering it is
// drawn: x0 = 10 and step 4 stop at p = 8. Adding up from zero keeps samples on the same
// coordinates whatever part is repainted.
void Skip(int count, double step, double x0, int& i, double& p)
{
    i = 0;
    p = 0.0;
    while (i < count && p < x0 - step)
    {
        ++i;
        p += step;
    }
}

// add(x, y) for each sample inside the window, and for the axis end when the steps miss it.
template <class Sample, class Add>
void ForEachVisibleSample(const ClipWindow& window, int count, double step, int axisLength, Sample sample, Add add)
{
    int i;
    double p;
    Skip(count, step, window.x0, i, p);
    while (i < count && p < window.end)
    {
        add(p, sample(p));
        ++i;
        p += step;
    }
    // Here p - step is the last sample passed. With axisLength 10, step 2 and count 5 the loop
    // ends on 8, so the end at 9 is added.
    if (p - step < axisLength - 1 && p < window.end)
        add(axisLength - 1, sample(axisLength - 1));
}
} // namespace

void CCurveGraphics::DrawCurve(Graphics::IDrawSurface& surface, int count, double step, int axisLength,
                               int valueLength)
{
    Graphics::IDrawPath& path = surface.GetPath();
    path.Clear();
    const ClipWindow window = Window(surface, step);
    // A sample without a finite value lifts the pen: the line resumes at the next one.
    bool penDown = false;
    auto addPoint = [&](double x, double y) {
        if (std::isnan(y))
            penDown = false;
        else if (penDown)
            path.LineTo(x, y);
        else
        {
            path.MoveTo(x, y);
            penDown = true;
        }
    };
    ForEachVisibleSample(window, count, step, axisLength,
                         [&](double x) { return SampleAt(x, axisLength, valueLength); }, addPoint);
    surface.StrokePath();
}

// Strokes each bar on its own and, unlike the other styles, adds none for an axis end that the
// steps miss. With 10 axis pixels and a step of 0.5, 20 samples would reach 9.5, but the bars stop
// at 9.
void CCurveGraphics::DrawBarGraph(Graphics::IDrawSurface& surface, int count, double step, int axisLength,
                                  int valueLength)
{
    const double base = ToPlotPosition(viewer->GetYConfig().GetDefaultPosition(false)) * (valueLength - 1);
    const ClipWindow window = Window(surface, step);
    int i;
    double p;
    Skip(count, step, window.x0, i, p);
    const double end = std::min(double(axisLength), window.end);
    // At most count bars, the last one no further than the axis end (within rounding).
    const double last = double(axisLength - 1) + step * 1e-9;
    Graphics::IDrawPath& path = surface.GetPath();
    while (i < count && p < end && p <= last)
    {
        const double y = SampleAt(p, axisLength, valueLength);
        if (!std::isnan(y) && y != base)
        {
            path.Clear();
            path.MoveTo(p, base);
            path.LineTo(p, y);
            surface.StrokePath();
        }
        ++i;
        p += step;
    }
}

// Gathers all runs in one path and fills it once. Samples at x = 3, 4 and 5 start from (3, base),
// follow the curve and return to (5, base); a run still open after the last sample is closed at
// the end.
void CCurveGraphics::DrawFilled(Graphics::IDrawSurface& surface, int count, double step, int axisLength,
                                int valueLength)
{
    const double base = ToPlotPosition(viewer->GetYConfig().GetDefaultPosition(false)) * (valueLength - 1);
    Graphics::IDrawPath& path = surface.GetPath();
    path.Clear();
    const ClipWindow window = Window(surface, step);
    // Each run of finite samples is one area closed along the baseline.
    bool open = false;
    double lastX = 0.0;
    auto addPoint = [&](double x, double y) {
        if (std::isnan(y))
        {
            if (open)
            {
                path.LineTo(lastX, base);
                path.Close();
                open = false;
            }
            return;
        }
        if (!open)
        {
            path.MoveTo(x, base);
            open = true;
        }
        path.LineTo(x, y);
        lastX = x;
    };
    ForEachVisibleSample(window, count, step, axisLength,
                         [&](double x) { return SampleAt(x, axisLength, valueLength); }, addPoint);
    if (open)
    {
        path.LineTo(lastX, base);
        path.Close();
    }
    surface.FillPath();
}

bool CCurveGraphics::HitTest(const Core::C2DPoint& point) const
{
    const Core::C2DSize size = GetSize();
    if (size.width < 2 || size.height < 1)
        return false;
    const double q = ToPlotPosition(viewer->GetYPosition(double(point.x) / double(size.width - 1), false));
    const int row = int(double(size.height - 1) * (1.0 - q) + 0.5);
    // The line is hit within four rows: at height 101 a position of 0.25 is row 75, and rows 73 to
    // 76 count.
    if (graphStyle == kCurve)
        return row - 2 <= point.y && point.y < row + 2;
    const double d = viewer->GetYConfig().GetDefaultPosition(false);
    const int baseRow = int(double(size.height - 1) * (1.0 - d) + 0.5);
    // Otherwise the area between curve and baseline counts: with the baseline at row 100 and the
    // curve at row 75, row 80 hits and row 60 misses.
    return point.y < baseRow ? point.y >= row : point.y <= row;
}

CGUICurveViewer::CGUICurveViewer(Controls::ConstCurveObject* curve) : control(curve), graphics(&control)
{
    ConnectGraphics();
    SetMouseSensitive(false);
}

CGUICurveViewer::~CGUICurveViewer()
{
    DisconnectGraphics();
}

} // namespace Velmo::DataModel::GUIWidgets
