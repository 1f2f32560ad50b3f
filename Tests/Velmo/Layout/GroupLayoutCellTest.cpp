/*
 * Checks how a group cell lays out its children as a row, a column or a stack. One parameterised
 * test runs a table of cases; the tests after it cover reflow, insertion, ownership, events and
 * changed options. Each group is built with layout off and filled with fake children that ask for
 * a fixed size; enabling layout runs a pass at once, and the positions and sizes the fakes then
 * hold are compared. After that, a changed setting or option lays out again with no further call.
 * Children added with 1 as the last argument belong to the group, so nothing here deletes them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakeLayoutCell.h"
#include "Velmo/Layout/GroupLayoutCell.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace GroupLayoutCellTestLocal
{

namespace
{

using Velmo::Core::C2DDoublePoint;
using Velmo::Core::C2DPoint;
using Velmo::Core::C2DSize;
using Velmo::Layout::CGroupLayoutCell;
using Velmo::Layout::CLayoutOptions;
using Velmo::Layout::ILayoutOptions;
using Velmo::Layout::Testing::CFakeLayoutCell;

struct Rect
{
    int x, y, w, h;
    bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rect& r)
{
    return os << "(" << r.x << ", " << r.y << ", " << r.w << " x " << r.h << ")";
}

// The cases fill this by position, so the order of the fields matters and a new field belongs at
// the end, with a default.
struct Child
{
    int w, h;
    // Weight in the sharing of free space. A column 42 high with spacing 2 and two children 10
    // high has 20 left; weights 1 and 3 turn that into heights 15 and 25. In a stack, 1 takes half
    // of the free space and 2 takes all of it.
    double stretch = 0.0;
    // Share of the group's inner width, negative for none: with width 100 and margins of 5, a
    // value of 0.5 gives 45.
    double relativeWidth = -1.0;
    double relativeHeight = -1.0;
    // 0 is left or top, 1 centred, 2 right or bottom. In a row the horizontal value does not move
    // a child along the flow: CentredContent expects x 0 in a width of 40.
    int hAlign = 1, vAlign = 1;
    // An explicit x also carries the flow with it: a child at 50, 10 wide and with spacing 3, puts
    // the next one at 63.
    int x = -1, y = -1; // explicit position when >= 0
    bool shown = true;
};

struct GroupCase
{
    const char* name;
    // 0 lays out a row, 1 a column, 2 a stack whose children share one area.
    int type;
    int hm, vm, spacing;
    C2DSize explicitSize; // automatic size when negative
    // Weight of the spacing beside the children's own weights. In a width of 50, two 10-wide
    // children of weight 1 leave 30, so with a spacing weight of 1 each child and the gap get 10.
    double spacingStretch;
    bool reverse;
    std::vector<Child> children;
    C2DSize expectedSize;
    std::vector<Rect> expected; // absolute rectangles of the shown children, in list order
};

Rect RectOf(const CFakeLayoutCell& c) { return {c.X(), c.Y(), c.W(), c.H()}; }

class GroupLayout : public ::testing::TestWithParam<GroupCase>
{
};

TEST_P(GroupLayout, PlacesChildrenAtExactRectangles)
{
    const GroupCase& c = GetParam();
    CGroupLayoutCell group(c.explicitSize.width, c.explicitSize.height, c.hm, c.vm, c.spacing, c.type);
    // The width alone decides, so a case gives both dimensions or neither. With automatic size
    // left on, the group would fit its content instead.
    if (c.explicitSize.width >= 0)
        group.SetAutoSize(false);
    group.SetSpacingStretch(c.spacingStretch);
    group.SetReverse(c.reverse);
    std::vector<CFakeLayoutCell*> cells;
    for (const Child& child : c.children)
    {
        auto* cell = new CFakeLayoutCell(child.w, child.h);
        CLayoutOptions o;
        o.SetStretch(static_cast<float>(child.stretch));
        o.SetRelativeWidth(static_cast<float>(child.relativeWidth));
        o.SetRelativeHeight(static_cast<float>(child.relativeHeight));
        o.SetHAlign(child.hAlign);
        o.SetVAlign(child.vAlign);
        // SetX marks the position as explicit even when the value equals the default, so a child
        // without a position must not reach it.
        if (child.x >= 0)
            o.SetX(child.x);
        if (child.y >= 0)
            o.SetY(child.y);
        cell->Show(child.shown);
        group.AddChild(cell, o, 1);
        cells.push_back(cell);
    }
    // The group keeps this origin, and the pass started by enabling layout places the children
    // from it.
    group.LayoutAt(C2DDoublePoint(0.0, 0.0));
    group.SetLayoutEnabled(true, true);

    EXPECT_EQ(group.GetSize(), c.expectedSize);
    std::vector<Rect> got;
    for (size_t i = 0; i < cells.size(); ++i)
    {
        // A hidden child takes no room but is still placed: its recorded x goes from the initial
        // -1000 to 0.
        if (c.children[i].shown)
            got.push_back(RectOf(*cells[i]));
        else
            EXPECT_EQ(cells[i]->placedOrigin.x, 0.0) << "hidden child " << i;
    }
    EXPECT_EQ(got, c.expected);
}

const C2DSize kAuto(-1, -1);

// An empty row or column still counts its margins along its own direction: EmptyColumn is 4 + 4
// high and 0 wide. StretchShareCarries gives three children 13.33 each; the edges 13.33, 26.67 and
// 40 round to 13, 27 and 40, so the widths 13, 14 and 13 fill the group without a gap. Case names
// become part of the test names, so they must be unique and made of plain letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, GroupLayout,
    ::testing::Values(
        GroupCase{"EmptyColumn", 1, 3, 4, 5, kAuto, 0, false, {}, {0, 8}, {}},
        GroupCase{"EmptyRow", 0, 3, 4, 5, kAuto, 0, false, {}, {6, 0}, {}},
        GroupCase{"EmptyStack", 2, 3, 4, 5, kAuto, 0, false, {}, {0, 0}, {}},
        GroupCase{"RowWithSpacingAndMargins", 0, 2, 2, 5, kAuto, 0, false,
                  {{10, 10}, {20, 6}, {30, 10}}, {74, 14},
                  {{2, 2, 10, 10}, {17, 4, 20, 6}, {42, 2, 30, 10}}},
        GroupCase{"ColumnAlignments", 1, 2, 1, 0, kAuto, 0, false,
                  {{10, 5, 0, -1, -1, 0}, {30, 5}, {10, 5, 0, -1, -1, 2}},
                  {34, 17},
                  {{2, 1, 10, 5}, {2, 6, 30, 5}, {22, 11, 10, 5}}},
        // Spacing stretch over four gaps makes a spacing of 2.5: gaps of 3, 2, 3, 2.
        GroupCase{"FractionalSpacingCarries", 0, 0, 0, 0, {60, 1}, 1.0, false,
                  {{10, 1}, {10, 1}, {10, 1}, {10, 1}, {10, 1}}, {60, 1},
                  {{0, 0, 10, 1}, {13, 0, 10, 1}, {25, 0, 10, 1}, {38, 0, 10, 1}, {50, 0, 10, 1}}},
        GroupCase{"StretchShareCarries", 0, 0, 0, 0, {40, 1}, 0, false,
                  {{10, 1, 1}, {10, 1, 1}, {10, 1, 1}}, {40, 1},
                  {{0, 0, 13, 1}, {13, 0, 14, 1}, {27, 0, 13, 1}}},
        GroupCase{"SpacingStretch", 0, 0, 0, 0, {50, 1}, 1.0, false,
                  {{10, 1, 1}, {10, 1, 1}}, {50, 1},
                  {{0, 0, 20, 1}, {30, 0, 20, 1}}},
        GroupCase{"ColumnStretchWeights", 1, 0, 0, 2, {10, 42}, 0, false,
                  {{10, 10, 1}, {10, 10, 3}}, {10, 42},
                  {{0, 0, 10, 15}, {0, 17, 10, 25}}},
        GroupCase{"StackStretchHalfAndFull", 2, 0, 0, 0, {100, 100}, 0, false,
                  {{20, 20, 1}, {20, 20, 2}}, {100, 100},
                  {{20, 20, 60, 60}, {0, 0, 100, 100}}},
        GroupCase{"StackAlignmentsAndExplicitPosition", 2, 5, 5, 0, {50, 40}, 0, false,
                  {{10, 10, 0, -1, -1, 0, 0}, {10, 10, 0, -1, -1, 2, 2}, {10, 10, 0, -1, -1, 1, 1, 7, 9}},
                  {50, 40},
                  {{5, 5, 10, 10}, {35, 25, 10, 10}, {7, 9, 10, 10}}},
        GroupCase{"RelativeWidth", 0, 5, 0, 0, {100, 10}, 0, false,
                  {{10, 10, 0, 0.5}}, {100, 10},
                  {{5, 0, 45, 10}}},
        GroupCase{"HiddenChildTakesNoRoom", 0, 0, 0, 4, kAuto, 0, false,
                  {{10, 10}, {20, 10, 0, -1, -1, 1, 1, -1, -1, false}, {30, 10}}, {44, 10},
                  {{0, 0, 10, 10}, {14, 0, 30, 10}}},
        GroupCase{"ExplicitXMovesTheFlow", 0, 2, 0, 3, kAuto, 0, false,
                  {{10, 10}, {10, 10, 0, -1, -1, 1, 1, 50}, {10, 10}}, {75, 10},
                  {{2, 0, 10, 10}, {50, 0, 10, 10}, {63, 0, 10, 10}}},
        GroupCase{"ReverseOrder", 0, 0, 0, 1, kAuto, 0, true,
                  {{10, 10}, {20, 10}}, {31, 10},
                  {{21, 0, 10, 10}, {0, 0, 20, 10}}},
        GroupCase{"CentredContent", 0, 0, 0, 0, {40, 10}, 0, false,
                  {{10, 10}}, {40, 10},
                  {{0, 0, 10, 10}}}),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

TEST(GroupLayoutCell, InternalAlignmentMovesTheContentBlock)
{
    CGroupLayoutCell row(41, 10, 0, 0, 0, CGroupLayoutCell::kRow);
    row.SetAutoSize(false);
    auto* a = new CFakeLayoutCell(10, 10);
    row.AddChild(a, CLayoutOptions(), 1);
    row.SetLayoutEnabled(true, true);
    EXPECT_EQ(a->X(), 0);
    // Half of the 31 spare pixels is 15.5 and comes out as 15, where LayoutRound would give 16.
    row.SetInternalHAlign(1);
    EXPECT_EQ(a->X(), 15); // (41 - 10) halved
    row.SetInternalHAlign(2);
    EXPECT_EQ(a->X(), 31);
}

TEST(GroupLayoutCell, ColumnReflowWrapsOntoLines)
{
    CGroupLayoutCell column(0, 100, 0, 0, 0, CGroupLayoutCell::kColumn);
    // Only the height is fixed, so the width can grow with the lines. Two children take 80 of 100
    // and a third would need 120, so it starts a second line at x 10 and the width becomes 10 +
    // 10.
    column.SetAutoHeight(false);
    column.SetReflow(true);
    std::vector<CFakeLayoutCell*> cells;
    for (int i = 0; i < 3; ++i)
    {
        cells.push_back(new CFakeLayoutCell(10, 40));
        column.AddChild(cells.back(), CLayoutOptions(), 1);
    }
    column.SetLayoutEnabled(true, true);
    EXPECT_EQ(column.GetSize(), C2DSize(20, 100));
    EXPECT_EQ(RectOf(*cells[0]), (Rect{0, 0, 10, 40}));
    EXPECT_EQ(RectOf(*cells[1]), (Rect{0, 40, 10, 40}));
    EXPECT_EQ(RectOf(*cells[2]), (Rect{10, 0, 10, 40}));
}

TEST(GroupLayoutCell, RowReflowWrapsWithMarginsBetweenLines)
{
    CGroupLayoutCell row(50, 0, 2, 3, 1, CGroupLayoutCell::kRow);
    // A third child would need 20 + 1 + 20 + 1 + 20 = 62, so it wraps to y 3 + 10 + 3 = 16. The
    // automatic height is 3 + 10 + 3 + 10 + 3 = 29.
    row.SetAutoWidth(false);
    row.SetReflow(true);
    std::vector<CFakeLayoutCell*> cells;
    for (int i = 0; i < 3; ++i)
    {
        cells.push_back(new CFakeLayoutCell(20, 10));
        row.AddChild(cells.back(), CLayoutOptions(), 1);
    }
    row.SetLayoutEnabled(true, true);
    // Inner width 46 holds two 20-wide children and a gap of 1; lines are vm = 3 apart.
    EXPECT_EQ(row.GetSize(), C2DSize(50, 29));
    EXPECT_EQ(RectOf(*cells[0]), (Rect{2, 3, 20, 10}));
    EXPECT_EQ(RectOf(*cells[1]), (Rect{23, 3, 20, 10}));
    EXPECT_EQ(RectOf(*cells[2]), (Rect{2, 16, 20, 10}));
}

TEST(GroupLayoutCell, ChangedOptionsRelayoutTheGroup)
{
    CGroupLayoutCell row(50, 10, 0, 0, 0, CGroupLayoutCell::kRow);
    row.SetAutoSize(false);
    auto* a = new CFakeLayoutCell(10, 10);
    auto* b = new CFakeLayoutCell(10, 10);
    // The temporary options are gone after this line; the returned pointer leads to the ones the
    // row keeps, and changing those starts a new pass.
    ILayoutOptions* options = row.AddChild(a, CLayoutOptions(), 1);
    row.AddChild(b, CLayoutOptions(), 1);
    row.SetLayoutEnabled(true, true);
    EXPECT_EQ(b->X(), 10);
    ASSERT_NE(options, nullptr);
    options->SetStretch(1.0f);
    EXPECT_EQ(a->W(), 40);
    EXPECT_EQ(b->X(), 40);
}

TEST(GroupLayoutCell, InsertPositionAndRemoval)
{
    // Declared before the row, since the cells write to it from their destructors.
    int destroyed = 0;
    CGroupLayoutCell row(0, 0, 0, 0, 0, CGroupLayoutCell::kRow);
    auto* a = new CFakeLayoutCell(10, 10, &destroyed);
    auto* b = new CFakeLayoutCell(20, 10, &destroyed);
    auto* c = new CFakeLayoutCell(30, 10, &destroyed);
    EXPECT_EQ(row.AddChild(nullptr, CLayoutOptions(), 1), nullptr);
    EXPECT_EQ(row.GetInsertPosition(), nullptr);
    row.AddChild(a, CLayoutOptions(), 1);
    row.AddChild(c, CLayoutOptions(), 1);
    EXPECT_EQ(row.GetInsertPosition(), c);
    row.SetInsertPosition(a);
    // A new child goes in after the insert position and then becomes the insert position itself.
    row.AddChild(b, CLayoutOptions(), 1); // between a and c
    EXPECT_EQ(row.GetInsertPosition(), b);
    row.SetLayoutEnabled(true, true);
    EXPECT_EQ(b->X(), 10);
    EXPECT_EQ(c->X(), 30);

    row.SetInsertPosition(nullptr);
    EXPECT_EQ(row.GetInsertPosition(), nullptr);
    // Passing true deletes b too. The insert position returns to the last child, although it had
    // just been set to null.
    row.RemoveChild(b, true);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(row.GetInsertPosition(), c); // back at the end
    EXPECT_EQ(c->X(), 10);

    CFakeLayoutCell stranger(1, 1);
    // A cell that is not a child of the row cannot become the insert position, which stays on the
    // last child.
    row.SetInsertPosition(&stranger);
    EXPECT_EQ(row.GetInsertPosition(), c);

    row.RemoveAllChildren();
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(row.GetSize(), C2DSize(0, 0));
}

TEST(GroupLayoutCell, ChildrenNotOwnedSurviveTheGroup)
{
    int destroyed = 0;
    CFakeLayoutCell kept(10, 10, &destroyed);
    {
        CGroupLayoutCell row(0, 0, 0, 0, 0, CGroupLayoutCell::kRow);
        row.AddChild(&kept, CLayoutOptions(), 0);
        row.AddChild(new CFakeLayoutCell(5, 5, &destroyed), CLayoutOptions(), 1);
        row.SetLayoutEnabled(true, true);
        // kept leaves the row before the row is destroyed, so the single count comes from the
        // owned child; kept adds its own only when the test ends.
        kept.Detach();
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(GroupLayoutCell, ChildEventsFireOncePerPass)
{
    struct CCounter : Velmo::Core::ICommand
    {
        void Execute() override { ++count; }
        int count = 0;
    };
    CGroupLayoutCell row(60, 10, 0, 0, 0, CGroupLayoutCell::kRow);
    row.SetAutoSize(false);
    auto* a = new CFakeLayoutCell(10, 10);
    CLayoutOptions stretch;
    stretch.SetStretch(1.0f);
    row.AddChild(a, stretch, 1);
    CCounter sizeEvents;
    a->GetSizeChangedEvent().AddListener(sizeEvents);
    row.SetLayoutEnabled(true, true); // measured at 10, then stretched to 60
    EXPECT_EQ(a->W(), 60);
    EXPECT_EQ(sizeEvents.count, 1);
    // The counter is destroyed before the row and its child, so it has to come off the event
    // first.
    a->GetSizeChangedEvent().RemoveListener(sizeEvents);
}

} // namespace

} // namespace GroupLayoutCellTestLocal
