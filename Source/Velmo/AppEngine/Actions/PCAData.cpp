/*
 * Runs a principal component analysis over rows of doubles and uses its two strongest components
 * as the axes of a 2D map that can be read in both directions. Items are gathered first, Compute
 * then turns them into eigenvectors, and the map's Build triangulates the items in component
 * space. ProjectPoint goes from variables to map position and Synthesize goes back by
 * interpolating inside a triangle. The map keeps its own points but uses the data's current
 * eigenvectors, so Build has to be repeated after each new Compute.
 */
#include "Velmo/AppEngine/Actions/PCAData.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Eigen/Dense>

#include "Velmo/AppEngine/Actions/DelaunayTriangulation.h"

namespace Velmo::AppEngine::ModelActions
{

namespace
{

using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// The view shares the matrix's row-major storage without copying, so it is valid only while the
// values are neither reallocated nor destroyed.
Eigen::Map<const RowMatrix> View(const CPCAMatrix& matrix)
{
    return Eigen::Map<const RowMatrix>(matrix.values.data(), matrix.rows, matrix.columns);
}

} // namespace

// Keeps the overlapping top-left block and fills new cells with zero. The stride changes with the
// column count, so cells are copied one by one into a new buffer.
void CPCAMatrix::Resize(int newRows, int newColumns)
{
    if (newRows == rows && newColumns == columns)
        return;
    std::vector<double> resized(static_cast<std::size_t>(newRows) * static_cast<std::size_t>(newColumns), 0.0);
    const int keepRows = std::min(rows, newRows), keepColumns = std::min(columns, newColumns);
    for (int r = 0; r < keepRows; ++r)
        for (int c = 0; c < keepColumns; ++c)
            resized[static_cast<std::size_t>(r) * newColumns + c] = At(r, c);
    values.swap(resized);
    rows = newRows;
    columns = newColumns;
}

void CPCAData::Clear()
{
    items = CPCAMatrix();
    eigenvalues.clear();
    eigenvectors = CPCAMatrix();
    pending = true;
}

// A different count discards items and results, since rows of the old width no longer fit; the
// same count keeps everything.
void CPCAData::SetVariablesCount(int count)
{
    if (count == variablesCount)
        return;
    variablesCount = count;
    Clear();
}

// Reads variablesCount doubles from the pointer. The column count is settled before the append
// because Clear resets it. Earlier eigenvectors stay in use until the next Compute.
void CPCAData::AddItem(const double* values)
{
    if (items.columns != variablesCount)
        items.Resize(items.rows, variablesCount);
    items.values.insert(items.values.end(), values, values + variablesCount);
    ++items.rows;
    pending = true;
}

void CPCAData::Compute()
{
    if (!pending || items.IsEmpty())
        return;
    const auto x = View(items);
    const Eigen::RowVectorXd mean = x.colwise().mean();
    const Eigen::MatrixXd centred = x.rowwise() - mean;
    // The scatter matrix is not divided by the item count: that would scale all eigenvalues alike
    // and change neither the eigenvectors nor the ratios in GetAccuracy. Only the lower triangle
    // is filled, which is the half the solver reads.
    Eigen::MatrixXd scatter = Eigen::MatrixXd::Zero(items.columns, items.columns);
    scatter.selfadjointView<Eigen::Lower>().rankUpdate(centred.transpose());
    const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> solver(scatter, Eigen::ComputeEigenvectors);
    const int m = items.columns;
    // Eigen sorts eigenvalues in increasing order, with eigenvectors as matching columns, so the
    // strongest component is the last one. The code below relies on this order.
    eigenvalues.assign(solver.eigenvalues().data(), solver.eigenvalues().data() + m);
    eigenvectors.rows = eigenvectors.columns = m;
    eigenvectors.values.resize(static_cast<std::size_t>(m) * m);
    Eigen::Map<RowMatrix>(eigenvectors.values.data(), m, m) = solver.eigenvectors();
    pending = false;
}

// Share of the total variance held by the strongest components, counted from the end. Eigenvalues
// 1, 3, 6 with two components give (6 + 3) / 10 = 0.9.
double CPCAData::GetAccuracy(int components) const
{
    if (eigenvalues.empty())
        return 0;
    double total = 0, part = 0;
    for (double value : eigenvalues)
        total += value;
    const int count = std::min<int>(std::max(components, 0), static_cast<int>(eigenvalues.size()));
    for (int i = 0; i < count; ++i)
        part += eigenvalues[eigenvalues.size() - 1 - i];
    return total == 0 ? part : part / total;
}

// Multiplies items by eigenvectors without subtracting the mean, as ToComponents does, so both
// give coordinates in the same frame. The result is empty if Compute has not produced eigenvectors
// of the items' width.
void CPCAData::ItemsInComponents(CPCAMatrix& out) const
{
    out = CPCAMatrix();
    if (items.IsEmpty() || eigenvectors.rows != items.columns)
        return;
    out.rows = items.rows;
    out.columns = eigenvectors.columns;
    out.values.resize(static_cast<std::size_t>(out.rows) * out.columns);
    Eigen::Map<RowMatrix>(out.values.data(), out.rows, out.columns).noalias() = View(items) * View(eigenvectors);
}

void CPCAData::ProjectItems(CPCAMatrix& out) const
{
    ItemsInComponents(out);
    if (out.IsEmpty())
        return;
    std::vector<double> low(out.columns), high(out.columns);
    bool anyRange = false;
    for (int c = 0; c < out.columns; ++c)
    {
        low[c] = high[c] = out.At(0, c);
        for (int r = 1; r < out.rows; ++r)
        {
            low[c] = std::min(low[c], out.At(r, c));
            high[c] = std::max(high[c], out.At(r, c));
        }
        anyRange = anyRange || high[c] != low[c];
    }
    // With no spread in any column, as with a single item, the raw coordinates are returned
    // unscaled. Otherwise each column is stretched to 0..1, so 2, 4, 6 becomes 0, 0.5, 1, and a
    // constant column becomes 0.
    if (!anyRange)
        return;
    for (int r = 0; r < out.rows; ++r)
        for (int c = 0; c < out.columns; ++c)
            out.At(r, c) = high[c] != low[c] ? (out.At(r, c) - low[c]) / (high[c] - low[c]) : 0.0;
}

void CPCAData::ToComponents(double* values) const
{
    const int m = eigenvectors.rows;
    if (m == 0 || m != variablesCount)
        return;
    // Every output needs all the inputs, so the sums go to a separate buffer before overwriting
    // the caller's array.
    std::vector<double> result(m, 0.0);
    for (int c = 0; c < m; ++c)
        for (int j = 0; j < m; ++j)
            result[c] += values[j] * eigenvectors.At(j, c);
    std::copy(result.begin(), result.end(), values);
}

// Inverse of ToComponents: the eigenvectors are orthonormal, so the transpose undoes the rotation
// and no matrix inversion is needed.
void CPCAData::FromComponents(double* values) const
{
    const int m = eigenvectors.rows;
    if (m == 0 || m != variablesCount)
        return;
    std::vector<double> result(m, 0.0);
    for (int j = 0; j < m; ++j)
        for (int c = 0; c < m; ++c)
            result[j] += values[c] * eigenvectors.At(j, c);
    std::copy(result.begin(), result.end(), values);
}

void CPCAMap::Build()
{
    CPCAMatrix p;
    data->ItemsInComponents(p);
    if (p.IsEmpty() || data->GetVariablesCount() < 2 || p.columns < 2)
        return;
    const int n = p.rows, m = p.columns, cx = m - 1, cy = m - 2;
    xMin = xMax = p.At(0, cx);
    yMin = yMax = p.At(0, cy);
    for (int i = 1; i < n; ++i)
    {
        xMin = std::min(xMin, p.At(i, cx));
        xMax = std::max(xMax, p.At(i, cx));
        yMin = std::min(yMin, p.At(i, cy));
        yMax = std::max(yMax, p.At(i, cy));
    }
    points = p;
    // Four extra rows hold the corners of the bounding box, so the triangulation can cover the
    // whole map rectangle and not just the hull of the items.
    points.Resize(n + 4, m);
    int aMin = 0, aMax = 0, bMin = 0, bMax = 0;
    for (int i = 0; i < n; ++i)
    {
        // Exact comparison works because the limits were copied from these same values. On a tie
        // the last item wins.
        if (p.At(i, cx) == xMin)
            aMin = i;
        if (p.At(i, cx) == xMax)
            aMax = i;
        if (p.At(i, cy) == yMin)
            bMin = i;
        if (p.At(i, cy) == yMax)
            bMax = i;
    }
    const struct
    {
        double x, y;
        int a, b;
    } corners[4] = {{xMin, yMin, aMin, bMin}, {xMax, yMin, aMax, bMin}, {xMin, yMax, aMin, bMax}, {xMax, yMax, aMax, bMax}};
    for (int k = 0; k < 4; ++k)
    {
        const int row = n + k;
        const auto& corner = corners[k];
        points.At(row, cx) = corner.x;
        points.At(row, cy) = corner.y;
        const double dA = corner.y - p.At(corner.a, cy);
        const double dB = corner.x - p.At(corner.b, cx);
        const double h = dA * dA + dB * dB;
        // Each corner blends the extreme items of its two edges, the nearer one weighing more.
        // Distances dA = 1 and dB = 3 give wA = 0.9 and wB = 0.1. If both items sit on the corner,
        // h is 0 and they share equally.
        const double wA = h == 0 ? 0.5 : dB * dB / h;
        const double wB = h == 0 ? 0.5 : dA * dA / h;
        for (int c = 0; c < m - 2; ++c)
            points.At(row, c) = wA * p.At(corner.a, c) + wB * p.At(corner.b, c);
    }
    std::vector<double> coordinates;
    coordinates.reserve(static_cast<std::size_t>(n + 4) * 2);
    for (int r = 0; r < n + 4; ++r)
    {
        coordinates.push_back(points.At(r, cx));
        coordinates.push_back(points.At(r, cy));
    }
    triangles = CDelaunayTriangulation(coordinates).GetTriangles();
}

// Leaves values converted to component coordinates. Positions are 0..1 within the items' range and
// can fall outside it; if either axis has no extent, both are 0.
void CPCAMap::ProjectPoint(double* values, double& x, double& y) const
{
    if (!IsPresent())
        return;
    data->ToComponents(values);
    x = 0;
    y = 0;
    const int m = points.columns;
    if (xMax != xMin && yMax != yMin)
    {
        x = (values[m - 1] - xMin) / (xMax - xMin);
        y = (values[m - 2] - yMin) / (yMax - yMin);
    }
}

// Returns the index of the item that weighs most at the map position, or -1 if no triangle
// contains it. In that case the weaker components keep whatever the caller passed in values.
int CPCAMap::Synthesize(double mapX, double mapY, double* values) const
{
    if (!IsPresent())
        return -1;
    const int m = points.columns;
    const std::uint64_t n = static_cast<std::uint64_t>(points.rows) - 4;
    const double X = xMin + mapX * (xMax - xMin);
    const double Y = yMin + mapY * (yMax - yMin);
    values[m - 1] = X;
    values[m - 2] = Y;
    int closest = -1;
    for (std::size_t t = 0; t + 2 < triangles.size(); t += 3)
    {
        const std::uint64_t i0 = triangles[t], i1 = triangles[t + 1], i2 = triangles[t + 2];
        const auto px = [&](std::uint64_t i) { return points.At(static_cast<int>(i), m - 1); };
        const auto py = [&](std::uint64_t i) { return points.At(static_cast<int>(i), m - 2); };
        const double x0 = px(i0), y0 = py(i0), x1 = px(i1), y1 = py(i1), x2 = px(i2), y2 = py(i2);
        const double det = (y0 - y2) * (x2 - x1) + (x0 - x2) * (y1 - y2);
        const double l0 = ((x2 - x1) * (Y - y2) + (y1 - y2) * (X - x2)) / det;
        // Written as a negated range test so that a NaN from a flat triangle with det 0 is
        // rejected too.
        if (!(l0 >= 0 && l0 <= 1))
            continue;
        const double l1 = ((y2 - y0) * (X - x2) + (x0 - x2) * (Y - y2)) / det;
        if (!(l1 >= 0 && l1 <= 1))
            continue;
        double l2 = 1 - l0 - l1;
        // Absorbs rounding for points on an edge, where l2 could come out slightly negative and
        // the triangle be missed.
        if (std::fabs(l2) < 1e-6)
            l2 = 0;
        else if (!(l2 >= 0 && l2 <= 1))
            continue;
        for (int c = 0; c < m - 2; ++c)
            values[c] = l1 * points.At(static_cast<int>(i1), c) + l0 * points.At(static_cast<int>(i0), c) +
                        l2 * points.At(static_cast<int>(i2), c);
        // Rows from n on are corners, not items, and cannot be returned. With weights 0.2, 0.5,
        // 0.3 and i1 a corner, i2 is chosen; if all three are corners, item 0 stands in.
        const bool item0 = i0 < n, item1 = i1 < n, item2 = i2 < n;
        if (item1 && (l1 > l0 || !item0) && (l1 > l2 || !item2))
            closest = static_cast<int>(i1);
        else if (item2 && (l2 > l0 || !item0))
            closest = static_cast<int>(i2);
        else if (item0)
            closest = static_cast<int>(i0);
        else
            closest = n > 0 ? 0 : -1;
        break;
    }
    data->FromComponents(values);
    return closest;
}

} // namespace Velmo::AppEngine::ModelActions
