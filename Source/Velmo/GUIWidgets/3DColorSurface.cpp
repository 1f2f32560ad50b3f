/*
 * Samples the surface one x column at a time and joins each column to the one before it with
 * quads, so two reusable buffers serve the whole mesh. The colour setters pass new end colours on
 * to the gradient, which is all the sampler reads. The viewer's change event feeds the inherited
 * listener from construction to destruction. Drawing overwrites the buffers and needs a current
 * OpenGL context.
 */
#include "Velmo/GUIWidgets/3DColorSurface.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "Velmo/DataModel/Controls/SurfaceViewer.h"

namespace Velmo::DataModel::GUIWidgets
{

namespace
{
constexpr int kDefaultSamples = 128;

int SampleCount(const Controls::IParamViewer& axis)
{
    // An axis that yields 10000 samples is cut to 4096, while 50 stays 50.
    return std::min(Controls::GetAxisSampleCount(axis, kDefaultSamples), C3DColorSurface::MaxSamplesPerAxis);
}
} // namespace

C3DColorSurface::C3DColorSurface(Controls::ISurfaceViewer* surface) : surface(surface)
{
    gradient.SetStartColor(lowColor);
    gradient.SetEndColor(highColor);
    if (this->surface)
        this->surface->GetChangedEvent().AddListener(childListener);
}

C3DColorSurface::~C3DColorSurface()
{
    // The owned viewer still exists here, because members are destroyed only after this body.
    if (surface)
        surface->GetChangedEvent().RemoveListener(childListener);
}

void C3DColorSurface::SetLowColor(const Core::CColor& color)
{
    if (lowColor == color)
        return;
    lowColor = color;
    gradient.SetStartColor(color);
    NotifyIfVisible();
}

void C3DColorSurface::SetHighColor(const Core::CColor& color)
{
    if (highColor == color)
        return;
    highColor = color;
    gradient.SetEndColor(color);
    NotifyIfVisible();
}

void C3DColorSurface::SetDrawStyle(int style)
{
    if (drawStyle == style)
        return;
    drawStyle = style;
    NotifyChanged();
}

void C3DColorSurface::SampleColumn(double x, double y0, double dy, int count, SColumn& column) const
{
    column.values.resize(size_t(count));
    column.colors.resize(size_t(count) * 3);
    for (int i = 0; i < count; ++i)
    {
        const double v = surface->Evaluate(x, y0 + i * dy, false);
        // The height keeps the raw value while the colour is clamped: 1.5 is drawn at 1.5 in the
        // colour of 1.
        column.values[size_t(i)] = v;
        // NaN samples take the low colour.
        double* rgb = &column.colors[size_t(i) * 3];
        gradient.GetColorAt(v > 0.0 ? std::min(v, 1.0) : 0.0, rgb[0], rgb[1], rgb[2]);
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
    // A quad needs two samples along each axis.
    if (nx < 2 || ny < 2)
        return;
    const double dx = Controls::GetAxisSampleSpacing(xAxis, nx);
    const double dy = Controls::GetAxisSampleSpacing(yAxis, ny);
    const double x0 = xAxis.GetStartPosition(false);
    const double y0 = yAxis.GetStartPosition(false);
    const double alpha = GetOpacity();

    // The mode is put back afterwards, so that objects drawn later fill their own polygons.
    glPushAttrib(GL_POLYGON_BIT);
    // The mode must be set before glBegin, since OpenGL rejects the call between glBegin and
    // glEnd.
    glPolygonMode(GL_FRONT_AND_BACK, drawStyle == 0 ? GL_POINT : drawStyle == 1 ? GL_LINE : GL_FILL);
    glBegin(GL_QUADS);
    SampleColumn(x0, y0, dy, ny, columns[0]);
    for (int j = 1; j < nx; ++j)
    {
        // The buffers swap by parity: j = 1 reads column 0 and fills 1, j = 2 reads 1 and refills
        // 0.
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
        for (int i = 0; i + 1 < ny; ++i)
        {
            // The corners run round the quad's edge; swapping the last two would cross its sides.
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
