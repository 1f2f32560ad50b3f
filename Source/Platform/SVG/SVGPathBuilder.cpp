/*
 * Turns drawing commands or attribute text into sub-paths made only of cubic curves. The text
 * readers call the drawing methods, and lines, quadratics and arcs all end in CubicTo, which
 * appends to the open sub-path and moves the current point. A move, a close or Finish passes that
 * sub-path on to the finished list. Space is taken from the budget before points are stored, and
 * one refusal makes Finish fail, so Finish has to come last and its result decides whether the
 * shape is usable.
 */
#include "Platform/SVG/SVGPathBuilder.h"

#include "Platform/SVG/SVGNumbers.h"

#include <cmath>

namespace Velmo::Platform::SVG
{

// A refusal is permanent: later requests fail even if they would fit, so no path continues past a
// missing curve.
bool SVGPathBuilder::Reserve(size_t floats)
{
    if (m_overflow || floats > m_budget)
    {
        m_overflow = true;
        return false;
    }
    m_budget -= floats;
    return true;
}

void SVGPathBuilder::EndSubPath(bool closed)
{
    // A sub-path needs at least one curve to be drawn.
    if (m_points.size() >= 8)
    {
        SVGPath path;
        path.points.swap(m_points);
        path.closed = closed;
        m_paths.push_back(std::move(path));
    }
    m_points.clear();
}

void SVGPathBuilder::MoveTo(float x, float y)
{
    EndSubPath(false);
    m_x = m_startX = x;
    m_y = m_startY = y;
}

void SVGPathBuilder::CubicTo(float x1, float y1, float x2, float y2, float x3, float y3)
{
    // The start point is stored only with the first curve, so repeated moves cost no budget, and
    // drawing after Close begins a new sub-path at the old start.
    if (m_points.empty())
    {
        if (!Reserve(2))
            return;
        m_points.insert(m_points.end(), {m_x, m_y});
    }
    if (!Reserve(6))
        return;
    m_points.insert(m_points.end(), {x1, y1, x2, y2, x3, y3});
    m_x = x3;
    m_y = y3;
}

void SVGPathBuilder::LineTo(float x, float y)
{
    const float dx = x - m_x, dy = y - m_y;
    // Control points at one and two thirds keep the cubic straight: from 0 to 9 they lie at 3 and
    // 6.
    CubicTo(m_x + dx / 3.0f, m_y + dy / 3.0f, x - dx / 3.0f, y - dy / 3.0f, x, y);
}

void SVGPathBuilder::QuadTo(float x1, float y1, float x2, float y2)
{
    // Each control point lies two thirds of the way from its end point to the quadratic one:
    // (0,0), (3,3), (6,0) gives (2,2) and (4,2).
    CubicTo(m_x + 2.0f / 3.0f * (x1 - m_x), m_y + 2.0f / 3.0f * (y1 - m_y),
            x2 + 2.0f / 3.0f * (x1 - x2), y2 + 2.0f / 3.0f * (y1 - y2), x2, y2);
}

void SVGPathBuilder::Close()
{
    // The closing line is added only when the current point is not already exactly at the start.
    if (!m_points.empty() && (m_x != m_startX || m_y != m_startY))
        LineTo(m_startX, m_startY);
    EndSubPath(true);
    m_x = m_startX;
    m_y = m_startY;
}

// Endpoint to centre parameterisation (SVG implementation notes), then one cubic
// per quarter turn at most.
void SVGPathBuilder::ArcTo(float rxIn, float ryIn, float rotation, bool largeArc, bool sweep, float x, float y)
{
    const double x1 = m_x, y1 = m_y;
    double rx = std::fabs(rxIn), ry = std::fabs(ryIn);
    if ((x1 == x && y1 == y))
        return;
    // A radius near zero gives a straight line, which also keeps the divisions by rx and ry below
    // valid.
    if (rx < 1e-6 || ry < 1e-6)
    {
        LineTo(x, y);
        return;
    }
    const double phi = rotation * M_PI / 180.0;
    const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
    const double dx2 = (x1 - x) / 2.0, dy2 = (y1 - y) / 2.0;
    const double x1p = cosPhi * dx2 + sinPhi * dy2;
    const double y1p = -sinPhi * dx2 + cosPhi * dy2;
    // Radii too small for the end points grow just enough.
    const double lambda = (x1p * x1p) / (rx * rx) + (y1p * y1p) / (ry * ry);
    // With both radii 2 and end points 10 apart, lambda is 25 / 4 = 6.25, so the radii grow by 2.5
    // to 5.
    if (lambda > 1.0)
    {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    const double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    // After the radii have grown, num is about zero and rounding can make it negative; zero then
    // puts the centre midway instead of taking the root of a negative number.
    double coef = den > 0.0 && num > 0.0 ? std::sqrt(num / den) : 0.0;
    if (largeArc == sweep)
        coef = -coef;
    const double cxp = coef * rx * y1p / ry;
    const double cyp = -coef * ry * x1p / rx;
    const double cx = cosPhi * cxp - sinPhi * cyp + (x1 + x) / 2.0;
    const double cy = sinPhi * cxp + cosPhi * cyp + (y1 + y) / 2.0;

    auto angle = [](double ux, double uy, double vx, double vy) {
        return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    };
    const double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
    const double vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
    const double theta1 = angle(1.0, 0.0, ux, uy);
    double delta = angle(ux, uy, vx, vy);
    // atan2 gives at most half a turn, so a full turn is added or removed to match the sweep
    // direction: -90 degrees with sweep set becomes 270.
    if (!sweep && delta > 0)
        delta -= 2.0 * M_PI;
    else if (sweep && delta < 0)
        delta += 2.0 * M_PI;

    // The small subtraction stops rounding from splitting an exact quarter turn in two, and the
    // minimum of 1 avoids dividing by zero.
    const int segments = std::max(1, int(std::ceil(std::fabs(delta) / (M_PI / 2.0) - 1e-9)));
    const double step = delta / segments;
    // kappa takes the sign of step, so the tangents, which point towards growing angles, also
    // serve arcs that run backwards. A quarter turn gives about 0.5523.
    const double kappa = 4.0 / 3.0 * std::tan(step / 4.0);
    double t = theta1;
    auto point = [&](double a, double& px, double& py) {
        const double ex = rx * std::cos(a), ey = ry * std::sin(a);
        px = cosPhi * ex - sinPhi * ey + cx;
        py = sinPhi * ex + cosPhi * ey + cy;
    };
    auto tangent = [&](double a, double& tx, double& ty) {
        const double ex = -rx * std::sin(a), ey = ry * std::cos(a);
        tx = cosPhi * ex - sinPhi * ey;
        ty = sinPhi * ex + cosPhi * ey;
    };
    for (int i = 0; i < segments; ++i)
    {
        double p0x, p0y, p3x, p3y, t0x, t0y, t3x, t3y;
        point(t, p0x, p0y);
        point(t + step, p3x, p3y);
        tangent(t, t0x, t0y);
        tangent(t + step, t3x, t3y);
        // The last piece ends on the given point itself, so rounding does not shift where the next
        // command starts.
        if (i == segments - 1)
        {
            p3x = x;
            p3y = y;
        }
        CubicTo(float(p0x + kappa * t0x), float(p0y + kappa * t0y), float(p3x - kappa * t3x),
                float(p3y - kappa * t3y), float(p3x), float(p3y));
        t += step;
    }
}

namespace
{

// Reads a single character, so flags may be packed: "01" is two flags, not a number.
bool ScanFlag(const char*& s, bool& flag)
{
    SkipSeparators(s);
    if (*s != '0' && *s != '1')
        return false;
    flag = *s++ == '1';
    return true;
}

bool ScanArgs(const char*& s, float* args, int count)
{
    for (int i = 0; i < count; ++i)
    {
        SkipSeparators(s);
        if (!ScanNumber(s, args[i]))
            return false;
    }
    return true;
}

// Setting bit 0x20 folds upper case to lower; -1 means the character is not a command.
int ArgumentCount(char command)
{
    switch (command | 0x20)
    {
    case 'm': case 'l': case 't': return 2;
    case 'h': case 'v': return 1;
    case 'c': return 6;
    case 's': case 'q': return 4;
    case 'a': return 7;
    case 'z': return 0;
    default: return -1;
    }
}

} // namespace

void SVGPathBuilder::AddPathData(const char* s)
{
    if (!s)
        return;
    char command = 0;
    // Control point of the previous curve, for S and T reflections.
    float lastCtrlX = 0, lastCtrlY = 0;
    char lastKind = 0; // 'c' after C/S, 'q' after Q/T
    while (!m_overflow)
    {
        while (IsSpace(*s) || *s == ',')
            ++s;
        if (!*s)
            break;
        // Without a new letter the previous command repeats with the next arguments. After z this
        // must stop, since z consumes nothing and the loop would never advance.
        if (ArgumentCount(*s) >= 0)
            command = *s++;
        else if (!command || (command | 0x20) == 'z')
            return; // numbers without a command, or junk
        const bool relative = command >= 'a';
        // Taken before the command moves the current point, so all coordinate pairs of a relative
        // curve count from its start.
        const float ox = relative ? m_x : 0.0f, oy = relative ? m_y : 0.0f;
        float a[7];
        bool l = false, sw = false;
        char kind = 0;
        switch (command | 0x20)
        {
        case 'm':
            if (!ScanArgs(s, a, 2))
                return;
            MoveTo(a[0] + ox, a[1] + oy);
            command = relative ? 'l' : 'L'; // further pairs are lines
            break;
        case 'l':
            if (!ScanArgs(s, a, 2))
                return;
            LineTo(a[0] + ox, a[1] + oy);
            break;
        case 'h':
            if (!ScanArgs(s, a, 1))
                return;
            LineTo(a[0] + ox, m_y);
            break;
        case 'v':
            if (!ScanArgs(s, a, 1))
                return;
            LineTo(m_x, a[0] + oy);
            break;
        case 'c':
            if (!ScanArgs(s, a, 6))
                return;
            CubicTo(a[0] + ox, a[1] + oy, a[2] + ox, a[3] + oy, a[4] + ox, a[5] + oy);
            lastCtrlX = a[2] + ox;
            lastCtrlY = a[3] + oy;
            kind = 'c';
            break;
        case 's':
        {
            if (!ScanArgs(s, a, 4))
                return;
            // The first control point mirrors the previous one about the current point: current 10
            // and control 8 give 12. After any other kind of command it is the current point.
            const float c1x = lastKind == 'c' ? 2 * m_x - lastCtrlX : m_x;
            const float c1y = lastKind == 'c' ? 2 * m_y - lastCtrlY : m_y;
            CubicTo(c1x, c1y, a[0] + ox, a[1] + oy, a[2] + ox, a[3] + oy);
            lastCtrlX = a[0] + ox;
            lastCtrlY = a[1] + oy;
            kind = 'c';
            break;
        }
        case 'q':
            if (!ScanArgs(s, a, 4))
                return;
            QuadTo(a[0] + ox, a[1] + oy, a[2] + ox, a[3] + oy);
            lastCtrlX = a[0] + ox;
            lastCtrlY = a[1] + oy;
            kind = 'q';
            break;
        case 't':
        {
            if (!ScanArgs(s, a, 2))
                return;
            const float cx = lastKind == 'q' ? 2 * m_x - lastCtrlX : m_x;
            const float cy = lastKind == 'q' ? 2 * m_y - lastCtrlY : m_y;
            QuadTo(cx, cy, a[0] + ox, a[1] + oy);
            // The mirrored point is kept so that a chain of T commands goes on reflecting: after
            // "M0 0 Q5 5 10 0 T20 0" it is (15,-5).
            lastCtrlX = cx;
            lastCtrlY = cy;
            kind = 'q';
            break;
        }
        case 'a':
            if (!ScanArgs(s, a, 3) || !ScanFlag(s, l) || !ScanFlag(s, sw) || !ScanArgs(s, a + 5, 2))
                return;
            ArcTo(a[0], a[1], a[2], l, sw, a[5] + ox, a[6] + oy);
            break;
        case 'z':
            Close();
            break;
        }
        // Commands that leave kind at 0 end the chain of reflections.
        lastKind = kind;
    }
}

void SVGPathBuilder::AddPoints(const char* s, bool close)
{
    if (!s)
        return;
    bool first = true;
    float xy[2];
    // Stops at the first incomplete pair, so an odd trailing number is dropped.
    while (!m_overflow && ScanArgs(s, xy, 2))
    {
        if (first)
            MoveTo(xy[0], xy[1]);
        else
            LineTo(xy[0], xy[1]);
        first = false;
    }
    if (close && !first)
        Close();
}

// On failure `paths` is left untouched.
bool SVGPathBuilder::Finish(std::vector<SVGPath>& paths)
{
    EndSubPath(false);
    if (m_overflow)
        return false;
    paths = std::move(m_paths);
    m_paths.clear();
    return true;
}

} // namespace Velmo::Platform::SVG
