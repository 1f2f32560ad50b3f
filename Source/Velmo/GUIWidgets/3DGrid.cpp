/*
 * Draws three perpendicular grid planes that meet at the axes' origins. Each draw reads the axes
 * afresh into plain records, then walks each axis outwards from its origin and emits two lines per
 * step, one in each plane that contains that axis. The axes' change events reach the inherited
 * listener until destruction.
 */
#include "Velmo/GUIWidgets/3DGrid.h"

#include <GL/gl.h>

#include "Velmo/DataModel/Controls/ParamViewer.h"

namespace Velmo::DataModel::GUIWidgets
{

namespace
{
constexpr int kDefaultCount = 11;

struct SAxis
{
    int count;
    double spacing;
    double start;
    double end;
    double origin;
};

SAxis ReadAxis(const Controls::IParamViewer& viewer)
{
    const int count = Controls::GetAxisSampleCount(viewer, kDefaultCount);
    return {count, Controls::GetAxisSampleSpacing(viewer, count), viewer.GetStartPosition(false),
            viewer.GetEndPosition(false), viewer.GetOriginPosition(false)};
}

// Calls `line(t)` at the origin and at whole spacings above it up to the end, then below it
// down to the start, each with a quarter spacing of tolerance.
template <typename Line>
void WalkAxis(const SAxis& axis, Line line)
{
    // The negated test also turns away NaN; a zero spacing would repeat the origin line up to the
    // cap.
    if (!(axis.spacing > 0.0))
        return;
    // The tolerance keeps an end line that rounding pushes slightly outside. With origin 0, end 1
    // and spacing 0.1, the limit is 1.025, so 1.0 is drawn and 1.1 stops the walk.
    const double tolerance = axis.spacing / 4.0;
    for (int k = 0; k < C3DGrid::MaxLinesPerDirection; ++k)
    {
        const double t = axis.origin + k * axis.spacing;
        if (!(t < axis.end + tolerance))
            break;
        line(t);
    }
    // Starts at 1 because the upward walk has already handled the origin line.
    for (int k = 1; k <= C3DGrid::MaxLinesPerDirection; ++k)
    {
        const double t = axis.origin - k * axis.spacing;
        if (!(t > axis.start - tolerance))
            break;
        line(t);
    }
}
} // namespace

C3DGrid::C3DGrid(Controls::IParamViewer* x, Controls::IParamViewer* y, Controls::IParamViewer* z)
    : axes{std::unique_ptr<Controls::IParamViewer>(x), std::unique_ptr<Controls::IParamViewer>(y),
           std::unique_ptr<Controls::IParamViewer>(z)}
{
    for (auto& axis : axes)
        if (axis)
            axis->GetChangedEvent().AddListener(childListener);
}

C3DGrid::~C3DGrid()
{
    // Must run before the axes are destroyed, which happens after this body.
    for (auto& axis : axes)
        if (axis)
            axis->GetChangedEvent().RemoveListener(childListener);
}

void C3DGrid::DrawContent()
{
    if (!axes[0] || !axes[1] || !axes[2])
        return;
    const SAxis x = ReadAxis(*axes[0]);
    const SAxis y = ReadAxis(*axes[1]);
    const SAxis z = ReadAxis(*axes[2]);
    if (x.count <= 1 || y.count <= 1 || z.count <= 1)
        return;

    glColor4d(color.red / 255.0, color.green / 255.0, color.blue / 255.0, GetOpacity());
    glBegin(GL_LINES);
    // GL_LINES pairs vertices, so each callback must emit an even number. Here the first pair runs
    // along y and the second along z.
    WalkAxis(x, [&](double t) {
        glVertex3d(t, y.start, z.origin);
        glVertex3d(t, y.end, z.origin);
        glVertex3d(t, y.origin, z.start);
        glVertex3d(t, y.origin, z.end);
    });
    WalkAxis(y, [&](double t) {
        glVertex3d(x.start, t, z.origin);
        glVertex3d(x.end, t, z.origin);
        glVertex3d(x.origin, t, z.start);
        glVertex3d(x.origin, t, z.end);
    });
    WalkAxis(z, [&](double t) {
        glVertex3d(x.origin, y.start, t);
        glVertex3d(x.origin, y.end, t);
        glVertex3d(x.start, y.origin, t);
        glVertex3d(x.end, y.origin, t);
    });
    glEnd();
}

} // namespace Velmo::DataModel::GUIWidgets
