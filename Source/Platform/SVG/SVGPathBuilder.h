#pragma once

#include "Platform/SVG/SVGImage.h"

#include <string>
#include <vector>

namespace Velmo::Platform::SVG
{

// Builds the sub-paths of one shape as cubic curves in the shape's local
// coordinates: lines, quadratic curves and elliptical arcs become cubics.
// Refuses to grow past a point budget shared by the whole document.
class SVGPathBuilder
{
public:
    explicit SVGPathBuilder(size_t& pointBudget) : m_budget(pointBudget) {}

    void MoveTo(float x, float y);
    void LineTo(float x, float y);
    void CubicTo(float x1, float y1, float x2, float y2, float x3, float y3);
    void QuadTo(float x1, float y1, float x2, float y2);
    // SVG's endpoint arc: radii, x-axis rotation in degrees, the two flags, end point.
    void ArcTo(float rx, float ry, float rotation, bool largeArc, bool sweep, float x, float y);
    void Close();

    // Path data ("d" attribute): every command in absolute and relative form.
    // Stops at the first error, keeping what was read, as browsers do.
    void AddPathData(const char* data);
    // "points" of polyline and polygon.
    void AddPoints(const char* data, bool close);

    // Ends the open sub-path and hands over all of them; false when the budget ran out.
    bool Finish(std::vector<SVGPath>& paths);


private:
    void EndSubPath(bool closed);
    bool Reserve(size_t floats);

    size_t& m_budget;
    bool m_overflow = false;
    std::vector<SVGPath> m_paths;
    std::vector<float> m_points;
    float m_x = 0, m_y = 0;           // current point
    float m_startX = 0, m_startY = 0; // start of the current sub-path
};

} // namespace Velmo::Platform::SVG
