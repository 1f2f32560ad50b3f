/*
 * Exercises the light widget tree without a real window: child order and ownership, host records,
 * invalidation, state, input and drag sources. A CTestInputManager set on the root stands in for
 * the host, and descendants pick it up when they are attached and lose it when they are detached.
 * Input is simulated by calling the mouse and keyboard targets directly. Listeners are locals, so
 * each test that adds one removes it again before the end. The host is declared before the widgets
 * and therefore outlives them.
 */
#include "Velmo/GUI/DragDropSource.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/GUI/Win32Events.h"

#include "LightWidgetTestHelpers.h"

#include <gtest/gtest.h>

#include <memory>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace LightWidgetTestLocal
{

using namespace Velmo;
using namespace Velmo::GUI;
using namespace Velmo::GUI::Testing;
using Core::C2DPoint;
using Core::C2DRectangle;
using Core::C2DSize;

namespace
{
// Turns a rectangle into "x,y,width,height", so a failed comparison prints readable numbers.
std::string Str(const C2DRectangle& r)
{
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
           std::to_string(r.height);
}

// Copies the children in list order, which runs from back to front. The iterator belongs to the
// caller, hence the unique_ptr.
std::vector<ILightWidget*> Children(ILightWidget& widget)
{
    std::vector<ILightWidget*> result;
    std::unique_ptr<Containers::IIterator<ILightWidget>> it(widget.GetChildren());
    for (it->Begin(); !it->IsAtEnd(); it->Next())
        result.push_back(it->Get());
    return result;
}

} // namespace

TEST(LightWidget, AddChildPlacesByInsertAfterAndKeepsThePlaceOfAPresentChild)
{
    CTestWidget root;
    CTestWidget a, b, c, d, stranger;
    root.AddChild(&a, 0, nullptr);
    root.AddChild(&b, 0, nullptr);
    // Inserting after a turns a, b into a, c, b. An unknown reference widget is no error; the new
    // child then goes to the end.
    root.AddChild(&c, 0, &a);         // just after a
    root.AddChild(&d, 0, &stranger);  // not a child: appended
    EXPECT_EQ(Children(root), (std::vector<ILightWidget*>{&a, &c, &b, &d}));
    // The position argument is ignored for a child that is already there. Ownership becomes 1
    // although a is a local, so a has to be removed before the root is destroyed.
    root.AddChild(&a, 1, &d);  // present: only the ownership changes
    EXPECT_EQ(Children(root), (std::vector<ILightWidget*>{&a, &c, &b, &d}));
    // Removal hands the widget back alive even when it was owned, so a can be added again.
    EXPECT_EQ(root.RemoveChild(&a), 1);
    root.AddChild(&a, 0, &a);  // after itself: appended
    EXPECT_EQ(Children(root), (std::vector<ILightWidget*>{&c, &b, &d, &a}));
    EXPECT_EQ(a.GetParent(), &root);
    root.RemoveAllChildren();
}

// The test widgets count their destruction in deaths. The inner scope destroys the root while it
// still holds one owned and one borrowed child, which shows that the root deletes the first and
// only detaches the second.
TEST(LightWidget, OwnershipDecidesWhoDeletesAndRemovedChildrenForgetTheirParent)
{
    int deaths = 0;
    auto* owned = new CTestWidget(C2DSize(5, 5), &deaths);
    auto* handedBack = new CTestWidget(C2DSize(5, 5), &deaths);
    CTestWidget borrowed;
    {
        CTestWidget root;
        root.AddChild(owned, 1, nullptr);
        root.AddChild(handedBack, 1, nullptr);
        root.AddChild(&borrowed, 0, nullptr);
        EXPECT_EQ(root.RemoveChild(handedBack), 1);
        EXPECT_EQ(handedBack->GetParent(), nullptr);
        // A second removal finds nothing and returns 0.
        EXPECT_EQ(root.RemoveChild(handedBack), 0);
    }
    EXPECT_EQ(deaths, 1);  // the owned child only
    EXPECT_EQ(borrowed.GetParent(), nullptr);
    // After removal the caller is responsible for the widget, so this delete is the second death.
    delete handedBack;
    EXPECT_EQ(deaths, 2);
}

TEST(LightWidget, RemovingChildrenClearsTheHostRecordsOfTheirWholeSubtree)
{
    CTestInputManager host;
    CTestWidget root, child, grandChild, other;
    root.SetHost(nullptr, &host);
    root.AddChild(&child, 0, nullptr);
    root.AddChild(&other, 0, nullptr);
    child.AddChild(&grandChild, 0, nullptr);
    // The host reaches a grandchild added under a child that is already attached.
    EXPECT_EQ(grandChild.GetHost(), &host);

    // The records are written directly, so the test depends only on the clearing. They name both
    // the removed child and its grandchild, because a check of the child alone would leave
    // pointers into a detached subtree.
    host.focused = &grandChild;
    host.capture = &child;
    host.hovered = &grandChild;
    root.RemoveChild(&child);
    EXPECT_EQ(host.focused, nullptr);
    EXPECT_EQ(host.capture, nullptr);
    EXPECT_EQ(host.hovered, nullptr);
    EXPECT_EQ(grandChild.GetHost(), nullptr);

    // The child kept its own grandchild while detached, so adding it back restores the whole
    // branch.
    root.AddChild(&child, 0, nullptr);
    host.focused = &grandChild;
    // Focus and capture now lie in different branches, so RemoveAllChildren has to clear the
    // records for each child's subtree.
    host.capture = &other;
    root.RemoveAllChildren();
    EXPECT_EQ(host.focused, nullptr);
    EXPECT_EQ(host.capture, nullptr);
    EXPECT_EQ(child.GetParent(), nullptr);
    EXPECT_EQ(other.GetParent(), nullptr);
    EXPECT_TRUE(Children(root).empty());
}

TEST(LightWidget, BringToFrontMovesOnTopAndTheHostForgetsTheWidget)
{
    CTestInputManager host;
    CTestWidget root, a, b;
    root.SetHost(nullptr, &host);
    root.AddChild(&a, 0, nullptr);
    root.AddChild(&b, 0, nullptr);
    // The last child is drawn on top, so moving to the front means moving to the end of the list.
    a.BringToFront();
    EXPECT_EQ(Children(root), (std::vector<ILightWidget*>{&b, &a}));
    a.SetFocus(true);
    EXPECT_TRUE(a.HasFocus());
    // The host records are cleared even when the order stays the same, so a caller that needs the
    // focus must set it again afterwards.
    a.BringToFront();  // already last: same order, focus lost
    EXPECT_EQ(Children(root), (std::vector<ILightWidget*>{&b, &a}));
    EXPECT_FALSE(a.HasFocus());
    root.RemoveAllChildren();
}

// Opacity is clamped to the range 0 to 1, and the event follows the stored value: -0.5 gives 0,
// 2.0 gives 1, then 0.25. The repeated 0.25 changes nothing, which leaves three events.
TEST(LightWidget, SettersClampAndNotifyOnlyOnChange)
{
    CTestWidget widget;
    CCounter opacityEvents;
    widget.GetOpacityChangedEvent().AddListener(opacityEvents);
    widget.SetOpacity(-0.5f);
    EXPECT_EQ(widget.GetOpacity(), 0.0f);
    widget.SetOpacity(2.0f);
    EXPECT_EQ(widget.GetOpacity(), 1.0f);
    widget.SetOpacity(0.25f);
    widget.SetOpacity(0.25f);
    EXPECT_EQ(opacityEvents.count, 3);
    widget.GetOpacityChangedEvent().RemoveListener(opacityEvents);

    EXPECT_TRUE(widget.IsTransparent());
    widget.SetOpacity(1.0f);
    EXPECT_FALSE(widget.IsTransparent());
    // Blend mode 5 makes the widget transparent even at full opacity, so transparency depends on
    // both settings.
    widget.SetBlendMode(5);
    EXPECT_TRUE(widget.IsTransparent());
}

TEST(LightWidget, ShowInvalidatesOnceAndRecursesVisibility)
{
    CTestWidget parent(C2DSize(50, 50)), child(C2DSize(10, 10)), grandChild(C2DSize(4, 4));
    parent.AddChild(&child, 0, nullptr);
    child.AddChild(&grandChild, 0, nullptr);
    child.SetPosition(C2DPoint(5, 6));
    CAreaRecorder parentAreas;
    CCounter shownEvents, visibility;
    parent.GetInvalidatedAreaEvent().AddListener(parentAreas);
    child.GetShownEvent().AddListener(shownEvents);
    // The listener sits on the grandchild, whose own shown flag never changes; it hears of the
    // change only because Show passes it down.
    grandChild.GetVisibilityChangedEvent().AddListener(visibility);

    child.Show(false);
    // The repeated call must be silent: one area so far, given in the parent's coordinates as the
    // child's position and size.
    child.Show(false);
    ASSERT_EQ(parentAreas.areas.size(), 1u);
    EXPECT_EQ(Str(parentAreas.areas[0]), "5,6,10,10");
    child.Show(true);
    EXPECT_EQ(parentAreas.areas.size(), 2u);
    EXPECT_EQ(shownEvents.count, 2);
    // One notification for hiding and one for showing; the repeated Show(false) adds none.
    EXPECT_EQ(visibility.count, 2);

    // Root without hosting widget: never visible; hidden ancestor hides the child.
    EXPECT_FALSE(grandChild.IsVisible());
    EXPECT_FALSE(parent.IsVisible());
    parent.GetInvalidatedAreaEvent().RemoveListener(parentAreas);
    child.GetShownEvent().RemoveListener(shownEvents);
    grandChild.GetVisibilityChangedEvent().RemoveListener(visibility);
    parent.RemoveAllChildren();
}

TEST(LightWidget, InvalidationIsClippedAtEachParentAndHiddenWidgetsOnlyMarkTheirContent)
{
    CTestWidget root(C2DSize(100, 100)), parent(C2DSize(25, 25)), child(C2DSize(20, 20));
    root.AddChild(&parent, 0, nullptr);
    parent.AddChild(&child, 0, nullptr);
    parent.SetPosition(C2DPoint(30, 40));
    child.SetPosition(C2DPoint(10, 10));
    CAreaRecorder rootAreas, parentAreas, childAreas;
    root.GetInvalidatedAreaEvent().AddListener(rootAreas);
    parent.GetInvalidatedAreaEvent().AddListener(parentAreas);
    child.GetInvalidatedAreaEvent().AddListener(childAreas);

    // The child spans 10 to 30 in a parent of 25, so 15 by 15 remains. Adding the parent's
    // position of (30, 40) gives (40, 50) in the root.
    child.InvalidateAll();
    ASSERT_EQ(parentAreas.areas.size(), 1u);
    EXPECT_EQ(Str(parentAreas.areas[0]), "10,10,15,15");
    ASSERT_EQ(rootAreas.areas.size(), 1u);
    EXPECT_EQ(Str(rootAreas.areas[0]), "40,50,15,15");

    child.graphics.Invalidate();  // the drawing's own redraw reaches the tree too
    EXPECT_EQ(rootAreas.areas.size(), 2u);

    child.Invalidate(C2DRectangle(0, 0, 0, 5));  // empty: nothing
    // Still two, from InvalidateAll and from the drawing's own redraw; the empty rectangle raised
    // no event.
    EXPECT_EQ(childAreas.areas.size(), 2u);

    child.Show(false);
    // Hiding may itself have reported an area to the root, so the record is emptied first to
    // isolate the next call.
    rootAreas.areas.clear();
    // A hidden widget still raises its own event, so its content counts as changed, but nothing
    // goes up to the parents.
    child.InvalidateAll();
    EXPECT_EQ(childAreas.areas.size(), 3u);
    EXPECT_TRUE(rootAreas.areas.empty());

    root.GetInvalidatedAreaEvent().RemoveListener(rootAreas);
    parent.GetInvalidatedAreaEvent().RemoveListener(parentAreas);
    child.GetInvalidatedAreaEvent().RemoveListener(childAreas);
    root.RemoveAllChildren();
    parent.RemoveAllChildren();
}

TEST(LightWidget, SizeChangeInvalidatesOldAndNewAreaAndRaisesTheSizeEvent)
{
    CTestWidget root(C2DSize(100, 100)), child(C2DSize(10, 10));
    root.AddChild(&child, 0, nullptr);
    CAreaRecorder rootAreas;
    CCounter sizeEvents;
    root.GetInvalidatedAreaEvent().AddListener(rootAreas);
    child.GetSizeChangedEvent().AddListener(sizeEvents);
    // The child sits at (0, 0), so its areas read the same in the root's coordinates.
    child.SetSize(C2DSize(20, 5));
    EXPECT_EQ(child.GetSize(), C2DSize(20, 5));
    EXPECT_EQ(sizeEvents.count, 1);
    ASSERT_FALSE(rootAreas.areas.empty());
    EXPECT_EQ(Str(rootAreas.areas.back()), "0,0,20,5");
    child.SetSize(C2DSize(8, 8));
    // The old area is reported before the new one. Without it, the strip from 8 to 20 that the
    // child no longer covers would not be repainted.
    EXPECT_EQ(Str(rootAreas.areas[rootAreas.areas.size() - 2]), "0,0,20,5");  // the old area
    root.GetInvalidatedAreaEvent().RemoveListener(rootAreas);
    child.GetSizeChangedEvent().RemoveListener(sizeEvents);
    root.RemoveAllChildren();
}

TEST(LightWidget, HitTestNeedsTheRectangleAndTheDrawer)
{
    CTestWidget widget(C2DSize(10, 5));
    struct Case
    {
        C2DPoint point;
        bool drawerHit;
        bool expected;
    };
    // Both the rectangle and the drawer must agree. For a 10 by 5 widget the last point inside is
    // (9, 4); x 10 and y 5 are already outside, as are negative values. The outside points use a
    // willing drawer, so only the rectangle can reject them.
    const Case cases[] = {
        {{0, 0}, true, true}, {{0, 0}, false, false}, {{9, 4}, true, true},  {{10, 2}, true, false},
        {{3, -1}, true, false}, {{-1, 3}, true, false}, {{3, 5}, true, false},
    };
    for (const Case& c : cases)
    {
        widget.graphics.hit = c.drawerHit;
        EXPECT_EQ(widget.HitTest(c.point), c.expected) << c.point.x << "," << c.point.y;
    }
}

// Several conditions can hold at once and the state shows the strongest: disabled, then mouse
// inside, then focused, then normal. Each condition is remembered while a stronger one hides it.
TEST(LightWidget, StateFollowsEnableMouseAndFocus)
{
    CTestInputManager host;
    CTestWidget root, widget;
    root.SetHost(nullptr, &host);
    root.AddChild(&widget, 0, nullptr);
    CWin32NativeEvent native(nullptr, Win32::WM_MOUSEMOVE, 0, 0);
    CWin32MouseEvent mouse(native);
    CCounter stateEvents;
    widget.GetState().GetValueChangedEvent().AddListener(stateEvents);

    EXPECT_EQ(widget.GetState().GetValue(), IWidgetBase::kNormal);
    widget.GetMouseTarget()->OnMouseEnter(mouse);
    EXPECT_EQ(widget.GetState().GetValue(), IWidgetBase::kMouseInside);
    widget.SetFocus(true);
    // The focus notification is delivered by hand. The mouse is still inside, so the state does
    // not change and no event is raised.
    widget.GetKeyboardTarget()->OnSetFocus(native);
    EXPECT_EQ(widget.GetState().GetValue(), IWidgetBase::kMouseInside);
    widget.GetMouseTarget()->OnMouseLeave(native);
    EXPECT_EQ(widget.GetState().GetValue(), IWidgetBase::kFocused);
    widget.Enable(false);
    EXPECT_EQ(widget.GetState().GetValue(), IWidgetBase::kDisabled);
    // Entering while disabled leaves the state alone but is remembered, which is why enabling
    // leads to kMouseInside and not to kFocused.
    widget.GetMouseTarget()->OnMouseEnter(mouse);
    EXPECT_EQ(widget.GetState().GetValue(), IWidgetBase::kDisabled);
    widget.Enable(true);
    EXPECT_EQ(widget.GetState().GetValue(), IWidgetBase::kMouseInside);
    // The four changes are to mouse inside, focused, disabled and mouse inside again; the calls
    // that left the state alone raised nothing.
    EXPECT_EQ(stateEvents.count, 4);

    // Focus needs a host and acceptance.
    widget.SetFocus(false);
    EXPECT_EQ(host.focused, nullptr);
    // A widget that does not accept focus must not reach the host's record at all.
    widget.SetAcceptFocus(false);
    widget.SetFocus(true);
    EXPECT_EQ(host.focused, nullptr);
    // Without a host the request has no effect, and the queries answer false instead of failing.
    CTestWidget lonely;
    lonely.SetFocus(true);
    EXPECT_FALSE(lonely.HasFocus());
    EXPECT_FALSE(lonely.HasMouseCapture());
    widget.GetState().GetValueChangedEvent().RemoveListener(stateEvents);
    root.RemoveAllChildren();
}

TEST(LightWidget, MouseNotificationsReachTheControllerThenTheEvents)
{
    CTestInputManager host;
    CTestWidget root, widget;
    root.SetHost(nullptr, &host);
    root.AddChild(&widget, 0, nullptr);
    std::vector<std::string> log;
    CRecordingMouseTarget controller(log, "ctl");
    widget.mouseController = &controller;
    CWin32NativeEvent native(nullptr, Win32::WM_LBUTTONDOWN, 0, 0);
    CWin32MouseEvent mouse(native);
    CWin32MouseWheelEvent wheel(native);

    // Writes to the same log as the controller, so the log shows which of the two was called
    // first.
    class CButtons : public Core::TIArgCommand<const IMouseEvent&>
    {
    public:
        explicit CButtons(std::vector<std::string>& log) : log(log) {}
        void Execute(const IMouseEvent&) override { log.push_back("button-event"); }
        std::vector<std::string>& log;
    } buttons(log);
    widget.GetMouseButtonEvent().AddListener(buttons);

    IMouseTarget& target = *widget.GetMouseTarget();
    target.OnLButtonDown(mouse);
    EXPECT_EQ(host.focused, &widget);  // a press takes the focus
    target.OnLButtonUp(mouse);
    target.OnRButtonClick(mouse);
    target.OnMouseWheel(wheel);
    // The controller is asked on each drag and its answer is passed back unchanged, first false
    // and then true.
    EXPECT_FALSE(target.OnMouseDrag(mouse));
    controller.dragAnswer = true;
    EXPECT_TRUE(target.OnMouseDrag(mouse));
    // Presses and releases are followed by the button event, while click, wheel and drag reach the
    // controller only.
    EXPECT_EQ(log, (std::vector<std::string>{"ctl:LDown", "button-event", "ctl:LUp", "button-event", "ctl:RClick",
                                             "ctl:Wheel", "ctl:Drag", "ctl:Drag"}));
    widget.GetMouseButtonEvent().RemoveListener(buttons);
    root.RemoveAllChildren();
}

TEST(LightWidget, KeyEventsAreAcceptedByTheControllerOrAKeyListener)
{
    CTestWidget widget;
    CWin32NativeEvent native(nullptr, Win32::WM_KEYDOWN, 'A', 0);
    CWin32KeyEvent key(native);
    std::vector<std::string> log;
    CRecordingKeyboardTarget controller(log, "ctl");
    widget.keyboardController = &controller;
    // The controller is attached but does not accept the key, and there is no listener yet, so the
    // key is refused.
    EXPECT_FALSE(widget.GetKeyboardTarget()->AcceptsKeyEvent(key));
    class CKeys : public Core::TIArgCommand<const IKeyEvent&>
    {
    public:
        void Execute(const IKeyEvent&) override { ++count; }
        int count = 0;
    } keys;
    widget.GetKeyDownEvent(nullptr).AddListener(keys);
    // A key-down listener alone is enough for acceptance, even though the controller's answer was
    // not changed.
    EXPECT_TRUE(widget.GetKeyboardTarget()->AcceptsKeyEvent(key));
    // Delivery reaches both sides: the listener counts one event and the controller logs it.
    widget.GetKeyboardTarget()->OnKeyDown(key);
    EXPECT_EQ(keys.count, 1);
    EXPECT_EQ(log.back(), "ctl:KeyDown");
    widget.GetKeyDownEvent(nullptr).RemoveListener(keys);
}

TEST(LightWidget, DragSourcesAreCountedWithTheHostOnAttachAndDetach)
{
    class CSource : public IDragDropSource
    {
    public:
        Containers::IConstValueIterator<const char*>* BuildSupportedTypesIterator() const override { return nullptr; }
        bool SaveDataForType(System::IClipboard&, const char*) const override { return false; }
        // Active only left of x 5, so (2, 2) finds a source and (7, 2) does not.
        bool IsActiveAt(const C2DPoint& point) override { return point.x < 5; }
        Graphics::I2DGraphics* GetDragImage() override { return nullptr; }
        C2DPoint GetDragImagePosition() override { return {}; }
        bool IsTypeSupported(const char*) override { return false; }
        int BeginDrag(const C2DPoint&, const IMouseEvent&) override { return 0; }
        bool GiveFeedback(int) override { return false; }
        void EndDrag(int) override {}
    };
    CTestInputManager host;
    CTestWidget root, widget;
    root.SetHost(nullptr, &host);
    CSource a, b;
    // The widget has no host yet, so the source is only stored. Adding the same source twice is
    // refused.
    EXPECT_TRUE(widget.AddDragDropSource(&a));
    EXPECT_FALSE(widget.AddDragDropSource(&a));
    // Attaching reports the stored source to the host. The host counts widgets that have sources,
    // not the sources themselves, so adding b leaves the count at 1.
    root.AddChild(&widget, 0, nullptr);
    EXPECT_EQ(host.dragSources, 1);
    widget.AddDragDropSource(&b);
    EXPECT_EQ(host.dragSources, 1);
    // Both sources are active at this point; the one added first wins.
    EXPECT_EQ(widget.FindDragDropSource(C2DPoint(2, 2)), &a);
    EXPECT_EQ(widget.FindDragDropSource(C2DPoint(7, 2)), nullptr);
    // Detaching takes the widget out of the host's count although it keeps both sources.
    root.RemoveChild(&widget);
    EXPECT_EQ(host.dragSources, 0);
}

} // namespace LightWidgetTestLocal
