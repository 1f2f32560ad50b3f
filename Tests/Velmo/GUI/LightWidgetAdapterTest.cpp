// The light-widget adapter driven through injected input: hit testing, hover,
// capture and click sequences, focus and the wheel, and the records it keeps
// when widgets leave the tree.
#include "Velmo/GUI/LightWidgetAdapter.h"

#include "Platform/Win32/Win32Testing.h"

#include "LightWidgetTestHelpers.h"
#include "Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace LightWidgetAdapterTestLocal
{

using namespace Velmo;
using namespace Velmo::GUI;
using namespace Velmo::GUI::Testing;
using namespace Velmo::Win32;
using Core::C2DPoint;
using Core::C2DSize;

namespace
{
class CTestAdapter : public CLightWidgetAdapter
{
public:
    using CLightWidgetAdapter::CLightWidgetAdapter;
    bool CreateIn(HWND parent) { return CreateChildWindow(parent, true, true, 0); }
};

// A root of 120 by 60 with three children in the rows 10 to 29: a spans x 10 to 29, b 25 to 44 and
// far 70 to 89. The columns 25 to 29 belong to both a and b, which the overlap tests rely on.
class LightWidgetAdapter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        a.SetPosition(C2DPoint(10, 10));
        b.SetPosition(C2DPoint(25, 10));  // overlaps a, on top of it
        far.SetPosition(C2DPoint(70, 10));
        // The 0 leaves the children with the fixture. They are members, so a tree that owned and
        // deleted them would break the fixture's own destruction.
        root.AddChild(&a, 0, nullptr);
        root.AddChild(&b, 0, nullptr);
        root.AddChild(&far, 0, nullptr);
        a.mouseController = &aMouse;
        b.mouseController = &bMouse;
        far.mouseController = &farMouse;
        top = Tests::CreateRecordingWindow(&recorder, nullptr, WS_VISIBLE, RECT{0, 0, 160, 100});
        ASSERT_TRUE(adapter.CreateIn(top));
        adapter.Show(true);
        Tests::PumpMessages();
        // Injected mouse moves take screen coordinates, so the window's client origin is kept to
        // translate the tests' root coordinates.
        POINT origin{0, 0};
        ClientToScreen(adapter.GetNativeHandle(), &origin);
        originX = origin.x;
        originY = origin.y;
    }
    void TearDown() override
    {
        // The adapter's window goes before its parent, which would otherwise take it down. Held
        // buttons are then reset for the next test. The children leave the root last of all,
        // because they are destroyed before it and it must not keep pointers to them.
        adapter.Destroy();
        DestroyWindow(top);
        Tests::PumpMessages();
        Win32::Testing::ResetInput();
        root.RemoveAllChildren();
    }

    // Takes root coordinates and returns once the messages caused by the move have been handled,
    // so the log can be checked straight away.
    void MoveTo(int x, int y)
    {
        Win32::Testing::MoveMouse(originX + x, originY + y);
        Tests::PumpMessages();
    }
    void Button(int button, bool down)
    {
        Win32::Testing::PressMouseButton(button, down);
        Tests::PumpMessages();
    }

    // One log serves all three targets, so the order of calls across widgets can be checked. It is
    // declared first because the targets are built on it.
    std::vector<std::string> log;
    CRecordingMouseTarget aMouse{log, "A"}, bMouse{log, "B"}, farMouse{log, "F"};
    CTestWidget root{C2DSize(120, 60)};
    CTestWidget a{C2DSize(20, 20)}, b{C2DSize(20, 20)}, far{C2DSize(20, 20)};
    CTestAdapter adapter{&root, 0};
    Tests::Recorder recorder;
    HWND top = nullptr;
    int originX = 0, originY = 0;
};

// Removes every entry equal to the given one, for calls whose number is not fixed, such as drags.
std::vector<std::string> Without(std::vector<std::string> calls, const std::string& what)
{
    calls.erase(std::remove(calls.begin(), calls.end(), what), calls.end());
    return calls;
}
} // namespace

