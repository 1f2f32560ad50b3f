/*
 * Draws a sampled surface as a grid of quads coloured by height, blending from a low to a high
 * colour in HSV. DrawContent walks along x with two column buffers that SampleColumn fills in
 * turn, and joins neighbouring columns into quads. The colour setters store their colour already
 * converted to HSV, so each sample costs one interpolation and one conversion back to RGB. The
 * surface is borrowed and may be null, in which case nothing is drawn.
 */
#include "Velmo/DataModel/GUIWidgets/3DColorSurface.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "Velmo/DataModel/Controls/SurfaceViewer.h"

namespace Velmo::DataModel::GUIWidgets
{

namespace
{
constexpr int kDefaultSamples = 128;

// A step count of -1 selects the default of 128, and every result is capped at MaxSamplesPerAxis.
// Counts below 2 pass through; DrawContent then draws nothing.
int SampleCount(const Controls::IParamViewer& axis)
{
    const int steps = axis.GetStepCount();
    return std::min(steps != -1 ? steps : kDefaultSamples, C3DColorSurface::MaxSamplesPerAxis);
}

// An axis with 5 positions gives a spacing of 0.25. With 1 position or fewer the samples are
// spread over a length of 1, so 128 samples lie 1/127 apart; count must then be at least 2 to
// avoid a division by zero.
double Spacing(const Controls::IParamViewer& axis, int count)
{
    const double positions = axis.GetPositionCount();
    return positions > 1.0 ? 1.0 / (positions - 1.0) : 1.0 / double(count - 1);
}

// Hue is counted in sixths of the colour circle, not degrees, and the result has the scale of
// value. Hue 1.5 with saturation and value 1 gives sextant 1, f 0.5, p 0 and q 0.5, so the colour
// is (0.5, 1, 0).
void HSVToRGB(double hue, double saturation, double value, double rgb[3])
{
    const double sextant = std::floor(hue);
    const double f = hue - sextant;
    const double p = value * (1.0 - saturation);
    const double q = value * (1.0 - saturation * f);
    const double t = value * (1.0 - saturation * (1.0 - f));
    int index = int(sextant) % 6;
    // The remainder of a negative number is negative in C++, so sextant -1 has to be moved to 5 to
    // index the table.
    if (index < 0)
        index += 6;
    const double table[6][3] = {{value, t, p}, {q, value, p}, {p, value, t}, {p, q, value}, {t, p, value}, {value, p, q}};
    rgb[0] = table[index][0];
    rgb[1] = table[index][1];
    rgb[2] = table[index][2];
}
} // namespace

// Hue comes out in 0..6 and saturation in 0..1, while value keeps the scale of the channels;
// ColorAt divides it by 255 later.
void RGBToHSV(const Core::CColor& rgb, double& hue, double& saturation, double& value)
{
    const double r = rgb.red;
    const double g = rgb.green;
    const double b = rgb.blue;
    const double largest = std::max({r, g, b});
    const double smallest = std::min({r, g, b});
    value = largest;
    // Black would divide by zero in the saturation below.
    if (largest == 0.0)
    {
        hue = saturation = value = 0.0;
        return;
    }
    saturation = (largest - smallest) / largest;
    if (largest == smallest)
        hue = 0.0;
    else if (r == largest)
        hue = (g - b) / (largest - smallest);
    else if (g == largest)
        hue = (b - r) / (largest - smallest) + 2.0;
    else
        hue = (r - g) / (largest - smallest) + 4.0;
    // Magenta (255, 0, 255) takes the red branch and gives -1, which becomes 5.
    if (hue < 0.0)
        hue += 6.0;
}

C3DColorSurface::C3DColorSurface(Controls::ISurfaceViewer* surface) : surface(surface)
{
    if (this->surface)
        this->surface->GetChangedEvent().AddListener(childListener);
}

C3DColorSurface::~C3DColorSurface()
{
    if (surface)
        surface->GetChangedEvent().RemoveListener(childListener);
}

void C3DColorSurface::SetLowColor(const Core::CColor& color)
{
    if (lowColor == color)
        return;
    lowColor = color;
    RGBToHSV(color, lowHSV[0], lowHSV[1], lowHSV[2]);
    NotifyIfVisible();
}

void C3DColorSurface::SetHighColor(const Core::CColor& color)
{
    if (highColor == color)
        return;
    highColor = color;
    RGBToHSV(color, highHSV[0], highHSV[1], highHSV[2]);
    NotifyIfVisible();
}

void C3DColorSurface::SetDrawStyle(int style)
{
    if (drawStyle == style)
        return;
    drawStyle = style;
    NotifyChanged();
}

// Expects t in 0..1. Between hues 1 and 5, t = 0.5 gives hue 3, although the way through 0 is
// shorter.
void C3DColorSurface::ColorAt(double t, double rgb[3]) const
{
    // Hue runs straight from one end to the other, without wrapping round.
    const double hue = lowHSV[0] + (highHSV[0] - lowHSV[0]) * t;
    const double saturation = lowHSV[1] + (highHSV[1] - lowHSV[1]) * t;
    const double value = lowHSV[2] + (highHSV[2] - lowHSV[2]) * t;
    HSVToRGB(hue, saturation, value / 255.0, rgb);
}

// The stored height stays as evaluated; just the colour lookup is limited to 0..1, so a sample of
// 1.2 is drawn at 1.2 in the high colour.
void C3DColorSurface::SampleColumn(double x, double y0, double dy, int count, SColumn& column) const
{
    column.values.resize(size_t(count));
    column.colors.resize(size_t(count) * 3);
    for (int i = 0; i < count; ++i)
    {
        const double v = surface->Evaluate(x, y0 + i * dy, false);
        column.values[size_t(i)] = v;
        // NaN samples take the low colour.
        ColorAt(v > 0.0 ? std::min(v, 1.0) : 0.0, &column.colors[size_t(i) * 3]);
    }
}

void C3DColorSurface::DrawContent()
{
    if (!surface)
        return;
    const Controls::IParamViewer& xAxis = surface->GetXViewer();
    const Controls::IParamViewer& yAxis = surface->GetYViewer();
    const int nx = SampleCount(xAxis);
    const int ny = SampleCount(yAxis);
    // A quad needs two samples on each axis, and this check also keeps Spacing from dividing by
    // zero.
    if (nx < 2 || ny < 2)
        return;
    const double dx = Spacing(xAxis, nx);
    const double dy = Spacing(yAxis, ny);
    const double x0 = xAxis.GetStartPosition(false);
    const double y0 = yAxis.GetStartPosition(false);
    const double alpha = GetOpacity();

    // The mode is put back afterwards, so that objects drawn later fill their own polygons.
    glPushAttrib(GL_POLYGON_BIT);
    glPolygonMode(GL_FRONT_AND_BACK, drawStyle == 0 ? GL_POINT : drawStyle == 1 ? GL_LINE : GL_FILL);
    glBegin(GL_QUADS);
    // Sampling runs between glBegin and glEnd, where OpenGL accepts little besides vertex data, so
    // Evaluate must not change GL state.
    SampleColumn(x0, y0, dy, ny, columns[0]);
    for (int j = 1; j < nx; ++j)
    {
        // The buffers swap roles: j = 1 reads column 0 and fills column 1, j = 2 the reverse. Each
        // x is thus evaluated once, though inner columns border two strips.
        const SColumn& previous = columns[(j - 1) % 2];
        SColumn& now = columns[j % 2];
        const double xPrevious = x0 + (j - 1) * dx;
        const double x = x0 + j * dx;
        SampleColumn(x, y0, dy, ny, now);
        auto vertex = [&](const SColumn& column, double vx, int i) {
            const double* rgb = &column.colors[size_t(i) * 3];
            glColor4d(rgb[0], rgb[1], rgb[2], alpha);
            glVertex3d(vx, y0 + i * dy, column.values[size_t(i)]);
        };
        // The corners go round the cell's edge; a zigzag order would make the quad cross itself.
        for (int i = 0; i + 1 < ny; ++i)
        {
            vertex(previous, xPrevious, i);
            vertex(now, x, i);
            vertex(now, x, i + 1);
            vertex(previous, xPrevious, i + 1);
        }
    }
    glEnd();
    glPopAttrib();
}

} // namespace Velmo::DataModel::GUIWidgets
