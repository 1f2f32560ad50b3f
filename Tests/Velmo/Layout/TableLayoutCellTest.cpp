/*
 * Checks a table cell that is filled row by row: AddRow opens a row and makes it current, and
 * added children go into the current row. Visible cells with the same index in their rows share a
 * column, whose width comes from its cells, while each row has its own height from its cells or
 * from its options. As in the group tests, the table is built first and enabling layout runs the
 * pass; later changes lay out at once. Expected positions are absolute, taken from the fakes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "FakeLayoutCell.h"
#include "Velmo/Layout/TableLayoutCell.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace TableLayoutCellTestLocal
{

namespace
{

using Velmo::Core::C2DDoublePoint;
using Velmo::Core::C2DPoint;
using Velmo::Core::C2DSize;
using Velmo::Layout::CLayoutOptions;
using Velmo::Layout::CTableLayoutCell;
using Velmo::Layout::ITableLayoutRow;
using Velmo::Layout::Testing::CFakeLayoutCell;

using RowOptions = CTableLayoutCell::CRowOptions;

CLayoutOptions Aligned(int h, int v, double stretch = 0.0)
{
    CLayoutOptions o;
    o.SetHAlign(h);
    o.SetVAlign(v);
    o.SetStretch(static_cast<float>(stretch));
    return o;
}

// The table owns the new cell. The default alignment is top left, not the horizontally centred one
// of CLayoutOptions, so expected positions are simply the edges of columns and rows. The check
// catches a call made without a current row.
CFakeLayoutCell* Add(CTableLayoutCell& table, int w, int h, const CLayoutOptions& o = Aligned(0, 0))
{
    auto* cell = new CFakeLayoutCell(w, h);
    EXPECT_NE(table.AddChild(cell, o, 1), nullptr);
    return cell;
}

struct Rect
{
    int x, y, w, h;
    bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rect& r)
{
    return os << "(" << r.x << ", " << r.y << ", " << r.w << " x " << r.h << ")";
}

Rect RectOf(const CFakeLayoutCell* c) { return {c->X(), c->Y(), c->W(), c->H()}; }

TEST(TableLayoutCell, ColumnsTakeTheWidestCell)
{
    // The last four arguments are the horizontal and vertical margins and spacings. The columns
    // are 30 and 20 wide, so the second starts at 1 + 30 + 2 = 33 and the table is 1 + 30 + 2 + 20
    // + 1 = 54 wide; the second row starts at 1 + 8 + 3 = 12.
    CTableLayoutCell table(0, 0, 1, 1, 2, 3);
    table.AddRow(RowOptions());
    auto* a = Add(table, 10, 5);
    auto* b = Add(table, 20, 8);
    table.AddRow(RowOptions());
    auto* c = Add(table, 30, 4);
    auto* d = Add(table, 5, 6);
    table.SetLayoutEnabled(true, true);

    EXPECT_EQ(table.GetColumnCount(), 2);
    EXPECT_EQ(table.GetSize(), C2DSize(54, 1 + 8 + 3 + 6 + 1));
    EXPECT_EQ(RectOf(a), (Rect{1, 1, 10, 5}));
    EXPECT_EQ(RectOf(b), (Rect{33, 1, 20, 8}));
    EXPECT_EQ(RectOf(c), (Rect{1, 12, 30, 4}));
    EXPECT_EQ(RectOf(d), (Rect{33, 12, 5, 6}));
    EXPECT_EQ(d->GetPosition(), C2DPoint(32, 0)); // measured from the top of its row
}

TEST(TableLayoutCell, CellAlignmentInsideItsColumnAndRow)
{
    CTableLayoutCell table(0, 0, 0, 0, 0, 0);
    table.AddRow(RowOptions());
    Add(table, 30, 20);
    table.AddRow(RowOptions());
    // The 19 spare pixels of the 30-wide column halve to 9.5, which comes out as 9.
    auto* centred = Add(table, 11, 5, Aligned(1, 1));
    // Ends up at 30 + 10 - 4 = 36 across and 20 + 5 - 4 = 21 down; the width of 10 comes from a
    // cell in the row below.
    auto* farEdge = Add(table, 4, 4, Aligned(2, 2));
    table.AddRow(RowOptions());
    Add(table, 1, 1);
    Add(table, 10, 10);
    table.SetLayoutEnabled(true, true);
    // Row 1 is 5 high (its tallest cell); column 1 is 10 wide.
    EXPECT_EQ(RectOf(centred), (Rect{9, 20, 11, 5}));
    EXPECT_EQ(RectOf(farEdge), (Rect{36, 21, 4, 4}));
}

TEST(TableLayoutCell, HiddenCellTakesNoColumn)
{
    CTableLayoutCell table(0, 0, 0, 0, 1, 0);
    table.AddRow(RowOptions());
    Add(table, 10, 10);
    Add(table, 20, 10);
    table.AddRow(RowOptions());
    auto* hidden = Add(table, 50, 10);
    // The next cell moves up into the first column, and the width of 50 counts nowhere: the table
    // is 10 + 1 + 20 = 31 wide. The hidden cell is still placed, at x 0.
    hidden->Show(false);
    auto* next = Add(table, 4, 4);
    table.SetLayoutEnabled(true, true);
    EXPECT_EQ(next->X(), 0);
    EXPECT_EQ(next->Y(), 10);
    EXPECT_EQ(hidden->placedOrigin.x, 0.0);
    EXPECT_EQ(table.GetSize(), C2DSize(31, 14));
}

TEST(TableLayoutCell, FixedRelativeAndStretchedRows)
{
    CTableLayoutCell table(100, 200, 0, 10, 0, 0);
    table.SetAutoSize(false);
    // The values are the relative height, the fixed height and the stretch weight, in that order;
    // a negative height means none is given.
    table.AddRow(RowOptions{-1.0, 40, 0.0});
    auto* fixed = Add(table, 10, 5);
    table.AddRow(RowOptions{0.5, -1, 0.0});
    auto* relative = Add(table, 10, 5);
    table.AddRow(RowOptions{-1.0, -1, 1.0});
    auto* flexA = Add(table, 10, 5);
    table.AddRow(RowOptions{-1.0, -1, 3.0});
    auto* flexB = Add(table, 10, 5);
    table.SetLayoutEnabled(true, true);
    // Inner height 180: 40 fixed + 90 relative + 5 + 5 leaves 40, shared 10 and 30.
    EXPECT_EQ(fixed->Y(), 10);
    EXPECT_EQ(relative->Y(), 50);
    // Stretch adds to a row's own height: this row is 5 + 10 = 15 high, so the next starts at 155
    // and is 5 + 30 = 35 high.
    EXPECT_EQ(flexA->Y(), 140);
    EXPECT_EQ(flexB->Y(), 155);
    EXPECT_EQ(flexB->Y() + 35, 190); // the last row ends at the bottom margin
}

TEST(TableLayoutCell, CellStretchAndRelativeSizes)
{
    CTableLayoutCell table(60, 20, 0, 0, 0, 0);
    table.SetAutoSize(false);
    table.AddRow(RowOptions{-1.0, 20, 0.0});
    // The cell's stretch acts on its column: the width grows from 10 to the 30 left over, while
    // the height stays 10 in a row 20 high.
    auto* fill = Add(table, 10, 10, Aligned(0, 0, 1.0));
    CLayoutOptions half = Aligned(0, 0);
    half.SetRelativeWidth(0.5f);
    half.SetRelativeHeight(0.5f);
    auto* relative = Add(table, 10, 10, half);
    table.SetLayoutEnabled(true, true);
    // The relative cell takes half of the width and of its row; the stretching one the rest.
    EXPECT_EQ(RectOf(relative), (Rect{30, 0, 30, 10}));
    EXPECT_EQ(RectOf(fill), (Rect{0, 0, 30, 10}));
}

TEST(TableLayoutCell, RowsAndInsertion)
{
    CTableLayoutCell table(0, 0, 0, 0, 0, 0);
    CFakeLayoutCell refused(1, 1);
    // A refused child is not taken over despite the 1, so it can live on the stack.
    EXPECT_EQ(table.AddChild(&refused, CLayoutOptions(), 1), nullptr) << "no row";
    EXPECT_EQ(table.GetCurrentRow(), nullptr);
    ITableLayoutRow* first = table.AddRow(RowOptions());
    auto* a = Add(table, 10, 10);
    ITableLayoutRow* second = table.AddRow(RowOptions());
    auto* b = Add(table, 10, 10);
    auto* c = Add(table, 10, 10);
    auto* d = Add(table, 10, 10);
    EXPECT_EQ(table.GetCurrentRow(), second);
    EXPECT_EQ(table.GetColumnCount(), 3);

    // Moves the insert position to the last cell of that row. Null, set below, means the front of
    // the current row.
    table.SetCurrentRow(first);
    EXPECT_EQ(table.GetInsertPosition(), a);
    table.SetInsertPosition(nullptr);
    auto* front = Add(table, 10, 10);
    EXPECT_EQ(table.GetInsertPosition(), front);
    // Choosing a cell also makes its row current, so the next child lands between c and d and the
    // second row has four cells.
    table.SetInsertPosition(c);
    EXPECT_EQ(table.GetCurrentRow(), second);
    auto* afterC = Add(table, 10, 10);
    EXPECT_EQ(table.GetColumnCount(), 4);
    table.SetLayoutEnabled(true, true);
    EXPECT_EQ(front->X(), 0);
    EXPECT_EQ(a->X(), 10);
    EXPECT_EQ(afterC->X(), 20);
    EXPECT_EQ(d->X(), 30);
    EXPECT_EQ(b->Y(), 10);

    // A foreign row: no current row, and the next row goes first.
    table.SetCurrentRow(nullptr);
    EXPECT_EQ(table.GetCurrentRow(), nullptr);
    table.AddRow(RowOptions());
    auto* top = Add(table, 5, 5);
    EXPECT_EQ(top->Y(), 0);
    EXPECT_EQ(a->Y(), 5);

    // The row opened last, at the top, was current until now. After the removal the current row is
    // first, which has become the last row of the table.
    second->Remove();
    EXPECT_EQ(table.GetRowCount(), 2);
    EXPECT_EQ(table.GetColumnCount(), 2);
    EXPECT_EQ(table.GetCurrentRow(), first);
}

TEST(TableLayoutCell, RemovingACellLowersItsRowsCellCount)
{
    CTableLayoutCell table(0, 0, 0, 0, 4, 0);
    table.AddRow(RowOptions());
    Add(table, 10, 10);
    table.AddRow(RowOptions());
    Add(table, 10, 10);
    auto* extra = Add(table, 10, 10);
    table.SetLayoutEnabled(true, true);
    EXPECT_EQ(table.GetSize(), C2DSize(24, 10 + 10));
    // Before this the width is 10 + 4 + 10 = 24; with one column left the spacing goes too.
    table.RemoveChild(extra, true);
    EXPECT_EQ(table.GetColumnCount(), 1);
    EXPECT_EQ(table.GetSize(), C2DSize(10, 20)); // no spacing left for a removed column
}

TEST(TableLayoutCell, EmptyTableKeepsItsSizeAndPlacesNothing)
{
    CTableLayoutCell table(0, 0, 3, 3, 0, 0);
    // Without cells the pass does not even count the margins of 3. The first cell brings them in:
    // 3 + 10 + 3 = 16.
    table.SetLayoutEnabled(true, true);
    EXPECT_EQ(table.GetSize(), C2DSize(0, 0));
    table.AddRow(RowOptions());
    auto* a = Add(table, 10, 10);
    EXPECT_EQ(table.GetSize(), C2DSize(16, 16));
    table.RemoveChild(a, true);
    EXPECT_EQ(table.GetSize(), C2DSize(16, 16)); // previous content size stays
    table.RemoveAllChildren();
    EXPECT_EQ(table.GetRowCount(), 0);
    EXPECT_EQ(table.GetCurrentRow(), nullptr);
}

TEST(TableLayoutCell, ChangedOptionsRelayoutTheTable)
{
    CTableLayoutCell table(0, 0, 0, 0, 0, 0);
    table.AddRow(RowOptions());
    auto* a = new CFakeLayoutCell(10, 10);
    auto* options = table.AddChild(a, Aligned(0, 0), 1);
    table.AddRow(RowOptions());
    Add(table, 30, 10);
    table.SetLayoutEnabled(true, true);
    EXPECT_EQ(a->X(), 0);
    // The wider cell in the second row makes the column 30 wide, so right alignment puts a at 30 -
    // 10 = 20.
    options->SetHAlign(2);
    EXPECT_EQ(a->X(), 20);
}

} // namespace

} // namespace TableLayoutCellTestLocal
