#pragma once

// The numerics of the principal-component map: item data and its analysis (CPCAData), and
// the two-dimensional map of the items with projection and synthesis (CPCAMap). Matrices are
// plain row-major arrays here; the linear algebra (Eigen) stays inside PCAData.cpp.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Velmo::AppEngine::ModelActions
{

// A dense row-major matrix of doubles. Copyable value.
struct CPCAMatrix
{
    int rows = 0, columns = 0;
    std::vector<double> values;

    double& At(int row, int column) { return values[static_cast<std::size_t>(row) * columns + column]; }
    double At(int row, int column) const { return values[static_cast<std::size_t>(row) * columns + column]; }
    bool IsEmpty() const { return rows == 0 || columns == 0; }
    void Resize(int newRows, int newColumns); // keeps the elements both shapes share, others 0
};

// n items of m variables and their principal components: eigenvalues ascending, so component
// m-1 is the principal axis (the map's x) and m-2 the second (the map's y). Copyable value;
// one thread at a time.
class CPCAData
{
public:
    // Empties items and analysis and sets pending; keeps the variables count.
    void Clear();
    // A different count stores it and clears; the same count changes nothing.
    void SetVariablesCount(int count);
    int GetVariablesCount() const { return variablesCount; }
    // Appends one item of variables-count values.
    void AddItem(const double* values);
    // The analysis (only when pending and there are items).
    void Compute();
    // Share of the variance held by the largest `components` eigenvalues; 0 without analysis.
    double GetAccuracy(int components) const;
    // The items' component coordinates, each column normalised to 0..1 (unless no column has
    // a range at all).
    void ProjectItems(CPCAMatrix& out) const;
    // values := values x E, and its inverse values := values x E transposed (variables-count
    // doubles; nothing without analysis).
    void ToComponents(double* values) const;
    void FromComponents(double* values) const;

    const CPCAMatrix& GetItems() const { return items; }
    CPCAMatrix& GetItems() { return items; }
    const std::vector<double>& GetEigenvalues() const { return eigenvalues; }
    // Column j is the unit eigenvector of eigenvalue j (row-major m x m).
    const CPCAMatrix& GetEigenvectors() const { return eigenvectors; }
    bool IsPending() const { return pending; }
    void SetPending() { pending = true; }
    // The raw component coordinates, items x E.
    void ItemsInComponents(CPCAMatrix& out) const;

private:
    CPCAMatrix items;
    int variablesCount = 0;
    bool pending = true;
    std::vector<double> eigenvalues;
    CPCAMatrix eigenvectors;
};

// The map of a CPCAData (not owned; both live in one property value): item points in component
// space plus four corner points, the bounds of x and y, and a triangulation of the points.
class CPCAMap
{
public:
    explicit CPCAMap(const CPCAData* data) : data(data) {}
    CPCAMap(const CPCAMap&) = delete;
    CPCAMap& operator=(const CPCAMap&) = delete;

    // Bounds, points and triangles from the data; nothing changes without items or with fewer
    // than two variables.
    void Build();
    bool IsPresent() const { return points.columns >= 2; }
    // The map position of a value set (overwritten with its components); untouched without map.
    void ProjectPoint(double* values, double& x, double& y) const;
    // The value set at a map position and the nearest item, or -1 (values untouched without
    // map; components kept when no triangle holds the position).
    int Synthesize(double mapX, double mapY, double* values) const;

    const std::vector<std::uint64_t>& GetTriangles() const { return triangles; }

private:
    const CPCAData* data;
    CPCAMatrix points;
    double xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    std::vector<std::uint64_t> triangles;
};

} // namespace Velmo::AppEngine::ModelActions
