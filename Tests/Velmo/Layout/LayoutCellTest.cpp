/*
 * Checks what cells do apart from arranging children: rounding, size limits, change events,
 * scaling, visibility, offsets and detaching, with a row or column around them where a parent is
 * needed. Once layout is enabled, a change runs its pass before the call returns, and a change in
 * a child runs it through the parent, so the tests read results straight away. The place counters
 * of the fakes tell whether a pass ran, and CCounter tells how many events came out of it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "FakeLayoutCell.h"
#include "Velmo/Core/Command.h"
#include "Velmo/Layout/GroupLayoutCell.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace LayoutCellTestLocal
{

namespace
{

using Velmo::Core::C2DDoublePoint;
using Velmo::Core::C2DPoint;
using Velmo::Core::C2DSize;
using Velmo::Core::ICommand;
using Velmo::Layout::CBaseGroupLayoutCell;
using Velmo::Layout::CGroupLayoutCell;
using Velmo::Layout::CLayoutOptions;
using Velmo::Layout::LayoutRound;
using Velmo::Layout::Testing::CFakeLayoutCell;

// Registered by reference, so each test that adds one to an event removes it before it goes out of
// scope.
class CCounter : public ICommand
{
public:
    void Execute() override { ++count; }
    int count = 0;
};

// The negative halves tell this rounding from floor(value + 0.5), which would turn -2.5 into -2
// and -0.5 into 0.
TEST(LayoutRound, HalfAwayFromZero)
{
    const struct
    {
        double value;
        int expected;
    } cases[] = {{2.5, 3}, {-2.5, -3}, {2.49, 2}, {-2.49, -2}, {0.0, 0}, {10.5, 11}, {-0.5, -1}};
    for (const auto& c : cases)
        EXPECT_EQ(LayoutRound(c.value), c.expected) << c.value;
}

TEST(LayoutCell, SizeLimitsAndFixedDimensions)
{
    CFakeLayoutCell cell(10, 10);
    // -1 leaves a dimension without a limit. The width 120 is cut to 100 by the maximum and raised
    // to 150 by the minimum, while the height 30 passes unchanged.
    cell.SetMaxSize(C2DSize(100, -1));
    cell.SetMinSize(C2DSize(150, -1));
    cell.SetSize(C2DSize(120, 30));
    EXPECT_EQ(cell.GetSize(), C2DSize(150, 30)); // the minimum wins a conflict

    CFakeLayoutCell fixedW(0, 0);
    // Only the width of the argument counts; the 999 plays no part.
    fixedW.SetFixedWidth(C2DSize(40, 999));
    fixedW.SetSize(C2DSize(70, 20));
    EXPECT_EQ(fixedW.GetSize(), C2DSize(40, 20));

    CFakeLayoutCell fixed(0, 0);
    fixed.SetFixedSize(C2DSize(25, 35));
    fixed.SetSize(C2DSize(70, 20));
    EXPECT_EQ(fixed.GetSize(), C2DSize(25, 35));
    // Takes effect with no further SetSize and leaves the width fixed at 25.
    fixed.SetFixedHeight(C2DSize(0, 50));
    EXPECT_EQ(fixed.GetSize(), C2DSize(25, 50));
}

TEST(LayoutCell, SetSizeNotifiesOnlyRealChanges)
{
    CFakeLayoutCell cell(0, 0);
    CCounter sizeEvents;
    cell.GetSizeChangedEvent().AddListener(sizeEvents);
    cell.SetSize(C2DSize(5, 6));
    cell.SetSize(C2DSize(5, 6));
    EXPECT_EQ(sizeEvents.count, 1);

    // Suspended: changed twice and back, nothing fires; a real change fires once on resume.
    EXPECT_TRUE(cell.EnableNotifications(false));
    cell.SetSize(C2DSize(7, 7));
    cell.SetSize(C2DSize(5, 6));
    EXPECT_FALSE(cell.EnableNotifications(true));
    EXPECT_EQ(sizeEvents.count, 1);
    // On resume the size is compared with the one at suspension: 5 x 6 has become 9 x 9, which is
    // one event, and the 8 x 8 in between is not reported.
    cell.EnableNotifications(false);
    cell.SetSize(C2DSize(8, 8));
    cell.SetSize(C2DSize(9, 9));
    cell.EnableNotifications(true);
    EXPECT_EQ(sizeEvents.count, 2);
    cell.GetSizeChangedEvent().RemoveListener(sizeEvents);
}

TEST(LayoutCell, ScalingAndScaledSizes)
{
    CGroupLayoutCell parent(0, 0, 0, 0, 0, CGroupLayoutCell::kRow);
    auto* child = new CFakeLayoutCell(10, 10);
    parent.AddChild(child, CLayoutOptions(), 1);
    parent.SetScaling(1.5);
    child->SetScaling(2.0);
    // Absolute scaling multiplies up through the parent, 1.5 x 2. The scaled sizes below use the
    // child's own scaling alone: with 1.5 x 0.5 the width 5 would come out as 4, not 3.
    EXPECT_DOUBLE_EQ(child->GetAbsoluteScaling(), 3.0);

    child->SetSize(C2DSize(5, 3));
    child->SetScaling(0.5);
    EXPECT_EQ(CBaseGroupLayoutCell::GetScaledSize(child), C2DSize(3, 2)); // 2.5 -> 3, 1.5 -> 2
    CBaseGroupLayoutCell::SetScaledSize(child, C2DSize(11, 4));
    EXPECT_EQ(child->GetSize(), C2DSize(22, 8));
    // There is no dividing by a scaling of 0, so the size becomes empty instead.
    child->SetScaling(0.0);
    CBaseGroupLayoutCell::SetScaledSize(child, C2DSize(11, 4));
    EXPECT_EQ(child->GetSize(), C2DSize(0, 0));
    EXPECT_EQ(CBaseGroupLayoutCell::GetScaledSize(nullptr), C2DSize(0, 0));
}

TEST(LayoutCell, SameScalingDoesNotRelayout)
{
    CFakeLayoutCell root(10, 10);
    root.SetLayoutEnabled(true, true);
    const int places = root.places;
    root.SetScaling(1.0);
    EXPECT_EQ(root.places, places);
    root.SetScaling(2.0);
    EXPECT_EQ(root.places, places + 1);
}

TEST(LayoutCell, LayoutOptionsNotifyOnChange)
{
    CLayoutOptions options;
    CCounter changes;
    options.GetChangedEvent().AddListener(changes);
    options.SetHAlign(1); // default
    options.SetStretch(0.0f);
    EXPECT_EQ(changes.count, 0);
    options.SetX(0); // equal value, but the first explicit x
    options.SetX(0);
    EXPECT_EQ(changes.count, 1);
    // 0.25 is exact in binary, so it survives the trip through float and still compares equal as a
    // double.
    options.SetRelativeWidth(0.25f);
    options.SetRelativeWidth(0.25f);
    EXPECT_EQ(changes.count, 2);
    EXPECT_TRUE(options.IsXSet());

    // The copy has to carry the flag as well as the value, since an x of 0 looks the same whether
    // set or not.
    const CLayoutOptions copy(options);
    EXPECT_TRUE(copy.IsXSet());
    EXPECT_DOUBLE_EQ(copy.RelativeWidth(), 0.25);
    EXPECT_FLOAT_EQ(copy.GetRelativeWidth(), 0.25f);
    options.GetChangedEvent().RemoveListener(changes);
}

TEST(LayoutCell, ShowAndVisibilityRelayoutTheGroup)
{
    CGroupLayoutCell row(0, 0, 0, 0, 0, CGroupLayoutCell::kRow);
    auto* a = new CFakeLayoutCell(10, 10);
    auto* b = new CFakeLayoutCell(20, 10);
    row.AddChild(a, CLayoutOptions(), 1);
    row.AddChild(b, CLayoutOptions(), 1);
    row.SetLayoutEnabled(true, true);
    EXPECT_EQ(b->X(), 10);
    EXPECT_EQ(row.GetSize(), C2DSize(30, 10));

    a->Show(false);
    EXPECT_EQ(b->X(), 0);
    EXPECT_EQ(row.GetSize(), C2DSize(20, 10));
    EXPECT_FALSE(a->IsVisible());

    // IsShown is the cell's own flag, while IsVisible also depends on the parent, so hiding the
    // row leaves b shown but not visible.
    row.Show(false);
    EXPECT_TRUE(b->IsShown());
    EXPECT_FALSE(b->IsVisible());
}

TEST(LayoutCell, NestedLayoutChangesLayOutOnceAtTheEnd)
{
    CGroupLayoutCell row(0, 0, 0, 0, 0, CGroupLayoutCell::kRow);
    auto* a = new CFakeLayoutCell(10, 10);
    row.AddChild(a, CLayoutOptions(), 1);
    row.SetLayoutEnabled(true, true);
    const int places = a->places;

    row.BeginLayoutChange();
    // Begin and end nest, and only the outermost end runs a pass. It applies both margins
    // together: 5 + 10 + 5 = 20 each way.
    row.BeginLayoutChange();
    row.SetHMargin(5);
    row.EndLayoutChange();
    EXPECT_EQ(a->places, places);
    row.SetVMargin(5);
    row.EndLayoutChange();
    EXPECT_EQ(a->places, places + 1);
    EXPECT_EQ(a->X(), 5);
    EXPECT_EQ(row.GetSize(), C2DSize(20, 20));

    // Layout was off at the outermost begin: the end does not lay out.
    CGroupLayoutCell off(0, 0, 0, 0, 0, CGroupLayoutCell::kRow);
    auto* b = new CFakeLayoutCell(10, 10);
    off.AddChild(b, CLayoutOptions(), 1);
    off.BeginLayoutChange();
    off.SetHMargin(5);
    off.EndLayoutChange();
    EXPECT_EQ(b->places, 0);
    EXPECT_FALSE(off.IsLayoutEnabled());
}

TEST(LayoutCell, RootWithNewFixedSizeLaysItselfOutAtItsOrigin)
{
    CGroupLayoutCell root(0, 0, 0, 0, 0, CGroupLayoutCell::kColumn);
    auto* a = new CFakeLayoutCell(10, 10);
    CLayoutOptions bottom;
    bottom.SetHAlign(2);
    root.AddChild(a, bottom, 1);
    root.LayoutAt(C2DDoublePoint(100.0, 50.0));
    root.SetLayoutEnabled(true, true);
    EXPECT_EQ(a->X(), 100);
    EXPECT_EQ(a->Y(), 50);

    CCounter sizeEvents;
    root.GetSizeChangedEvent().AddListener(sizeEvents);
    // With no parent to pass the change to, the root lays itself out from the origin kept since
    // LayoutAt: 100 + 40 - 10 = 130. The height in the argument is ignored.
    root.SetFixedWidth(C2DSize(40, 0));
    EXPECT_EQ(sizeEvents.count, 1);
    EXPECT_EQ(root.GetSize(), C2DSize(40, 10));
    EXPECT_EQ(a->X(), 130); // right-aligned in the wider root, still at the stored origin
    EXPECT_EQ(a->Y(), 50);
    root.GetSizeChangedEvent().RemoveListener(sizeEvents);
}

TEST(LayoutCell, ChildSizeChangeEscalatesToTheParent)
{
    CGroupLayoutCell row(0, 0, 0, 0, 0, CGroupLayoutCell::kRow);
    auto* a = new CFakeLayoutCell(10, 10);
    auto* b = new CFakeLayoutCell(10, 10);
    row.AddChild(a, CLayoutOptions(), 1);
    row.AddChild(b, CLayoutOptions(), 1);
    row.SetLayoutEnabled(true, true);

    CCounter positionEvents;
    b->GetPositionChangedEvent().AddListener(positionEvents);
    // The fixed size wins over the 10 x 10 the fake asks for, and the parent's pass then moves b
    // from 10 to 25 with a single event.
    a->SetFixedSize(C2DSize(25, 10));
    EXPECT_EQ(b->X(), 25);
    EXPECT_EQ(b->GetPosition(), C2DPoint(25, 0));
    EXPECT_EQ(positionEvents.count, 1);
    EXPECT_EQ(row.GetSize(), C2DSize(35, 10));
    b->GetPositionChangedEvent().RemoveListener(positionEvents);
}

TEST(LayoutCell, OffsetMovesTheContent)
{
    CGroupLayoutCell row(0, 0, 0, 0, 0, CGroupLayoutCell::kRow);
    auto* a = new CFakeLayoutCell(10, 10);
    row.AddChild(a, CLayoutOptions(), 1);
    row.SetLayoutEnabled(true, true);
    // The offset shifts the content without counting towards the size, and it may be negative.
    row.SetOffset(C2DPoint(3, -4));
    EXPECT_EQ(a->X(), 3);
    EXPECT_EQ(a->Y(), -4);
    EXPECT_EQ(row.GetSize(), C2DSize(10, 10));
}

TEST(LayoutCell, DetachLeavesTheCellAlive)
{
    int destroyed = 0;
    CGroupLayoutCell row(0, 0, 0, 0, 0, CGroupLayoutCell::kRow);
    auto a = std::make_unique<CFakeLayoutCell>(10, 10, &destroyed);
    auto* b = new CFakeLayoutCell(10, 10, &destroyed);
    row.AddChild(a.get(), CLayoutOptions(), 1);
    row.AddChild(b, CLayoutOptions(), 1);
    row.SetLayoutEnabled(true, true);
    // Ends the row's ownership without deleting, so the unique_ptr is the one owner left. The row
    // lays out again, b closes the gap and, as the last child, holds the insert position.
    a->Detach();
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(b->X(), 0);
    EXPECT_EQ(row.GetInsertPosition(), b);
}

} // namespace

} // namespace LayoutCellTestLocal
