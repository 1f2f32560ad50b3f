/*
 * Steps through both curves with one shared index, each over its own argument range, and draws the
 * resulting path twice: first as opaque-as-set line segments, then as a fainter ribbon back to the
 * origin line. Points are evaluated anew in each pass. Both curves report changes to the inherited
 * listener until destruction.
 */
#include "Velmo/GUIWidgets/3DXYZCurves.h"

#include <GL/gl.h>

#include "Velmo/DataModel/Controls/CurveViewer.h"

namespace Velmo::DataModel::GUIWidgets
{

namespace
{
struct SPoint
{
    double x;
    double y;
    double z;
};
} // namespace

C3DXYZCurves::C3DXYZCurves(Controls::ICurveViewer* xCurve, Controls::ICurveViewer* yCurve)
    : curves{std::unique_ptr<Controls::ICurveViewer>(xCurve), std::unique_ptr<Controls::ICurveViewer>(yCurve)}
{
    for (auto& curve : curves)
        if (curve)
            curve->GetChangedEvent().AddListener(childListener);
}

C3DXYZCurves::~C3DXYZCurves()
{
    for (auto& curve : curves)
        if (curve)
            curve->GetChangedEvent().RemoveListener(childListener);
}

void C3DXYZCurves::SetColor(const Core::CColor& value)
{
    if (color == value)
        return;
    color = value;
    NotifyChanged();
}

void C3DXYZCurves::SetPositionsCount(int value)
{
    if (positionsCount == value)
        return;
    positionsCount = value;
    NotifyChanged();
}

void C3DXYZCurves::DrawContent()
{
    const int n = positionsCount;
    // Two points are the least that make a segment, and the test also keeps the divisor n - 1
    // above zero.
    if (n < 2 || !curves[0] || !curves[1])
        return;
    Controls::ICurveViewer& xCurve = *curves[0];
    Controls::ICurveViewer& yCurve = *curves[1];
    const double aStart = xCurve.GetXViewer().GetStartPosition(false);
    // n points span n - 1 steps, so the last index lands on the end: 0 to 1 with 5 points steps by
    // 0.25.
    const double aStep = (xCurve.GetXViewer().GetEndPosition(false) - aStart) / double(n - 1);
    const double bStart = yCurve.GetXViewer().GetStartPosition(false);
    const double bStep = (yCurve.GetXViewer().GetEndPosition(false) - bStart) / double(n - 1);
    // Points are worked out as they are emitted, so a large count costs time, never memory.
    auto point = [&](int i) {
        const double a = aStart + i * aStep;
        const double b = bStart + i * bStep;
        // The height is the mean of the two arguments: 0.2 and 0.6 give 0.4.
        return SPoint{xCurve.Evaluate(a), yCurve.Evaluate(b), (a + b) / 2.0};
    };
    const double red = color.red / 255.0;
    const double green = color.green / 255.0;
    const double blue = color.blue / 255.0;

    glColor4d(red, green, blue, GetOpacity());
    glBegin(GL_LINES);
    // GL_LINES does not chain segments, so each inner point is emitted twice, as an end and then
    // as a start.
    SPoint previous = point(0);
    for (int i = 1; i < n; ++i)
    {
        const SPoint p = point(i);
        glVertex3d(previous.x, previous.y, previous.z);
        glVertex3d(p.x, p.y, p.z);
        previous = p;
    }
    glEnd();

    const double ox = xCurve.GetYViewer().GetOriginPosition(false);
    const double oy = yCurve.GetYViewer().GetOriginPosition(false);
    glColor4d(red, green, blue, GetOpacity() / 2.0);
    glBegin(GL_QUADS);
    // The line pass left this at the last point, so the ribbon has to start over.
    previous = point(0);
    for (int i = 1; i < n; ++i)
    {
        const SPoint p = point(i);
        // The corners go round the edge, from the origin line out to the path and back.
        glVertex3d(ox, oy, previous.z);
        glVertex3d(previous.x, previous.y, previous.z);
        glVertex3d(p.x, p.y, p.z);
        glVertex3d(ox, oy, p.z);
        previous = p;
    }
    glEnd();
}

} // namespace Velmo::DataModel::GUIWidgets