TEST_F(LightWidgetAdapter, HitTestingTakesTheTopMostChildAndLeavesEdgeLinesToTheParent)
{
    struct Case
    {
        C2DPoint point;
        ILightWidget* expected;
    };
    // (27, 15) lies in both a and b and goes to b, the later child. The first row and column of a
    // child go to the parent: (10, 15) and (15, 10) hit the root, while (11, 11) is already a.
    const Case cases[] = {
        {{5, 5}, &root}, {{15, 15}, &a}, {{27, 15}, &b}, {{10, 15}, &root}, {{15, 10}, &root}, {{11, 11}, &a},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CLightWidgetAdapter::FindMouseWidget(&root, c.point), c.expected) << c.point.x << "," << c.point.y;

    // A hidden widget is skipped, so the same point now falls through to a; an insensitive one
    // likewise passes the mouse on to its parent.
    b.Show(false);
    EXPECT_EQ(CLightWidgetAdapter::FindMouseWidget(&root, C2DPoint(27, 15)), &a);
    a.SetMouseSensitive(false);
    EXPECT_EQ(CLightWidgetAdapter::FindMouseWidget(&root, C2DPoint(15, 15)), &root);

    // Nothing takes the mouse on the root's edge line of its only child when the root is insensitive.
    root.RemoveChild(&b);
    // With a as the only child left, the adapter's answers below depend on just the root and a.
    root.RemoveChild(&far);
    a.SetMouseSensitive(true);
    adapter.SetMouseSensitive(false);  // the root's flag and the window's own
    EXPECT_FALSE(root.IsMouseSensitive());
    EXPECT_FALSE(adapter.AcceptsMouseAt(C2DPoint(10, 15)));
    EXPECT_TRUE(adapter.AcceptsMouseAt(C2DPoint(15, 15)));
    // The adapter counts as sensitive while a visible child takes the mouse, even though the root
    // does not. Hiding a removes the last taker.
    EXPECT_TRUE(adapter.IsMouseSensitive());
    a.Show(false);
    EXPECT_FALSE(adapter.IsMouseSensitive());
}

TEST_F(LightWidgetAdapter, PressInsideReleaseOutsideLeavesThenClicksAndDropsTheCapture)
{
    MoveTo(15, 15);
    EXPECT_EQ(log.front(), "A:Enter");
    log.clear();
    // A press gives the widget both the capture and the focus.
    Button(0, true);
    EXPECT_EQ(adapter.GetInputManager().GetMouseCapture(), &a);
    EXPECT_TRUE(a.HasFocus());
    // The capture keeps the moves coming to A after its Leave, although the pointer is over the
    // root.
    MoveTo(90, 50);  // out of A, over the root
    MoveTo(95, 50);
    Button(0, false);
    EXPECT_NE(std::find(log.begin(), log.end(), "A:Drag"), log.end());
    const std::vector<std::string> calls = Without(log, "A:Drag");
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[0], "A:LDown");
    EXPECT_EQ(calls[1], "A:Leave");
    EXPECT_EQ(calls[2], "A:Move");
    // Counted from the end, because the number of moves between the Leave and the release is not
    // fixed.
    EXPECT_EQ(calls[calls.size() - 2], "A:LUp");
    // The release counts as a click although it happened outside the widget.
    EXPECT_EQ(calls.back(), "A:LClick");
    for (const std::string& call : calls)
        EXPECT_EQ(call.substr(0, 2), "A:") << call;
    EXPECT_EQ(adapter.GetInputManager().GetMouseCapture(), nullptr);
}

TEST_F(LightWidgetAdapter, MovingOntoAnOverlappingSiblingLeavesBeforeEntering)
{
    MoveTo(15, 15);
    // A second move inside a gets its Enter out of the way, so the log below starts with the
    // crossing itself.
    MoveTo(17, 15);
    log.clear();
    MoveTo(27, 15);
    EXPECT_EQ(log, (std::vector<std::string>{"A:Leave", "B:Enter"}));
    EXPECT_EQ(adapter.GetHovered(), &b);
    // The crossing gave B just an Enter; its first Move takes another mouse move.
    MoveTo(28, 15);
    EXPECT_EQ(log.back(), "B:Move");
}

