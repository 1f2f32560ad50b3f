/*
 * Arranges cells in rows whose columns line up, with the row list, the cell and column counts and
 * two insertion cursors as shared state. AddRow makes a row current and AddChild then fills it, so
 * a row must exist before a cell can be added. ComputeContentSize turns the shown cells into
 * column widths and row heights; Place resolves relative sizes against the table's size, spreads
 * the remaining space by stretch, recomputes the content and lets PlaceGrid position the cells.
 * Changes to the structure keep the counts in step, because both size arrays are checked against
 * them.
 */
#include "Velmo/Layout/TableLayoutCell.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace Velmo::Layout
{

using Core::C2DDoublePoint;
using Core::C2DPoint;
using Core::C2DSize;

CTableLayoutCell::CRow::CRow(CTableLayoutCell* table, const CRowOptions& options)
    : m_relativeHeight(options.relativeHeight),
      m_fixedHeight(options.fixedHeight),
      m_stretch(options.stretch),
      m_table(table)
{
}

// Listening ends while the element still holds its cell, before DestroyChild gets to it.
CTableLayoutCell::CRow::~CRow()
{
    for (CLayoutElement& element : m_cells)
    {
        m_table->StopListening(element);
        DestroyChild(element);
    }
}

void CTableLayoutCell::CRow::Remove()
{
    // RemoveRow deletes this row, so neither the object nor a pointer to it may be used after the
    // call.
    m_table->RemoveRow(this);
}

CTableLayoutCell::CTableLayoutCell(int explicitWidth, int explicitHeight, int hMargin, int vMargin,
                                   int columnSpacing, int rowSpacing)
    : CBaseGroupLayoutCell(hMargin, vMargin),
      m_columnSpacing(columnSpacing),
      m_rowSpacing(rowSpacing),
      m_rowInsert(m_rows.end())
{
    m_explicitWidth = explicitWidth;
    m_explicitHeight = explicitHeight;
}

// With layout disabled first, the Relayout at the end of RemoveAllChildren only marks the table
// dirty instead of measuring and placing during destruction.
CTableLayoutCell::~CTableLayoutCell()
{
    SetLayoutEnabled(false, false);
    RemoveAllChildren();
}

template <class F>
void CTableLayoutCell::ForEachCell(F&& visit)
{
    for (CRow* row : m_rows)
        for (CLayoutElement& element : row->m_cells)
            if (element.cell)
                visit(element);
}

// A vector that already has the right length keeps its contents. ComputeContentSize relies on this
// for relative rows, whose heights set by Place must survive a recomputation; column widths it
// clears itself.
void CTableLayoutCell::Resize(IntVector& vector, int count)
{
    if (vector.GetSize() == count)
        return;
    vector.SetSize(count, true);
    for (int i = 0; i < count; ++i)
        vector[i] = 0;
}

// The current row is the one just before m_rowInsert, so a cursor at the first row, or an empty
// table, means there is none.
CTableLayoutCell::CRow* CTableLayoutCell::CurrentRow() const
{
    if (m_rows.empty() || m_rowInsert == m_rows.begin())
        return nullptr;
    return *std::prev(Rows::const_iterator(m_rowInsert));
}

ITableLayoutRow* CTableLayoutCell::GetCurrentRow() const
{
    return CurrentRow();
}

CTableLayoutCell::Rows::iterator CTableLayoutCell::FindRow(const ITableLayoutRow* row)
{
    // Only pointers are compared, so a row of another table or an already deleted one is simply
    // not found and never dereferenced.
    return std::find_if(m_rows.begin(), m_rows.end(), [row](const CRow* r) { return r == row; });
}

void CTableLayoutCell::MoveCellInsertToEnd()
{
    if (CRow* current = CurrentRow())
        m_cellInsert = current->m_cells.end();
}

ITableLayoutRow* CTableLayoutCell::AddRow(const CRowOptions& options)
{
    auto* row = new CRow(this, options);
    // Inserting into a list leaves m_rowInsert valid and puts the new row right before it, which
    // makes that row current and lets further rows follow it in order.
    m_rows.insert(m_rowInsert, row);
    ++m_rowCount;
    m_cellInsert = row->m_cells.end();
    Relayout();
    return row;
}

void CTableLayoutCell::RemoveRow(ITableLayoutRow* row)
{
    auto it = FindRow(row);
    if (row && it != m_rows.end())
    {
        CRow* removed = *it;
        // The row leaves the list before the column count is taken and before it is deleted, so
        // neither the recount nor the relayout can reach it.
        m_rows.erase(it);
        if (removed->m_cellCount >= m_columnCount)
            RecomputeColumnCount();
        --m_rowCount;
        delete removed;
        Relayout();
    }
    m_rowInsert = m_rows.end();
    MoveCellInsertToEnd();
}

void CTableLayoutCell::SetCurrentRow(ITableLayoutRow* row)
{
    if (row == GetCurrentRow())
        return;
    auto it = FindRow(row);
    if (!row || it == m_rows.end())
    {
        // A null or unknown row leaves no current row: the next AddRow inserts at the front, and
        // AddChild answers null until then.
        m_rowInsert = m_rows.begin();
        return;
    }
    m_rowInsert = std::next(it);
    m_cellInsert = (*it)->m_cells.end();
}

void CTableLayoutCell::RecomputeColumnCount()
{
    m_columnCount = 0;
    for (const CRow* row : m_rows)
        m_columnCount = std::max(m_columnCount, row->m_cellCount);
}

// Cells go in before m_cellInsert, which stays put, so successive calls append in order. The
// counts are raised before Adopt receives the element stored in the list.
ILayoutOptions* CTableLayoutCell::AddChild(ILayoutCell* child, const CLayoutOptions& options, int ownership)
{
    CRow* row = CurrentRow();
    if (!child || !row)
        return nullptr;
    auto it = row->m_cells.insert(m_cellInsert, MakeElement(child, options, ownership));
    ++row->m_cellCount;
    m_columnCount = std::max(m_columnCount, row->m_cellCount);
    return Adopt(*it);
}

void CTableLayoutCell::RemoveChild(ILayoutCell* child, bool destroy)
{
    if (!child)
        return;
    for (CRow* row : m_rows)
    {
        auto it = std::find_if(row->m_cells.begin(), row->m_cells.end(),
                               [child](const CLayoutElement& e) { return e.cell == child; });
        if (it == row->m_cells.end())
            continue;
        StopListening(*it);
        if (destroy)
            DestroyChild(*it);
        row->m_cells.erase(it);
        // The row loses a cell, so its columns shrink when it held the most.
        if (row->m_cellCount-- >= m_columnCount)
            RecomputeColumnCount();
        // The cursor may have pointed at the erased entry, so it is moved to a valid place before
        // anything can insert through it.
        if (row == CurrentRow())
            m_cellInsert = row->m_cells.end();
        Relayout();
        return;
    }
}

// Selects a place in the whole table: finding the cell also makes its row current. Null means the
// front of the current row, and a cell that is not found moves both cursors to the end.
void CTableLayoutCell::SetInsertPosition(ILayoutCell* after)
{
    if (after == GetInsertPosition())
        return;
    if (!after)
    {
        if (CRow* current = CurrentRow())
            m_cellInsert = current->m_cells.begin();
        return;
    }
    for (auto rowIt = m_rows.begin(); rowIt != m_rows.end(); ++rowIt)
    {
        Cells& cells = (*rowIt)->m_cells;
        auto it = std::find_if(cells.begin(), cells.end(), [after](const CLayoutElement& e) { return e.cell == after; });
        if (it == cells.end())
            continue;
        m_rowInsert = std::next(rowIt);
        m_cellInsert = std::next(it);
        return;
    }
    m_rowInsert = m_rows.end();
    MoveCellInsertToEnd();
}

ILayoutCell* CTableLayoutCell::GetInsertPosition() const
{
    const CRow* current = CurrentRow();
    if (!current || Cells::const_iterator(m_cellInsert) == current->m_cells.begin())
        return nullptr;
    return std::prev(Cells::const_iterator(m_cellInsert))->cell;
}

std::vector<ILayoutCell*> CTableLayoutCell::GetChildren() const
{
    std::vector<ILayoutCell*> children;
    for (const CRow* row : m_rows)
        for (const CLayoutElement& element : row->m_cells)
            if (element.cell)
                children.push_back(element.cell);
    return children;
}

void CTableLayoutCell::RemoveAllChildren()
{
    // Rows delete their owned cells; cells owned elsewhere keep their own children.
    for (CRow* row : m_rows)
        delete row;
    m_rows.clear();
    m_columnCount = 0;
    m_rowCount = 0;
    m_columnWidths.SetSize(0, true);
    m_rowHeights.SetSize(0, true);
    // The cell cursor still refers to a deleted row, but with no rows CurrentRow answers null and
    // the insertion methods stop there; AddRow sets it anew.
    m_rowInsert = m_rows.end();
    Relayout();
}

void CTableLayoutCell::UpdateVisibility()
{
    ForEachCell([](CLayoutElement& e) { e.cell->UpdateVisibility(); });
}

void CTableLayoutCell::SetLayoutEnabled(bool enable, bool update)
{
    // Children are switched without an update, so enabling causes one relayout from the table and
    // not one for each child.
    ForEachCell([enable](CLayoutElement& e) { e.cell->SetLayoutEnabled(enable, false); });
    CLayoutCell::SetLayoutEnabled(enable, update);
}

// The children are passed the new state even when the table already had it; the answer concerns
// the table alone.
bool CTableLayoutCell::EnableNotifications(bool enable)
{
    const bool previous = CLayoutCell::EnableNotifications(enable);
    ForEachCell([enable](CLayoutElement& e) { e.cell->EnableNotifications(enable); });
    return previous;
}

// Measures the children when asked, otherwise reuses their present sizes, as Place does after
// resizing them. Hidden cells take no column, so the shown cells after them move one column to the
// left.
void CTableLayoutCell::ComputeContentSize(bool measureChildren)
{
    if (m_columnCount == 0)
        return;
    Resize(m_columnWidths, m_columnCount);
    for (int c = 0; c < m_columnCount; ++c)
        m_columnWidths[c] = 0;
    Resize(m_rowHeights, m_rowCount);

    int i = 0;
    for (CRow* row : m_rows)
    {
        const bool natural = row->m_fixedHeight < 0 && row->m_relativeHeight < 0;
        if (natural)
            m_rowHeights[i] = 0;
        int column = 0;
        for (CLayoutElement& e : row->m_cells)
        {
            if (!e.cell || !e.cell->IsShown() || column >= m_columnCount)
                continue;
            const C2DSize s = GetChildScaledSize(e, measureChildren);
            m_columnWidths[column] = std::max(m_columnWidths[column], s.width);
            if (natural)
                m_rowHeights[i] = std::max(m_rowHeights[i], s.height);
            ++column;
        }
        if (row->m_fixedHeight >= 0)
            m_rowHeights[i] = row->m_fixedHeight;
        else if (row->m_relativeHeight >= 0 && measureChildren)
            m_rowHeights[i] = 0;
        ++i;
    }

    // Three columns of 40, 60 and 50 with spacing 5 and margin 10 give 2 * 5 + 20 + 150 = 180.
    int32_t width = (m_columnCount - 1) * m_columnSpacing + 2 * m_hMargin;
    for (int c = 0; c < m_columnCount; ++c)
        width += m_columnWidths[c];
    int32_t height = (m_rowCount - 1) * m_rowSpacing + 2 * m_vMargin;
    i = 0;
    for (const CRow* row : m_rows)
    {
        // A relative row counts its last laid-out height after a placement, nothing in a full measure.
        if (row->m_fixedHeight >= 0)
            height += m_rowHeights[i];
        else if (row->m_relativeHeight < 0 || (row->m_relativeHeight != 0 && !measureChildren))
            height += m_rowHeights[i];
        ++i;
    }
    m_contentSize = C2DSize(width, height);
}

void CTableLayoutCell::Place(const C2DDoublePoint& origin, const C2DPoint& position)
{
    if (!IsVisible())
    {
        // A hidden table sends its cells to zero and returns before storing the origin, so its own
        // last origin and position remain for Relocate.
        ForEachCell([](CLayoutElement& e) { e.cell->Place(C2DDoublePoint(0.0, 0.0), C2DPoint(0, 0)); });
        return;
    }
    m_origin = origin;
    SetPositionInParent(position, true);
    std::vector<ILayoutCell*> resume;
    ForEachCell([&](CLayoutElement& e) {
        // Only cells that were notifying are remembered; those already suspended by a caller must
        // not be resumed here.
        if (e.cell->EnableNotifications(false))
            resume.push_back(e.cell);
    });

    // An array length that differs from its count shows that the grid has changed since the last
    // measurement.
    if (m_columnWidths.GetSize() != m_columnCount || m_rowHeights.GetSize() != m_rowCount)
        ComputeContentSize(true);
    if (m_columnWidths.GetSize() == m_columnCount && m_rowHeights.GetSize() == m_rowCount && m_columnCount > 0)
    {
        // Relative sizes, and the largest stretch of each column.
        std::vector<double> columnStretch(m_columnCount, 0.0);
        double rowStretchSum = 0.0;
        bool remeasure = false;
        int i = 0;
        for (CRow* row : m_rows)
        {
            if (row->m_relativeHeight >= 0 && row->m_fixedHeight < 0)
            {
                // Fractions apply to the space inside the margins and are truncated: height 200
                // with margin 10 and fraction 0.25 gives 45.
                m_rowHeights[i] = static_cast<int32_t>((m_size.height - 2 * m_vMargin) * row->m_relativeHeight);
                remeasure = true;
            }
            rowStretchSum += row->m_stretch;
            int column = 0;
            for (CLayoutElement& e : row->m_cells)
            {
                if (!e.cell)
                    continue;
                const CLayoutOptions& o = *e.options;
                const C2DSize before = GetScaledSize(e.cell);
                C2DSize s = before;
                if (o.RelativeWidth() >= 0)
                    s.width = static_cast<int32_t>((m_size.width - 2 * m_hMargin) * o.RelativeWidth());
                if (o.RelativeHeight() >= 0)
                    s.height = static_cast<int32_t>(m_rowHeights[i] * o.RelativeHeight());
                const bool shown = e.cell->IsShown();
                if (!(s == before))
                {
                    SetScaledSize(e.cell, s);
                    // A hidden cell is resized too, but it adds nothing to the content, so it does
                    // not call for a recomputation.
                    remeasure = remeasure || shown;
                }
                if (shown && column < m_columnCount)
                    columnStretch[column] = std::max(columnStretch[column], o.Stretch());
                if (shown)
                    ++column;
            }
            ++i;
        }
        // The free space below is size minus content, so the relative sizes must be in the content
        // first.
        if (remeasure)
            ComputeContentSize(false);

        // Row stretch. Rows sized by their cells would lose their share in the content
        // recomputation below, so their growth is kept aside and given back afterwards.
        bool changed = false;
        std::vector<int32_t> naturalGrowth(m_rowCount, 0);
        if (m_size.height != m_contentSize.height)
        {
            // Free space is negative when the content is too large, and stretched rows then
            // shrink.
            const double unit = rowStretchSum != 0 ? (m_size.height - m_contentSize.height) / rowStretchSum : 0.0;
            double carry = 0.0;
            i = 0;
            for (CRow* row : m_rows)
            {
                if (row->m_stretch != 0)
                {
                    const double v = unit * row->m_stretch + carry;
                    const int32_t r = LayoutRound(v);
                    m_rowHeights[i] += r;
                    // Passing on the rounding error makes the shares add up: 10 spare over three
                    // rows of stretch 1 gives 3, 4 and 3.
                    carry = v - r;
                    changed = true;
                    if (row->m_fixedHeight < 0 && row->m_relativeHeight < 0)
                        naturalGrowth[i] = r;
                }
                ++i;
            }
        }

        // Cell stretch across the columns.
        double total = 0.0;
        for (double stretch : columnStretch)
            total += stretch;
        // A column weighs as much as its most stretchable cell, so rows with different weights
        // still share one set of column widths.
        const double unit = total != 0 ? (m_size.width - m_contentSize.width) / total : 0.0;
        i = 0;
        for (CRow* row : m_rows)
        {
            // Each row spreads the same free width, so the rounding error starts again at zero.
            double carry = 0.0;
            int column = 0;
            for (CLayoutElement& e : row->m_cells)
            {
                if (!e.cell || !e.cell->IsShown() || column >= m_columnCount)
                    continue;
                const CLayoutOptions& o = *e.options;
                const double stretch = o.Stretch();
                if (stretch != 0)
                {
                    const double v = unit * stretch + carry;
                    const int32_t a = LayoutRound(v);
                    carry = v - a;
                    const C2DSize before = GetScaledSize(e.cell);
                    C2DSize s = before;
                    // The cell gets its share of the free width plus a proportional part of the
                    // column. With unit 10, column width 60 and column stretch 2, a cell of
                    // stretch 2 becomes 20 + 60 = 80 wide and one of stretch 1 becomes 10 + 30 =
                    // 40.
                    s.width = a + LayoutRound(m_columnWidths[column] * stretch / columnStretch[column]);
                    // The row may have grown in the step above, so the fraction is applied to its
                    // new height.
                    if (o.RelativeHeight() >= 0)
                        s.height = static_cast<int32_t>(m_rowHeights[i] * o.RelativeHeight());
                    if (!(s == before))
                    {
                        SetScaledSize(e.cell, s);
                        changed = true;
                    }
                }
                ++column;
            }
            ++i;
        }
        if (changed)
        {
            ComputeContentSize(false);
            for (i = 0; i < m_rowCount; ++i)
            {
                m_rowHeights[i] += naturalGrowth[i];
                m_contentSize.height += naturalGrowth[i];
            }
        }

        PlaceGrid(origin);
    }

    for (ILayoutCell* cell : resume)
        cell->EnableNotifications(true);
}

// The grid of sized cells placed from `origin`, each in its row and column as its options
// align it; positions in the parent are measured from the top of the row.
void CTableLayoutCell::PlaceGrid(const C2DDoublePoint& origin)
{
    const double k = GetAbsoluteScaling();
    int32_t y = AlignedStart(m_internalVAlign, m_size.height, m_contentSize.height);
    const int32_t x0 = AlignedStart(m_internalHAlign, m_size.width, m_contentSize.width);
    int i = 0;
    for (CRow* row : m_rows)
    {
        int32_t x = x0;
        int column = 0;
        const int32_t rowHeight = m_rowHeights[i];
        for (CLayoutElement& e : row->m_cells)
        {
            if (!e.cell)
                continue;
            // The same test for shown cells and column range is used when measuring and
            // stretching, which keeps each cell matched to its column's width.
            if (!e.cell->IsShown() || column >= m_columnCount)
            {
                e.cell->Place(C2DDoublePoint(0.0, 0.0), C2DPoint(0, 0));
                continue;
            }
            const C2DSize s = GetScaledSize(e.cell);
            const int32_t columnWidth = m_columnWidths[column];
            const CLayoutOptions& o = *e.options;
            C2DPoint p(x, y);
            // In a column 100 wide, a cell of 60 moves by 20 for alignment 1 and by 40 for
            // alignment 2; other values leave it at the start. A cell wider than its column gets a
            // negative shift.
            if (o.GetHAlign() == 1)
                p.x += (columnWidth - s.width) / 2;
            else if (o.GetHAlign() == 2)
                p.x += columnWidth - s.width;
            if (o.GetVAlign() == 1)
                p.y += (rowHeight - s.height) / 2;
            else if (o.GetVAlign() == 2)
                p.y += rowHeight - s.height;
            e.cell->Place(ComputeChildOrigin(origin, p, k), C2DPoint(p.x, p.y - y));
            // The step uses the column width and not the cell's, so cells of different widths
            // still line up between rows.
            x += columnWidth + m_columnSpacing;
            ++column;
        }
        y += rowHeight + m_rowSpacing;
        ++i;
    }
}

} // namespace Velmo::Layout
