/*
 * Builds the mesh by sweeping outwards from a seed triangle: points are sorted by distance from
 * its circumcentre, and each is joined to the hull edges it can see. AddTriangle appends the new
 * triangles and Legalize flips edges that break the empty-circle rule. The hull is a ring in
 * hullNext and hullPrevious, with a hash by angle to find where to start looking. Entry e of
 * triangles is the point where half-edge e starts, and halfEdges[e] is its twin in the
 * neighbouring triangle, or Invalid on the hull.
 */
#include "Velmo/AppEngine/Actions/DelaunayTriangulation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace Velmo::AppEngine::ModelActions
{

namespace
{

constexpr double Epsilon = 2.220446049250313e-16;
// Starts the minimum searches and stands for "no circle"; the strict comparisons mean it is never
// picked itself.
constexpr double NoValue = std::numeric_limits<double>::max();

struct SPoint
{
    double x, y;
};

// True when p, q, r turn counterclockwise with y upwards: (0,0), (1,0), (0,1) give g = 1. Points
// nearly in line count as no turn in either direction, so a false result does not imply a
// clockwise turn.
bool Orient(SPoint p, SPoint q, SPoint r)
{
    const double g = (r.y - p.y) * (q.x - p.x) - (r.x - p.x) * (q.y - p.y);
    if (g == 0 || std::isnan(g))
        return false;
    const double spread = (r.x - p.x) * (r.x - p.x) + (r.y - p.y) * (r.y - p.y) + (q.x - p.x) * (q.x - p.x) +
                          (q.y - p.y) * (q.y - p.y);
    if (std::fabs(spread / g) > 1e14)
        return false;
    return g > 0;
}

// Expects a, b, c clockwise with y upwards; the other winding reverses the sign. For (0,0), (0,1),
// (1,0) and p = (0.5,0.5) value is -0.5, so p is inside. A point exactly on the circle gives 0 and
// is not, so cocircular points cause no flip.
bool InCircle(SPoint a, SPoint b, SPoint c, SPoint p)
{
    const double dx = a.x - p.x, dy = a.y - p.y, ex = b.x - p.x, ey = b.y - p.y, fx = c.x - p.x, fy = c.y - p.y;
    const double ap = dx * dx + dy * dy, bp = ex * ex + ey * ey, cp = fx * fx + fy * fy;
    const double value = dx * (ey * cp - bp * fy) - dy * (ex * cp - bp * fx) + ap * (ex * fy - ey * fx);
    return !(value >= 0);
}

// Works relative to a: for (0,0), (2,0), (0,2) d is 4, the centre's offset is (1,1) and the result
// 2. Coincident or collinear points give NoValue.
double CircumradiusSquared(SPoint a, SPoint b, SPoint c)
{
    const double dx = b.x - a.x, dy = b.y - a.y, ex = c.x - a.x, ey = c.y - a.y;
    const double bl = dx * dx + dy * dy, cl = ex * ex + ey * ey, d = dx * ey - dy * ex;
    if (bl == 0 || cl == 0 || d == 0)
        return NoValue;
    const double x = (ey * bl - dy * cl) * 0.5 / d, y = (dx * cl - ex * bl) * 0.5 / d;
    return x * x + y * y;
}

// Divides by d unchecked, so the points must not be in line. The seed triangle meets this because
// its radius came out below NoValue.
SPoint Circumcentre(SPoint a, SPoint b, SPoint c)
{
    const double dx = b.x - a.x, dy = b.y - a.y, ex = c.x - a.x, ey = c.y - a.y;
    const double bl = dx * dx + dy * dy, cl = ex * ex + ey * ey, d = dx * ey - dy * ex;
    return {a.x + (ey * bl - dy * cl) * 0.5 / d, a.y + (dx * cl - ex * bl) * 0.5 / d};
}

double Distance2(SPoint a, SPoint b)
{
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// The seed triangle: the point nearest the centre of the points' bounds, the one nearest that,
// and the one that makes the smallest circle with them; false when the points are all one or
// all on a line.
bool FindSeedTriangle(const std::vector<double>& coordinates, SPoint centre, std::uint64_t& i0, std::uint64_t& i1,
                      std::uint64_t& i2)
{
    const std::uint64_t n = coordinates.size() / 2;
    const auto point = [&](std::uint64_t index) { return SPoint{coordinates[2 * index], coordinates[2 * index + 1]}; };
    i0 = 0;
    double best = NoValue;
    for (std::uint64_t i = 0; i < n; ++i)
    {
        const double d = Distance2(centre, point(i));
        if (d < best)
        {
            best = d;
            i0 = i;
        }
    }
    i1 = CDelaunayTriangulation::Invalid;
    best = NoValue;
    for (std::uint64_t i = 0; i < n; ++i)
    {
        if (i == i0)
            continue;
        const double d = Distance2(point(i0), point(i));
        // The d > 0 test passes over exact copies of the first point, which could not span a
        // triangle with it.
        if (d < best && d > 0)
        {
            best = d;
            i1 = i;
        }
    }
    if (i1 == CDelaunayTriangulation::Invalid)
        return false;
    i2 = CDelaunayTriangulation::Invalid;
    best = NoValue;
    for (std::uint64_t i = 0; i < n; ++i)
    {
        if (i == i0 || i == i1)
            continue;
        const double r = CircumradiusSquared(point(i0), point(i1), point(i));
        if (r < best)
        {
            best = r;
            i2 = i;
        }
    }
    return i2 != CDelaunayTriangulation::Invalid;
}

} // namespace

CDelaunayTriangulation::CDelaunayTriangulation(const std::vector<double>& coordinates) : coordinates(coordinates)
{
    // A failure can come midway through the sweep, so callers get no triangles rather than part of
    // a mesh.
    if (!Triangulate())
    {
        triangles.clear();
        halfEdges.clear();
    }
}

std::uint64_t CDelaunayTriangulation::FindHullStart(const std::vector<std::uint64_t>& hash,
                                                    const std::vector<std::uint64_t>& hullNext, std::uint64_t key)
{
    const std::uint64_t size = hash.size();
    // Points taken off the hull stay in the hash and are skipped by their self-link. Probing wraps
    // round: size 4 and key 3 visit 3, 0, 1, 2. An empty hash never reaches the modulus.
    for (std::uint64_t j = 0; j < size; ++j)
    {
        const std::uint64_t start = hash[(key + j) % size];
        if (start != Invalid && start < hullNext.size() && hullNext[start] != start)
            return start;
    }
    return Invalid;
}

std::uint64_t CDelaunayTriangulation::HashKey(double x, double y) const
{
    const double dx = x - centreX, dy = y - centreY;
    const double p = dx / (std::fabs(dx) + std::fabs(dy));
    const double angle = dy > 0 ? 3 - p : 1 + p;
    const double scaled = std::floor(static_cast<double>(hashSize) * angle * 0.25);
    // A point on the centre (or a coordinate that is not finite) has no angle: bucket 0.
    if (!(scaled >= 0 && scaled < 1e18))
        return 0;
    const std::uint64_t k = static_cast<std::uint64_t>(std::llround(scaled));
    return k < hashSize ? k : k % hashSize;
}

// Makes a and b twins of each other; with b Invalid, a alone is marked as a hull edge. An index
// equal to the size appends, so a new triangle's edges must be linked in rising order.
void CDelaunayTriangulation::Link(std::uint64_t a, std::uint64_t b)
{
    if (a == halfEdges.size())
        halfEdges.push_back(b);
    else
        halfEdges[a] = b;
    if (b != Invalid)
    {
        if (b == halfEdges.size())
            halfEdges.push_back(a);
        else
            halfEdges[b] = a;
    }
}

// The twins a, b, c belong to the edges i0-i1, i1-i2 and i2-i0. The returned t is a multiple of 3,
// which lets Legalize work out a half-edge's triangle from its index.
std::uint64_t CDelaunayTriangulation::AddTriangle(std::uint64_t i0, std::uint64_t i1, std::uint64_t i2,
                                                  std::uint64_t a, std::uint64_t b, std::uint64_t c)
{
    const std::uint64_t t = triangles.size();
    triangles.push_back(i0);
    triangles.push_back(i1);
    triangles.push_back(i2);
    Link(t, a);
    Link(t + 1, b);
    Link(t + 2, c);
    return t;
}

// Checks edge a against the triangle across it, flips it if needed, and goes on to the two outer
// edges the flip exposes. The corner p0 opposite a stays the same point throughout, and the
// returned half-edge starts there; Triangulate relies on this for hullTriangle[i].
std::uint64_t CDelaunayTriangulation::Legalize(std::uint64_t a)
{
    std::uint64_t i = 0;
    edgeStack.clear();
    const auto point = [this](std::uint64_t index) { return SPoint{coordinates[2 * index], coordinates[2 * index + 1]}; };
    for (;;)
    {
        const std::uint64_t b = halfEdges[a];
        // The other edges of the triangle follow from the index: a = 7 gives a0 = 6, ar = 6 and al
        // = 8.
        const std::uint64_t a0 = a - a % 3;
        const std::uint64_t ar = a0 + (a + 2) % 3;
        if (b == Invalid)
        {
            if (i == 0)
                return ar;
            a = edgeStack[--i];
            continue;
        }
        const std::uint64_t b0 = b - b % 3;
        const std::uint64_t al = a0 + (a + 1) % 3;
        const std::uint64_t bl = b0 + (b + 2) % 3;
        const std::uint64_t p0 = triangles[ar], pr = triangles[a], pl = triangles[al], p1 = triangles[bl];
        if (InCircle(point(p0), point(pr), point(pl), point(p1)))
        {
            triangles[a] = p1;
            triangles[b] = p0;
            const std::uint64_t hbl = halfEdges[bl];
            // The hull edge bl is about to become a, so the hull entry that names it must follow.
            if (hbl == Invalid)
            {
                std::uint64_t e = hullStart;
                do
                {
                    if (hullTriangle[e] == bl)
                    {
                        hullTriangle[e] = a;
                        break;
                    }
                    e = hullPrevious[e];
                } while (e != hullStart);
            }
            Link(a, hbl);
            // Must come before ar is linked to bl, which overwrites the twin read here.
            Link(b, halfEdges[ar]);
            Link(ar, bl);
            const std::uint64_t br = b0 + (b + 1) % 3;
            // i is the stack's depth; entries at or beyond it are already handled and may be
            // overwritten.
            if (i < edgeStack.size())
                edgeStack[i] = br;
            else
                edgeStack.push_back(br);
            ++i;
            continue;
        }
        if (i == 0)
            return ar;
        a = edgeStack[--i];
    }
}

bool CDelaunayTriangulation::Triangulate()
{
    const std::uint64_t n = coordinates.size() / 2;
    if (n == 0)
        return true;
    const auto point = [this](std::uint64_t index) { return SPoint{coordinates[2 * index], coordinates[2 * index + 1]}; };
    std::vector<std::uint64_t> ids(n);
    std::iota(ids.begin(), ids.end(), std::uint64_t(0));
    double minX = NoValue, minY = NoValue, maxX = -NoValue, maxY = -NoValue;
    for (std::uint64_t i = 0; i < n; ++i)
    {
        const SPoint p = point(i);
        minX = std::min(minX, p.x);
        minY = std::min(minY, p.y);
        maxX = std::max(maxX, p.x);
        maxY = std::max(maxY, p.y);
    }
    const double diag2 = (maxY - minY) * (maxY - minY) + (maxX - minX) * (maxX - minX);
    const SPoint centre{(minX + maxX) / 2, (minY + maxY) / 2};

    std::uint64_t i0 = 0, i1 = 0, i2 = 0;
    if (!FindSeedTriangle(coordinates, centre, i0, i1, i2))
        return false;
    // Gives the seed the clockwise winding that InCircle and the hull's visibility tests expect.
    if (Orient(point(i0), point(i1), point(i2)))
        std::swap(i1, i2);
    const SPoint c = Circumcentre(point(i0), point(i1), point(i2));
    centreX = c.x;
    centreY = c.y;

    std::vector<double> dist(n);
    for (std::uint64_t i = 0; i < n; ++i)
        dist[i] = Distance2(point(i), c);
    // Nearest first, so that a point being added is expected outside the hull built so far.
    std::sort(ids.begin(), ids.end(), [&dist](std::uint64_t a, std::uint64_t b) { return dist[a] < dist[b]; });

    hashSize = static_cast<std::uint64_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    hash.assign(hashSize, Invalid);
    hullPrevious.assign(n, 0);
    hullNext.assign(n, 0);
    hullTriangle.assign(n, 0);
    hullStart = i0;
    hullNext[i0] = hullPrevious[i2] = i1;
    hullNext[i1] = hullPrevious[i0] = i2;
    hullNext[i2] = hullPrevious[i1] = i0;
    // hullTriangle[p] is the half-edge running from p to hullNext[p].
    hullTriangle[i0] = 0;
    hullTriangle[i1] = 1;
    hullTriangle[i2] = 2;
    hash[HashKey(point(i0).x, point(i0).y)] = i0;
    hash[HashKey(point(i1).x, point(i1).y)] = i1;
    hash[HashKey(point(i2).x, point(i2).y)] = i2;
    // A triangulation of n points has at most 2n - 5 triangles: 5 points need room for 15 entries.
    const std::uint64_t capacity = 3 * (n < 3 ? 1 : 2 * n - 5);
    triangles.reserve(capacity);
    halfEdges.reserve(capacity);
    AddTriangle(i0, i1, i2, Invalid, Invalid, Invalid);

    double xp = std::nan(""), yp = std::nan("");
    for (std::uint64_t k = 0; k < n; ++k)
    {
        const std::uint64_t i = ids[k];
        const SPoint p = point(i);
        if (k > 0 && std::fabs(p.x - xp) <= Epsilon && std::fabs(p.y - yp) <= Epsilon)
            continue;
        xp = p.x;
        yp = p.y;
        const auto same = [&p](SPoint s) { return std::fabs(p.x - s.x) <= Epsilon && std::fabs(p.y - s.y) <= Epsilon; };
        if (same(point(i0)) || same(point(i1)) || same(point(i2)))
            continue;
        std::uint64_t start = FindHullStart(hash, hullNext, HashKey(p.x, p.y));
        // No hull point in the hash: the triangulation cannot go on, and is dropped whole.
        if (start == Invalid)
            return false;
        // One step back, so that the edge ending at the found point is tested as well.
        start = hullPrevious[start];
        std::uint64_t e = start;
        if (Distance2(p, point(e)) / diag2 < 1e-20)
            continue;
        std::uint64_t q;
        bool visible = false, skip = false;
        for (;;)
        {
            q = hullNext[e];
            if (Distance2(p, point(q)) / diag2 < 1e-20)
            {
                skip = true;
                break;
            }
            if (Orient(p, point(e), point(q)))
            {
                visible = true;
                break;
            }
            e = q;
            if (e == start)
                break;
        }
        if (skip || !visible)
            continue;

        // The new triangle's third edge meets the old hull edge from e; its other two become the
        // hull.
        std::uint64_t t = AddTriangle(e, i, hullNext[e], Invalid, Invalid, hullTriangle[e]);
        hullTriangle[i] = Legalize(t + 2);
        hullTriangle[e] = t;

        std::uint64_t nx = hullNext[e];
        for (;;)
        {
            q = hullNext[nx];
            if (!Orient(p, point(nx), point(q)))
                break;
            t = AddTriangle(nx, i, q, hullTriangle[i], Invalid, hullTriangle[nx]);
            hullTriangle[i] = Legalize(t + 2);
            // The self-link marks nx as off the hull, now covered by the new triangle.
            hullNext[nx] = nx;
            nx = q;
        }
        // The walk began at a visible edge, so edges before it may be visible too. Otherwise the
        // preceding edge was already tested and failed.
        if (e == start)
        {
            for (;;)
            {
                q = hullPrevious[e];
                if (!Orient(p, point(q), point(e)))
                    break;
                t = AddTriangle(q, i, e, Invalid, hullTriangle[e], hullTriangle[q]);
                Legalize(t + 2);
                hullTriangle[q] = t;
                hullNext[e] = e;
                e = q;
            }
        }
        // hullPrevious is left alone until here because Legalize walks that ring during the loops
        // above.
        hullPrevious[i] = e;
        hullStart = e;
        hullPrevious[nx] = i;
        hullNext[e] = i;
        hullNext[i] = nx;
        hash[HashKey(p.x, p.y)] = i;
        // Refreshes the bucket of e too, since it may name another point that has left the hull.
        hash[HashKey(point(e).x, point(e).y)] = e;
    }
    return true;
}

} // namespace Velmo::AppEngine::ModelActions
