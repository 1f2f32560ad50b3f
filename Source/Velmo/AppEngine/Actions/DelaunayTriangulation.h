#pragma once

#include <cstdint>
#include <vector>

namespace Velmo::AppEngine::ModelActions
{

// Sweep-hull Delaunay triangulation of the points (x0, y0, x1, y1, ...) of a map, made whole by
// the constructor. Near-duplicate and near-collinear points are left out; input without three
// distinct non-collinear points gives no triangles. Not copyable; one thread.
class CDelaunayTriangulation
{
public:
    static constexpr std::uint64_t Invalid = ~std::uint64_t(0);

    // `coordinates` must outlive the constructor only.
    explicit CDelaunayTriangulation(const std::vector<double>& coordinates);
    CDelaunayTriangulation(const CDelaunayTriangulation&) = delete;
    CDelaunayTriangulation& operator=(const CDelaunayTriangulation&) = delete;

    // Point indexes, three per triangle.
    const std::vector<std::uint64_t>& GetTriangles() const { return triangles; }

    // The first entry of `hash`, probing from `key`, that names a point still on the hull
    // (hullNext[p] != p); Invalid when none does.
    static std::uint64_t FindHullStart(const std::vector<std::uint64_t>& hash,
                                       const std::vector<std::uint64_t>& hullNext, std::uint64_t key);

private:
    std::uint64_t HashKey(double x, double y) const;
    void Link(std::uint64_t a, std::uint64_t b);
    std::uint64_t AddTriangle(std::uint64_t i0, std::uint64_t i1, std::uint64_t i2, std::uint64_t a,
                              std::uint64_t b, std::uint64_t c);
    std::uint64_t Legalize(std::uint64_t a);
    bool Triangulate();

    const std::vector<double>& coordinates;
    std::vector<std::uint64_t> triangles, halfEdges;
    std::vector<std::uint64_t> hullPrevious, hullNext, hullTriangle, hash, edgeStack;
    std::uint64_t hullStart = 0, hashSize = 0;
    double centreX = 0, centreY = 0;
};

} // namespace Velmo::AppEngine::ModelActions