TEST_F(LightWidgetAdapter, RightPressOnAnotherWidgetTakesTheCaptureOfTheLeftRelease)
{
    MoveTo(15, 15);
    Button(0, true);
    MoveTo(75, 15);
    // The second press hands the capture from a to far while the left button is still down.
    Button(1, true);
    EXPECT_EQ(adapter.GetInputManager().GetMouseCapture(), &far);
    log.clear();
    // The left release follows the capture, so far gets the up and the click for a press that
    // began on a.
    Button(0, false);
    EXPECT_EQ(Without(Without(log, "F:Drag"), "F:Move"), (std::vector<std::string>{"F:LUp", "F:LClick"}));
    // The right button is still held, so the capture outlives the left release and ends with the
    // last button.
    EXPECT_EQ(adapter.GetInputManager().GetMouseCapture(), &far);
    log.clear();
    Button(1, false);
    EXPECT_EQ(log, (std::vector<std::string>{"F:RUp", "F:RClick"}));
    EXPECT_EQ(adapter.GetInputManager().GetMouseCapture(), nullptr);
}

TEST_F(LightWidgetAdapter, TheWheelGoesToTheFocusedWidgetOnly)
{
    // Neither this turn nor the one with the pointer over a arrives: hovering does not direct the
    // wheel, focus does.
    Win32::Testing::TurnMouseWheel(120);
    Tests::PumpMessages();
    MoveTo(15, 15);
    Win32::Testing::TurnMouseWheel(120);
    Tests::PumpMessages();
    EXPECT_TRUE(std::find(log.begin(), log.end(), "A:Wheel") == log.end());  // nothing focused yet

    Button(0, true);
    Button(0, false);
    // The pointer rests on far while a keeps the focus from the click, so the two candidates
    // differ.
    MoveTo(75, 15);
    log.clear();
    Win32::Testing::TurnMouseWheel(120);
    Tests::PumpMessages();
    EXPECT_EQ(log, (std::vector<std::string>{"A:Wheel"}));
}

TEST_F(LightWidgetAdapter, WidgetsLeavingTheTreeLeaveNoFocusCaptureOrHoverBehind)
{
    MoveTo(15, 15);
    Button(0, true);
    IInputManager& manager = adapter.GetInputManager();
    ASSERT_EQ(manager.GetFocus(), &a);
    ASSERT_EQ(manager.GetMouseCapture(), &a);
    ASSERT_EQ(adapter.GetHovered(), &a);
    // Removal while the button is held must clear all three records, or the next input would go to
    // a widget outside the tree.
    root.RemoveChild(&a);
    EXPECT_EQ(manager.GetFocus(), nullptr);
    EXPECT_EQ(manager.GetMouseCapture(), nullptr);
    EXPECT_EQ(adapter.GetHovered(), nullptr);
    EXPECT_EQ(a.GetState().GetValue(), IWidgetBase::kMouseInside);  // still thinks the mouse is in: no leave was due
    // The late release finds no capture, so a gets no up call.
    Button(0, false);
    EXPECT_TRUE(std::find(log.begin(), log.end(), "A:LUp") == log.end());

    // Resetting the tree drops the capture as well.
    MoveTo(75, 15);
    Button(0, true);
    ASSERT_EQ(manager.GetMouseCapture(), &far);
    adapter.ResetTree();
    EXPECT_EQ(manager.GetMouseCapture(), nullptr);
    EXPECT_EQ(manager.GetFocus(), nullptr);
    EXPECT_EQ(adapter.GetHovered(), nullptr);
    // The reset detaches far without deleting it, since the tree does not own it.
    EXPECT_EQ(far.GetParent(), nullptr);
    Button(0, false);
}

TEST_F(LightWidgetAdapter, SizeAndEnabledStateFollowTheRoot)
{
    // Changes are made on the root alone, and the adapter must follow at once, without messages
    // being pumped.
    root.SetSize(C2DSize(80, 40));
    EXPECT_EQ(adapter.GetSize(), C2DSize(80, 40));
    root.Enable(false);
    EXPECT_FALSE(adapter.IsEnabled());
    root.Enable(true);
    EXPECT_TRUE(adapter.IsEnabled());
}

