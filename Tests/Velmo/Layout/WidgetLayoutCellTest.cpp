/*
 * Checks the cell that ties a widget to the layout. Data runs both ways: a pass writes size,
 * position and visibility to the widget, and the widget's size event brings a new size back into
 * the cell and on to its parent. A fake widget without a native window stands at one end and fake
 * child cells at the other, so both directions can be observed. Each widget is declared before its
 * cell and so outlives it, because the cell listens to the widget until it is disabled or
 * destroyed.
 */
#include <gtest/gtest.h>

#include "FakeLayoutCell.h"
#include "Velmo/GUI/WidgetBase.h"
#include "Velmo/GUI/WidgetLayoutCell.h"
#include "Velmo/Graphics/2DDrawer.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace WidgetLayoutCellTestLocal
{

namespace
{

using Velmo::Core::C2DDoublePoint;
using Velmo::Core::C2DPoint;
using Velmo::Core::C2DRectangle;
using Velmo::Core::C2DSize;
using Velmo::Core::ICommand;
using Velmo::GUI::CWidgetBase;
using Velmo::GUI::CWidgetLayoutCell;
using Velmo::Layout::CGroupLayoutCell;
using Velmo::Layout::CLayoutOptions;
using Velmo::Layout::Testing::CFakeLayoutCell;

// Does nothing; it exists because GetRecursiveDrawer has to return a reference to some drawer.
class CNoDrawer : public Velmo::Graphics::I2DDrawer
{
public:
    void Draw(Velmo::Graphics::IDrawSurface&) override {}
    bool HitTest(const C2DPoint&) const override { return false; }
    bool SetOpacity(double) override { return false; }
};

// A window-less widget that reports its size changes as a native one does on WM_SIZE,
// with an optional border around its client area. Counts the sizes it is given.
class CFakeWidget : public CWidgetBase
{
public:
    CFakeWidget(int width, int height, int border = 0) : border(border)
    {
        // Set directly, so creating a widget neither raises an event nor counts as a SetSize call.
        size = C2DSize(width, height);
    }
    void SetDrawOnEraseBackground(bool) override {}
    void SetDoubleBuffered(int) override {}
    Velmo::Graphics::I2DDrawer& GetRecursiveDrawer() override { return drawer; }
    C2DRectangle GetClientRect() const override
    {
        return C2DRectangle(0, 0, size.width - 2 * border, size.height - 2 * border);
    }
    void SetSize(const C2DSize& newSize) override
    {
        ++setSizeCalls;
        const C2DSize before = size;
        CWidgetBase::SetSize(newSize);
        // The event comes after the new size is stored, so listeners read the new value. Writing
        // the same size back raises no event, which keeps the exchange between widget and cell
        // from going round in circles.
        if (!(before == size))
            sizeChangedEvent.Notify();
    }

    int border;
    int setSizeCalls = 0;
    CNoDrawer drawer;
};

TEST(WidgetLayoutCell, ScaledWidgetKeepsItsSizeWithoutASecondRelayout)
{
    CFakeWidget widget(150, 90);
    CWidgetLayoutCell cell(&widget, 0, 0, 0, CGroupLayoutCell::kColumn);
    // The cell measures in its own units, 150 / 1.5 = 100 by 90 / 1.5 = 60. The child's x is (100
    // - 10) / 2 = 45, scaled to 67.5 and rounded to 68. A single placement shows that writing the
    // size to the widget starts no second pass.
    cell.SetScaling(1.5);
    auto* child = new CFakeLayoutCell(10, 10);
    cell.AddChild(child, CLayoutOptions(), 1);
    cell.SetLayoutEnabled(true, true);
    EXPECT_EQ(cell.GetSize(), C2DSize(100, 60));
    EXPECT_EQ(widget.GetSize(), C2DSize(150, 90));
    EXPECT_EQ(child->places, 1);
    // Children sit inside the widget, in its own units: centred in 100 x 60 at scaling 1.5.
    EXPECT_EQ(child->X(), 68); // 1.5 x 45
    EXPECT_EQ(child->Y(), 0);
}

TEST(WidgetLayoutCell, AutomaticWidthAddsTheWidgetBorder)
{
    CFakeWidget widget(100, 54, 2); // client area 96 x 50
    CWidgetLayoutCell cell(&widget, 0, 0, 0, CGroupLayoutCell::kColumn);
    cell.AddChild(new CFakeLayoutCell(50, 20), CLayoutOptions(), 1);
    // Only the width becomes automatic: 50 for the child plus 2 on each side gives 54. The height
    // still comes from the widget, not from the 20-high child.
    cell.SetAutoWidth(true);
    cell.SetLayoutEnabled(true, true);
    EXPECT_EQ(cell.GetSize(), C2DSize(54, 54));
    EXPECT_EQ(widget.GetSize(), C2DSize(54, 54));
    cell.Relayout();
    EXPECT_EQ(cell.GetSize(), C2DSize(54, 54)); // measuring again does not add the border twice
}

TEST(WidgetLayoutCell, HiddenParentHidesTheWidgetAndShowingRestoresIt)
{
    CFakeWidget widget(40, 30);
    CGroupLayoutCell root(0, 0, 0, 0, 0, CGroupLayoutCell::kRow);
    auto* cell = new CWidgetLayoutCell(&widget, 0, 0, 0, CGroupLayoutCell::kColumn);
    auto* child = new CFakeLayoutCell(10, 10);
    cell->AddChild(child, CLayoutOptions(), 1);
    root.AddChild(cell, CLayoutOptions(), 1);
    root.LayoutAt(C2DDoublePoint(5.0, 5.0));
    root.SetLayoutEnabled(true, true);
    EXPECT_TRUE(widget.IsShown());
    EXPECT_EQ(widget.GetPosition(), C2DPoint(5, 5));

    // The widget follows the visibility of the whole chain of cells, so hiding the root is enough,
    // and the child inside is placed again at x 0.
    root.Show(false);
    EXPECT_FALSE(widget.IsShown());
    EXPECT_EQ(child->placedOrigin.x, 0.0);
    root.Show(true);
    EXPECT_TRUE(widget.IsShown());

    // This wish is kept apart from the visibility of the cells; the widget shows only when both
    // allow it.
    cell->SetWidgetVisible(false);
    EXPECT_FALSE(widget.IsShown());
    root.Relayout();
    EXPECT_FALSE(widget.IsShown()); // the wish stays
    cell->SetWidgetVisible(true);
    EXPECT_TRUE(widget.IsShown());
}

TEST(WidgetLayoutCell, FollowModeKeepsTheUserSizeWithinLimits)
{
    CFakeWidget widget(40, 30);
    CWidgetLayoutCell cell(&widget, 0, 0, 0, CGroupLayoutCell::kColumn);
    cell.SetFollowMode(true);
    cell.SetMaxSize(C2DSize(150, -1));
    cell.SetLayoutEnabled(true, true);
    widget.SetSize(C2DSize(120, 80));
    EXPECT_EQ(cell.GetSize(), C2DSize(120, 80));
    // The width is cut to the maximum of 150, while the height of 90 has no limit and stays.
    widget.SetSize(C2DSize(200, 90));
    EXPECT_EQ(cell.GetSize(), C2DSize(150, 90));
    EXPECT_EQ(widget.GetSize(), C2DSize(150, 90)); // the clamped size is written back
}

TEST(WidgetLayoutCell, WidgetSizeChangesFlowIntoTheLayout)
{
    CFakeWidget first(20, 10);
    CFakeWidget second(20, 10);
    CGroupLayoutCell row(0, 0, 0, 0, 0, CGroupLayoutCell::kRow);
    auto* a = new CWidgetLayoutCell(&first, 0, 0, 0, CGroupLayoutCell::kColumn);
    auto* b = new CWidgetLayoutCell(&second, 0, 0, 0, CGroupLayoutCell::kColumn);
    row.AddChild(a, CLayoutOptions(), 1);
    row.AddChild(b, CLayoutOptions(), 1);
    row.SetLayoutEnabled(true, true);
    EXPECT_EQ(second.GetPosition(), C2DPoint(20, 0));

    first.SetSize(C2DSize(35, 10));
    EXPECT_EQ(a->GetSize(), C2DSize(35, 10));
    EXPECT_EQ(second.GetPosition(), C2DPoint(35, 0));

    // With both explicit dimensions given, the widget's own size is ignored.
    b->SetExplicitSize(C2DSize(25, 10));
    EXPECT_EQ(second.GetSize(), C2DSize(25, 10));
    const int calls = second.setSizeCalls;
    // The one extra call counted below is this one: the cell neither takes the size over nor
    // writes its own back. The row stays at 35 + 25 = 60.
    second.SetSize(C2DSize(60, 60));
    EXPECT_EQ(b->GetSize(), C2DSize(25, 10));
    EXPECT_EQ(second.setSizeCalls, calls + 1);
    EXPECT_EQ(row.GetSize(), C2DSize(60, 10));
}

TEST(WidgetLayoutCell, PositionsRoundHalfAwayFromZero)
{
    CFakeWidget widget(10, 10);
    CWidgetLayoutCell cell(&widget, 0, 0, 0, CGroupLayoutCell::kColumn);
    cell.LayoutAt(C2DDoublePoint(10.5, -0.5));
    EXPECT_EQ(widget.GetPosition(), C2DPoint(11, -1));
    // The offset is added to the unrounded origin: 10.5 + 2 = 12.5 gives 13 and -0.5 + 3 = 2.5
    // gives 3. Adding it to the rounded -1 would give 2.
    cell.SetOffset(C2DPoint(2, 3));
    cell.SetLayoutEnabled(true, true);
    EXPECT_EQ(widget.GetPosition(), C2DPoint(13, 3)); // 2.5 rounds away from zero
}

TEST(WidgetLayoutCell, StopsListeningWhenDisabledOrDestroyed)
{
    CFakeWidget widget(20, 10);
    {
        CWidgetLayoutCell cell(&widget, 0, 0, 0, CGroupLayoutCell::kColumn);
        cell.SetLayoutEnabled(true, true);
        cell.SetLayoutEnabled(false, false);
        widget.SetSize(C2DSize(30, 10));
        EXPECT_EQ(cell.GetSize(), C2DSize(20, 10));
        // Enabled again so that the cell is listening at the moment it is destroyed.
        cell.SetLayoutEnabled(true, true);
    }
    widget.SetSize(C2DSize(40, 10)); // the destroyed cell no longer listens
    EXPECT_EQ(widget.GetSize(), C2DSize(40, 10));
}

} // namespace

} // namespace WidgetLayoutCellTestLocal
