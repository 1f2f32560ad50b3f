/*
 * Checks that a layout cell and the light widget it wraps stay in step: the widget's size feeds
 * the layout, while position, visibility and any overridden size flow back to the widget. A test
 * wraps a widget in a cell, sets the cell up, and enables the layout, after which changes on
 * either side show up on the other. Widgets are declared before the cells that refer to them, so
 * they outlive those cells. Cells made with new are handed to their parent cell with ownership 1
 * and are not deleted here.
 */
#include <gtest/gtest.h>

#include "LightWidgetTestHelpers.h"
#include "Velmo/GUI/LightWidgetLayoutCell.h"
#include "Velmo/Layout/FakeLayoutCell.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace LightWidgetLayoutCellTestLocal
{

namespace
{

using Velmo::Core::C2DDoublePoint;
using Velmo::Core::C2DPoint;
using Velmo::Core::C2DSize;
using Velmo::GUI::CLightWidgetLayoutCell;
using Velmo::GUI::Testing::CTestWidget;
using Velmo::Layout::CGroupLayoutCell;
using Velmo::Layout::CLayoutOptions;
using Velmo::Layout::Testing::CFakeLayoutCell;

TEST(LightWidgetLayoutCell, ScaledWidgetKeepsItsSizeAndHoldsChildren)
{
    CTestWidget widget(C2DSize(150, 90));
    CLightWidgetLayoutCell cell(&widget, 0, 0, 0, CGroupLayoutCell::kColumn);
    // Cell sizes are widget sizes divided by the scaling: 150 by 90 becomes 100 by 60. The origin
    // given to LayoutAt is only rounded, not multiplied.
    cell.SetScaling(1.5);
    auto* child = new CFakeLayoutCell(10, 10);
    cell.AddChild(child, CLayoutOptions(), 1);
    cell.LayoutAt(C2DDoublePoint(10.5, -0.5));
    cell.SetLayoutEnabled(true, true);
    EXPECT_EQ(cell.GetSize(), C2DSize(100, 60));
    EXPECT_EQ(widget.GetSize(), C2DSize(150, 90));
    EXPECT_EQ(widget.GetPosition(), C2DPoint(11, -1)); // half away from zero
    // The child is 10 layout units wide, which is 15 in the widget's units. Centred in 150 that
    // leaves 67.5, rounded to 68; the widget's own x of 11 is not added.
    EXPECT_EQ(child->places, 1);
    // Children sit inside the light widget, in its own units.
    EXPECT_EQ(child->X(), 68);
    // The column starts at the widget's top edge, so y is 0 although the widget itself sits at -1.
    EXPECT_EQ(child->Y(), 0);
}

TEST(LightWidgetLayoutCell, SizeChangesFlowIntoTheLayoutAndOverriddenOnesAreWrittenBack)
{
    CTestWidget first(C2DSize(20, 10));
    CTestWidget second(C2DSize(20, 10));
    CGroupLayoutCell row(0, 0, 0, 0, 0, CGroupLayoutCell::kRow);
    auto* a = new CLightWidgetLayoutCell(&first, 0, 0, 0, CGroupLayoutCell::kColumn);
    auto* b = new CLightWidgetLayoutCell(&second, 0, 0, 0, CGroupLayoutCell::kColumn);
    row.AddChild(a, CLayoutOptions(), 1);
    row.AddChild(b, CLayoutOptions(), 1);
    row.SetLayoutEnabled(true, true);
    EXPECT_EQ(second.GetPosition(), C2DPoint(20, 0));

    // Resizing the widget alone is enough to lay out the row again: the second widget moves to x
    // 35, and y is (12 - 10) / 2 = 1.
    first.SetSize(C2DSize(35, 12));
    EXPECT_EQ(a->GetSize(), C2DSize(35, 12));
    EXPECT_EQ(second.GetPosition(), C2DPoint(35, 1)); // centred in the taller row

    // The width is the layout's: a new width alone does not change the cell, so the
    // light widget gets the cell's width back; its height still follows.
    b->SetExplicitWidth(25);
    EXPECT_EQ(second.GetSize(), C2DSize(25, 10));
    second.SetSize(C2DSize(60, 10));
    EXPECT_EQ(b->GetSize(), C2DSize(25, 10));
    EXPECT_EQ(second.GetSize(), C2DSize(25, 10));
    // The new height of 30 is taken over while the requested width of 60 is replaced by 25.
    second.SetSize(C2DSize(60, 30));
    EXPECT_EQ(b->GetSize(), C2DSize(25, 30));
    EXPECT_EQ(second.GetSize(), C2DSize(25, 30));

    // Both dimensions given: the light widget's own size is ignored.
    b->SetExplicitHeight(30);
    // The explicit height equals the current one, so the cell stays 25 by 30 whatever the widget
    // asks for.
    second.SetSize(C2DSize(70, 70));
    EXPECT_EQ(b->GetSize(), C2DSize(25, 30));
    // Widths add up, 35 + 25 = 60, and the taller cell sets the height.
    EXPECT_EQ(row.GetSize(), C2DSize(60, 30));
}

TEST(LightWidgetLayoutCell, HiddenParentHidesTheWidgetAndShowingRestoresIt)
{
    CTestWidget widget(C2DSize(40, 30));
    CGroupLayoutCell root(0, 0, 0, 0, 0, CGroupLayoutCell::kRow);
    auto* cell = new CLightWidgetLayoutCell(&widget, 0, 0, 0, CGroupLayoutCell::kColumn);
    auto* child = new CFakeLayoutCell(10, 10);
    cell->AddChild(child, CLayoutOptions(), 1);
    root.AddChild(cell, CLayoutOptions(), 1);
    root.LayoutAt(C2DDoublePoint(5.0, 5.0));
    root.SetLayoutEnabled(true, true);
    EXPECT_TRUE(widget.IsShown());
    EXPECT_EQ(widget.GetPosition(), C2DPoint(5, 5));

    root.Show(false);
    EXPECT_FALSE(widget.IsShown());
    // The child's origin is relative to the widget, so the 5 at which the root was laid out does
    // not appear in it.
    EXPECT_EQ(child->placedOrigin.x, 0.0);
    root.Show(true);
    EXPECT_TRUE(widget.IsShown());

    // The widget is shown only when its cells are shown and this separate wish is true, so a
    // relayout under a visible root must not bring it back.
    cell->SetWidgetVisible(false);
    EXPECT_FALSE(widget.IsShown());
    EXPECT_FALSE(cell->IsWidgetVisible());
    root.Relayout();
    EXPECT_FALSE(widget.IsShown()); // the wish stays
    cell->SetWidgetVisible(true);
    EXPECT_TRUE(widget.IsShown());
}

TEST(LightWidgetLayoutCell, FollowModeKeepsTheUserSizeWithinLimits)
{
    CTestWidget widget(C2DSize(40, 30));
    CLightWidgetLayoutCell cell(&widget, 0, 0, 0, CGroupLayoutCell::kColumn);
    cell.SetFollowMode(true);
    // The maximum width is 150, while -1 leaves the height free: 200 by 90 becomes 150 by 90.
    cell.SetMaxSize(C2DSize(150, -1));
    cell.SetLayoutEnabled(true, true);
    widget.SetSize(C2DSize(120, 80));
    EXPECT_EQ(cell.GetSize(), C2DSize(120, 80));
    widget.SetSize(C2DSize(200, 90));
    EXPECT_EQ(cell.GetSize(), C2DSize(150, 90));
    EXPECT_EQ(widget.GetSize(), C2DSize(150, 90)); // the clamped size is written back
}

TEST(LightWidgetLayoutCell, StopsListeningWhenDisabledOrDestroyed)
{
    CTestWidget widget(C2DSize(20, 10));
    {
        CLightWidgetLayoutCell cell(&widget, 0, 0, 0, CGroupLayoutCell::kColumn);
        cell.SetLayoutEnabled(true, true);
        // Once disabled, the cell keeps the size it last took from the widget, 20 by 10.
        cell.SetLayoutEnabled(false, false);
        widget.SetSize(C2DSize(30, 10));
        EXPECT_EQ(cell.GetSize(), C2DSize(20, 10));
        // Enabled again so that the cell is destroyed while listening; its destructor has to
        // unsubscribe by itself.
        cell.SetLayoutEnabled(true, true);
    }
    widget.SetSize(C2DSize(40, 10)); // the destroyed cell no longer listens
    EXPECT_EQ(widget.GetSize(), C2DSize(40, 10));
}

} // namespace

} // namespace LightWidgetLayoutCellTestLocal