TEST_F(LightWidgetAdapter, DoubleClicksGoUnderTheMouseOrRightOnesToTheCapture)
{
    // Packs client coordinates as mouse messages do, y in the high word: (15, 15) becomes
    // 0x000F000F. It suits small coordinates that are not negative.
    auto at = [](int x, int y) { return static_cast<LPARAM>((y << 16) | x); };
    CWin32NativeEvent overA(adapter.GetNativeHandle(), WM_LBUTTONDBLCLK, 0, at(15, 15));
    CWin32MouseEvent leftOnA(overA);
    // The target is called directly, so the result does not depend on click timing. With no
    // capture set, the widget under the point gets the call.
    adapter.GetMouseTarget().OnLButtonDoubleClick(leftOnA);
    EXPECT_EQ(log, (std::vector<std::string>{"A:LDouble"}));

    log.clear();
    adapter.GetInputManager().SetMouseCapture(&far);
    // The point is over a but far holds the capture, and the right double click goes to far.
    CWin32NativeEvent rightOverA(adapter.GetNativeHandle(), WM_RBUTTONDBLCLK, 0, at(15, 15));
    CWin32MouseEvent rightOnA(rightOverA);
    adapter.GetMouseTarget().OnRButtonDoubleClick(rightOnA);
    EXPECT_EQ(log, (std::vector<std::string>{"F:RDouble"}));
    // The capture was set by hand, so no button release will drop it.
    adapter.GetInputManager().SetMouseCapture(nullptr);
}

TEST_F(LightWidgetAdapter, KeysReachTheFocusedWidgetAndLosingTheFocusDropsCapture)
{
    std::vector<std::string> keys;
    CRecordingKeyboardTarget aKeys(keys, "A");
    aKeys.accepts = true;
    a.keyboardController = &aKeys;
    MoveTo(15, 15);
    // The button stays down so that there is a capture to lose along with the focus.
    Button(0, true);
    ASSERT_EQ(adapter.GetInputManager().GetFocus(), &a);
    Win32::Testing::PressKey('K', true);
    Win32::Testing::PressKey('K', false);
    Tests::PumpMessages();
    EXPECT_NE(std::find(keys.begin(), keys.end(), "A:KeyDown"), keys.end());
    EXPECT_NE(std::find(keys.begin(), keys.end(), "A:KeyUp"), keys.end());

    // The window loses the keyboard focus: the light focus and capture go too.
    keys.clear();
    // Moves the keyboard focus to the parent window; the adapter passes the loss on to the focused
    // light widget as KillFocus.
    SetFocus(top);
    Tests::PumpMessages();
    EXPECT_EQ(adapter.GetInputManager().GetFocus(), nullptr);
    EXPECT_EQ(adapter.GetInputManager().GetMouseCapture(), nullptr);
    EXPECT_NE(std::find(keys.begin(), keys.end(), "A:KillFocus"), keys.end());
    Button(0, false);
    // aKeys ends with this test while a lives on in the fixture, so the pointer must not stay
    // behind for TearDown.
    a.keyboardController = nullptr;
}

TEST_F(LightWidgetAdapter, OwnedWidgetsDeletedByAResetLeaveNothingBehind)
{
    int deaths = 0;
    auto* owned = new CTestWidget(C2DSize(10, 10), &deaths);
    auto* inner = new CTestWidget(C2DSize(4, 4), &deaths);
    // The 1 makes the parent own the child, so deleting owned deletes inner too and deaths reaches
    // 2.
    owned->AddChild(inner, 1, nullptr);
    owned->SetPosition(C2DPoint(50, 40));
    root.AddChild(owned, 1, nullptr);
    // This is (2, 2) inside owned, past the edge line of inner, so the press captures the nested
    // widget.
    MoveTo(52, 42);
    Button(0, true);
    ASSERT_EQ(adapter.GetInputManager().GetMouseCapture(), inner);
    adapter.ResetTree();
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(adapter.GetInputManager().GetFocus(), nullptr);
    EXPECT_EQ(adapter.GetInputManager().GetMouseCapture(), nullptr);
    EXPECT_EQ(adapter.GetHovered(), nullptr);
    MoveTo(53, 43);  // must not reach the deleted widgets
    Button(0, false);
}

TEST_F(LightWidgetAdapter, TheWindowPaintsTheTreeAndRepaintsWhatATreeWidgetInvalidates)
{
    a.graphics.colour = Core::CColor(0, 0, 255);
    a.InvalidateAll();
    Tests::PumpMessages();
    POINT origin{0, 0};
    // Pixels are read from the parent window, so the adapter's origin is needed in the parent's
    // coordinates.
    MapWindowPoints(adapter.GetNativeHandle(), top, &origin, 1);
    int width = 0;
    auto at = [&](int x, int y) {
        const std::vector<uint32_t> pixels = Win32::Testing::ReadWindowPixels(top, &width);
        // Pixels are stored row by row, width to a row, and the reading above fills in width
        // first. The mask drops the top byte and leaves the colour as 0xRRGGBB.
        return pixels.at(static_cast<size_t>((origin.y + y) * width + origin.x + x)) & 0xFFFFFFu;
    };
    EXPECT_EQ(at(5, 5), 0xFF0000u);
    EXPECT_EQ(at(15, 15), 0x0000FFu);
    a.graphics.colour = Core::CColor(0, 255, 0);
    // Setting the colour alone repaints nothing; the graphics object has to ask, and the request
    // must reach the window through the tree.
    a.graphics.Invalidate();
    Tests::PumpMessages();
    EXPECT_EQ(at(15, 15), 0x00FF00u);
    EXPECT_EQ(at(27, 15), 0xFF0000u);  // b, drawn on top of a, is red
}

// The adapter's window is buffered: a paint redraws what was invalidated into the back
// buffer and leaves the rest of it as it was, also when the window repaints from it later.
TEST_F(LightWidgetAdapter, APartialInvalidateRedrawsOnlyItsAreaOfTheBackBuffer)
{
    Tests::PumpMessages();
    POINT origin{0, 0};
    MapWindowPoints(adapter.GetNativeHandle(), top, &origin, 1);
    auto at = [&](int x, int y) {
        int width = 0;
        const std::vector<uint32_t> pixels = Win32::Testing::ReadWindowPixels(top, &width);
        return pixels.at(static_cast<size_t>((origin.y + y) * width + origin.x + x)) & 0xFFFFFFu;
    };
    ASSERT_EQ(at(45, 35), 0xFF0000u);
    root.graphics.colour = Core::CColor(255, 255, 255); // not invalidated: the buffer keeps red
    // Covers x 40 to 59 and y 30 to 39, the far edges being excluded.
    root.Invalidate(Core::C2DRectangle(40, 30, 20, 10));
    Tests::PumpMessages();
    // Two opposite corners inside the area, then one pixel just beyond each of its four sides,
    // then two points far away.
    const struct
    {
        int x, y;
        uint32_t colour;
    } expected[] = {{40, 30, 0xFFFFFFu}, {59, 39, 0xFFFFFFu}, {39, 35, 0xFF0000u}, {60, 35, 0xFF0000u},
                    {45, 29, 0xFF0000u}, {45, 40, 0xFF0000u}, {5, 5, 0xFF0000u},
                    {115, 55, 0xFF0000u}};
    // The first pass checks the partial paint and the second the forced repaint. Had the tree been
    // redrawn for it, the red points on the root would now be white.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (const auto& e : expected)
            EXPECT_EQ(at(e.x, e.y), e.colour) << "pass " << pass << " at " << e.x << "," << e.y;
        // A repaint the tree did not ask for comes from the buffer unchanged.
        InvalidateRect(adapter.GetNativeHandle(), nullptr, FALSE);
        // Paints before returning, so the next pass needs no pump.
        UpdateWindow(adapter.GetNativeHandle());
    }
}

} // namespace LightWidgetAdapterTestLocal
