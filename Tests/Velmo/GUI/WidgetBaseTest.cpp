/*
 * Exercises CWidgetBase on live windows: attaching and detaching, event order, stored state,
 * message reflection, input, child iteration and repainting. A widget gets its window either
 * through CreateWidgetWindow, whose procedure attaches it during WM_CREATE, or by AttachWindow on
 * a recording window that already exists. Tests then call the widget or send messages, and compare
 * its state, its events and the window itself. Much of the result depends on PumpMessages, which
 * delivers queued input and paints, and on locals being declared so that listeners and recorders
 * outlive what reports to them.
 */
#include "Velmo/GUI/Cursor.h"
#include "Velmo/GUI/WidgetBase.h"
#include "Velmo/GUI/WidgetIterator.h"
#include "Velmo/GUI/Win32Events.h"
#include "Velmo/GUI/WindowHelpers.h"

#include "Platform/Win32/Win32Testing.h"
#include "Support/FunctionCommand.h"
#include "Velmo/Graphics/2DDrawer.h"
#include "Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace WidgetBaseTestLocal
{

using namespace Velmo;
using namespace Velmo::GUI;
using namespace Velmo::Win32;
// The window layer's test hooks, whichever other Testing namespace the batch has declared.
namespace Testing = Velmo::Win32::Testing;
using Velmo::Tests::CFunctionCommand;
using Velmo::Tests::Recorder;

namespace
{
// Fills the drawer interface with calls that draw nothing, hit nothing and refuse an opacity, so
// that the test widget can return a drawer without any painting entering the results.
class CNoDrawer : public Graphics::I2DDrawer
{
public:
    void Draw(Graphics::IDrawSurface&) override {}
    bool HitTest(const Core::C2DPoint&) const override { return false; }
    bool SetOpacity(double) override { return false; }
};

// A native widget without painting of its own.
class CTestWidget : public CWidgetBase
{
public:
    void SetDrawOnEraseBackground(bool) override {}
    void SetDoubleBuffered(int) override {}
    Graphics::I2DDrawer& GetRecursiveDrawer() override { return drawer; }

    // Handed out by reference, so it is held by value in the widget and lives as long as it does.
    CNoDrawer drawer;
};

// Wraps a handle without owning it: clones share the same HCURSOR and none of them destroys it.
// Each clone is a new object that its receiver has to delete.
class CTestCursor : public ICursor
{
public:
    explicit CTestCursor(HCURSOR handle) : handle(handle) {}
    HCURSOR GetHandle() const override { return handle; }
    HCURSOR GetHandle() override { return handle; }
    ICursor* Clone() const override { return new CTestCursor(handle); }
    ICursor* Clone() override { return new CTestCursor(handle); }
    HCURSOR handle;
};

// The order in which a widget's providers fire.
struct Trace
{
    std::vector<std::string> entries;
    void Listen(Core::IEventProvider& provider, const char* name)
    {
        // The command keeps this and the bare name pointer. The Trace must therefore stay where it
        // is while providers can fire, and names should be string literals.
        commands.push_back(std::make_unique<CFunctionCommand>([this, name] { entries.push_back(name); }));
        provider.AddListener(*commands.back());
    }
    // The providers are given references to these commands. Holding them through unique_ptr keeps
    // their addresses fixed when the vector grows.
    std::vector<std::unique_ptr<CFunctionCommand>> commands;
};

// The class of the toolkit's own child windows, reduced to what tests need:
// WM_CREATE attaches the widget given as creation parameter.
LRESULT TestChildProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE)
    {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* widget = static_cast<CWidgetBase*>(create->lpCreateParams);
        // Once attached, this procedure is only the widget's default processing.
        if (widget && CWidgetBase::FromWindow(hwnd) != widget)
        {
            // The WM_CREATE in progress was dispatched before the widget took over the window, so
            // it is passed to the widget by hand. When the widget's default processing comes back
            // to this procedure, FromWindow already returns the widget and the message goes on to
            // DefWindowProcW instead of attaching again.
            widget->AttachWindow(hwnd);
            CWin32NativeEvent event(hwnd, message, wParam, lParam);
            widget->HandleNativeEvent(event);
            // This is the answer to WM_CREATE, where -1 would make CreateWindowExW fail.
            return event.GetResult();
        }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Takes the rectangle as edges and passes on a size: {10, 20, 110, 70} becomes a window at (10,
// 20) of 100 x 50. The widget travels as the creation parameter, so it is already attached when
// the call returns.
HWND CreateWidgetWindow(CWidgetBase& widget, HWND parent, RECT rect, DWORD style = WS_CHILD | WS_VISIBLE)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &TestChildProc;
    windowClass.lpszClassName = u"VelmoTestWidgetWindow";
    // Runs on each call. Once the class exists a further registration fails, which does no harm,
    // so the result is not looked at.
    RegisterClassExW(&windowClass);
    return CreateWindowExW(0, u"VelmoTestWidgetWindow", u"", style, rect.left, rect.top, rect.right - rect.left,
                           rect.bottom - rect.top, parent, nullptr, nullptr, &widget);
}

// Gives each test a visible 300 x 200 top-level window as parent. Widgets local to a test are gone
// before TearDown runs; the recorder, a member, is still there for the last messages of the
// window.
class WidgetBase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        top = Tests::CreateRecordingWindow(&recorder, nullptr, WS_VISIBLE, RECT{0, 0, 300, 200});
    }
    void TearDown() override
    {
        if (IsWindow(top))
            DestroyWindow(top);
        // Empties the queue and resets injected mouse and keyboard input, so that neither reaches
        // the next test.
        Tests::PumpMessages();
        Testing::ResetInput();
    }

    Recorder recorder;
    HWND top = nullptr;
};
} // namespace

TEST_F(WidgetBase, CreationAndDestructionRaiseTheProvidersInOrder)
{
    Trace trace; // outlives the widget, whose deleted event it hears
    CTestWidget widget;
    trace.Listen(widget.GetCreatedEvent(), "created");
    trace.Listen(widget.GetSizeChangedEvent(), "size");
    trace.Listen(widget.GetResizedEvent(), "resized");
    trace.Listen(widget.GetDestroyedEvent(), "destroyed");
    trace.Listen(widget.GetDeletedEvent(), "deleted");
    std::atomic<int> ran{0};
    HWND hwnd = CreateWidgetWindow(widget, top, RECT{10, 20, 110, 70});
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(widget.GetNativeHandle(), hwnd);
    EXPECT_EQ(CWidgetBase::FromWindow(hwnd), &widget);
    EXPECT_EQ(widget.GetSize(), Core::C2DSize(100, 50));
    EXPECT_EQ(widget.GetPosition(), Core::C2DPoint(10, 20));
    EXPECT_EQ(widget.GetTopLevelWindow(), top);

    // A command pending at WM_DESTROY runs before the destroyed event.
    widget.GetThreadInvoker().InvokeAsync(new CFunctionCommand([&] {
                                              ran++;
                                              trace.entries.push_back("command");
                                          }),
                                          1);
    widget.Destroy();
    EXPECT_FALSE(widget.IsCreated());
    EXPECT_EQ(CWidgetBase::FromWindow(hwnd), nullptr);
    EXPECT_EQ(ran.load(), 1);
    // No "deleted" here: Destroy ends the window, while the widget object lives until the end of
    // the body.
    const std::vector<std::string> expected{"created", "size", "resized", "command", "destroyed"};
    EXPECT_EQ(trace.entries, expected);
}

TEST_F(WidgetBase, DeletingTheWidgetDestroysItsWindowSilentlyThenRaisesDeleted)
{
    auto widget = std::make_unique<CTestWidget>();
    Trace trace;
    trace.Listen(widget->GetDestroyedEvent(), "destroyed");
    trace.Listen(widget->GetDeletedEvent(), "deleted");
    HWND hwnd = CreateWidgetWindow(*widget, top, RECT{0, 0, 10, 10});
    // The reset comes while trace is still alive, although trace was declared after the widget.
    // Letting the scope end do it would destroy the listeners first.
    widget.reset();
    EXPECT_FALSE(IsWindow(hwnd));
    // The window's own destruction no longer reached the object.
    EXPECT_EQ(trace.entries, std::vector<std::string>{"deleted"});
}

TEST_F(WidgetBase, SubclassedWindowKeepsItsProcedureBehindDefaultProcessing)
{
    Recorder control;
    HWND hwnd = Tests::CreateRecordingWindow(&control, top, WS_CHILD | WS_VISIBLE, RECT{5, 5, 25, 25});
    // Only WM_USER + 1 is answered. The 31 that SendMessageW returns later can therefore only have
    // come from the control's own procedure, reached through the widget.
    control.handler = [](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
        result = 31;
        return message == WM_USER + 1;
    };
    CTestWidget widget;
    widget.AttachWindow(hwnd);
    EXPECT_EQ(SendMessageW(hwnd, WM_USER + 1, 0, 0), 31);
    EXPECT_EQ(control.Count(WM_USER + 1), 1);

    // The widget's procedure goes when the window is destroyed; the original is back.
    const LONG_PTR before = GetWindowLongPtrW(hwnd, GWLP_WNDPROC);
    // Confirms that the widget's procedure is in front. After DestroyWindow the control has seen
    // WM_NCDESTROY exactly once, so the last message was neither lost nor passed on twice.
    EXPECT_EQ(before, reinterpret_cast<LONG_PTR>(&CWidgetBase::WidgetWindowProc));
    DestroyWindow(hwnd);
    EXPECT_FALSE(widget.IsCreated());
    EXPECT_EQ(control.Count(WM_NCDESTROY), 1);
}

TEST_F(WidgetBase, ShowEnableAndOpacityStoreAndNotifyOnlyRealChanges)
{
    CTestWidget widget;
    int shownChanges = 0;
    CFunctionCommand countShown([&] { ++shownChanges; });
    widget.GetShownEvent().AddListener(countShown);
    // A widget without a window already counts as shown, so this changes nothing and raises
    // nothing.
    widget.Show(true);
    EXPECT_EQ(shownChanges, 0);
    HWND hwnd = CreateWidgetWindow(widget, top, RECT{0, 0, 40, 40});
    // Clears the paints left over from creation. Otherwise the update region found in the parent
    // after hiding could stem from those.
    Tests::PumpMessages();
    widget.Show(false);
    EXPECT_EQ(shownChanges, 1);
    EXPECT_FALSE(IsWindowVisible(hwnd));
    // The area it left is repainted in the parent.
    EXPECT_TRUE(GetUpdateRect(top, nullptr, FALSE));
    widget.Show(false);
    EXPECT_EQ(shownChanges, 1);
    widget.Show(true);
    EXPECT_TRUE(widget.IsVisible());

    int enableChanges = 0;
    CFunctionCommand countEnable([&] { ++enableChanges; });
    widget.GetEnableChangedEvent().AddListener(countEnable);
    widget.Enable(false);
    EXPECT_FALSE(IsWindowEnabled(hwnd));
    EXPECT_EQ(enableChanges, 1);
    EXPECT_FALSE(widget.IsEnabled());
    widget.Enable(false);
    EXPECT_EQ(enableChanges, 1);

    // Opacity is held within 0 to 1: 1.5 is stored as 1 and -1 as 0.
    widget.SetOpacity(1.5f);
    EXPECT_FLOAT_EQ(widget.GetOpacity(), 1.0f);
    widget.SetOpacity(-1.0f);
    EXPECT_FLOAT_EQ(widget.GetOpacity(), 0.0f);

    // A top-level widget window applies its opacity as layered alpha.
    Recorder other;
    HWND window = Tests::CreateRecordingWindow(&other, nullptr, WS_VISIBLE, RECT{0, 0, 10, 10});
    CTestWidget topWidget;
    topWidget.AttachWindow(window);
    topWidget.SetOpacity(0.999f);
    BYTE alpha = 0;
    EXPECT_NE(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYERED, 0);
    GetLayeredWindowAttributes(window, nullptr, &alpha, nullptr);
    // 0.999 * 255 is 254.745, cut down to 254. At exactly 1.0 the layered style is taken off again
    // instead of being kept with an alpha of 255.
    EXPECT_EQ(alpha, 254);
    topWidget.SetOpacity(1.0f);
    EXPECT_EQ(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYERED, 0);
    // The window goes while its widget and recorder still exist, both being locals of this body.
    DestroyWindow(window);
}

TEST_F(WidgetBase, PositionsAreRelativeToTheReferenceWidget)
{
    CTestWidget reference;
    // The reference has no window; its stored position is enough to serve as origin.
    reference.SetPosition(Core::C2DPoint(100, 50));
    CTestWidget widget;
    widget.SetReferenceWidget(&reference);
    widget.SetPosition(Core::C2DPoint(10, 10));
    HWND hwnd = CreateWidgetWindow(widget, top, RECT{110, 60, 130, 70});
    // The window lies at (110, 60) in the parent; less the reference's (100, 50) this gives (10,
    // 10). GetAbsolutePosition leaves the reference out.
    EXPECT_EQ(widget.GetPosition(), Core::C2DPoint(10, 10));
    EXPECT_EQ(widget.GetAbsolutePosition(), Core::C2DPoint(110, 60));

    // The current position again does not move the window.
    recorder.messages.clear();
    const int before = static_cast<int>(recorder.messages.size());
    widget.SetPosition(Core::C2DPoint(10, 10));
    EXPECT_EQ(static_cast<int>(recorder.messages.size()), before);
    // Moves that others make are followed.
    SetWindowPos(hwnd, nullptr, 120, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    EXPECT_EQ(widget.GetPosition(), Core::C2DPoint(20, 10));
    // From (120, 60) the step of (5, -5) leads to (125, 55) in the parent's client area, or (25,
    // 5) seen from the reference.
    widget.MoveBy(Core::C2DPoint(5, -5));
    RECT rect{};
    GetWindowRect(hwnd, &rect);
    POINT corner{rect.left, rect.top};
    // GetWindowRect answers in screen coordinates, while the expected corner is in those of the
    // parent's client area.
    ScreenToClient(top, &corner);
    EXPECT_EQ(corner.x, 125);
    EXPECT_EQ(corner.y, 55);
    EXPECT_EQ(widget.GetPosition(), Core::C2DPoint(25, 5));
}

TEST_F(WidgetBase, ControlMessagesAreReflectedToTheControl)
{
    Recorder control; // outlives the windows
    CTestWidget parent;
    HWND parentWindow = CreateWidgetWindow(parent, top, RECT{0, 0, 100, 100});
    // A reflected message reaches the control as its own number plus 0xBC00. The 77 returned for
    // it shows that the control's answer becomes the parent's result.
    control.handler = [](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
        result = 77;
        return message == 0xBC00 + WM_COMMAND || message == 0xBC00 + WM_CTLCOLORSTATIC;
    };
    HWND button = Tests::CreateRecordingWindow(&control, parentWindow, WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10});
    EXPECT_EQ(SendMessageW(parentWindow, WM_COMMAND, 5, reinterpret_cast<LPARAM>(button)), 77);
    EXPECT_EQ(control.Count(0xBC00 + WM_COMMAND), 1);
    // A foreign control is not reflected for WM_CTLCOLORSTATIC; a widget control is.
    SendMessageW(parentWindow, WM_CTLCOLORSTATIC, 0, reinterpret_cast<LPARAM>(button));
    EXPECT_EQ(control.Count(0xBC00 + WM_CTLCOLORSTATIC), 0);
    CTestWidget controlWidget;
    // From here on the same button belongs to a widget, so the WM_CTLCOLORSTATIC that was held
    // back before is now reflected.
    controlWidget.AttachWindow(button);
    EXPECT_EQ(SendMessageW(parentWindow, WM_CTLCOLORSTATIC, 0, reinterpret_cast<LPARAM>(button)), 77);
    // Here lParam names the parent itself as the control; the result is 0, with nothing answering
    // 77.
    EXPECT_EQ(SendMessageW(parentWindow, WM_CTLCOLORSTATIC, 0, reinterpret_cast<LPARAM>(parentWindow)), 0);
}

TEST_F(WidgetBase, HeldCursorIsAppliedOnSetCursor)
{
    Recorder control;
    HWND hwnd = Tests::CreateRecordingWindow(&control, top, WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10});
    CTestWidget widget;
    widget.AttachWindow(hwnd);
    // With no cursor held the message goes through to the control's own procedure, which is the
    // one call counted.
    EXPECT_EQ(SendMessageW(hwnd, WM_SETCURSOR, 0, 0), 0);
    EXPECT_EQ(control.Count(WM_SETCURSOR), 1);
    const HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
    CTestCursor cursor(hand);
    widget.SetCursor(&cursor);
    ASSERT_NE(widget.GetCursor(), nullptr);
    // The widget keeps a clone, so the caller's cursor need not outlive the call.
    EXPECT_NE(widget.GetCursor(), &cursor);
    // The result 1 tells Windows that the cursor has been set. The count for the control stays at
    // 1, so the widget answered without passing the message on.
    EXPECT_EQ(SendMessageW(hwnd, WM_SETCURSOR, 0, 0), 1);
    EXPECT_EQ(Win32::GetCursor(), hand);
    EXPECT_EQ(control.Count(WM_SETCURSOR), 1);
    widget.SetCursor(nullptr);
    EXPECT_EQ(widget.GetCursor(), nullptr);
}

TEST_F(WidgetBase, InputRaisesMouseAndKeyProviders)
{
    CTestWidget widget;
    HWND hwnd = CreateWidgetWindow(widget, top, RECT{10, 10, 110, 110});
    std::vector<Core::C2DPoint> moves;
    struct MoveListener : Core::TIArgCommand<const Core::C2DPoint&>
    {
        std::vector<Core::C2DPoint>* out;
        void Execute(const Core::C2DPoint& p) override { out->push_back(p); }
    } moveListener;
    // Set before the listener is added, since Execute writes through this pointer without checking
    // it.
    moveListener.out = &moves;
    widget.GetMouseMoveEvent().AddListener(moveListener);
    struct KeyListener : Core::TIArgCommand<const IKeyEvent&>
    {
        std::vector<int> codes;
        void Execute(const IKeyEvent& e) override { codes.push_back(e.GetKeyCode()); }
    } keyListener;
    widget.GetKeyDownEvent(nullptr).AddListener(keyListener);
    int insideChanges = 0;
    CFunctionCommand countInside([&] { ++insideChanges; });
    widget.GetMouseInsideEvent().AddListener(countInside);

    Testing::MoveMouse(15, 25);
    Tests::PumpMessages();
    ASSERT_EQ(moves.size(), 1u);
    // The mouse position counts from the top level, the event from the widget: (15, 25) less the
    // window's (10, 10) is (5, 15).
    EXPECT_EQ(moves[0], Core::C2DPoint(5, 15));
    // Key input goes to the focused window, so the focus has to be set before keys are injected.
    widget.SetFocus(true);
    EXPECT_TRUE(widget.HasFocus());
    Testing::PressKey(VK_F1, true);
    Testing::TypeCharacter(u'z');
    Tests::PumpMessages();
    // A typed character comes in through the same event as F1 but with the general code
    // kKeyCharacter, not one for the letter.
    const std::vector<int> codes{kKeyF1, kKeyCharacter};
    EXPECT_EQ(keyListener.codes, codes);
    // Tracking asked on the move reports the leave.
    Testing::MoveMouse(250, 150);
    Tests::PumpMessages();
    // (250, 150) lies outside the widget, which spans 10 to 110 both ways. The count is read only
    // here, so entering and leaving together have raised the event once.
    EXPECT_EQ(insideChanges, 1);
    widget.SetFocus(false);
    EXPECT_FALSE(widget.HasFocus());
    (void)hwnd;
}

TEST_F(WidgetBase, ChildIteratorWalksWidgetsBottomUpSkippingForeignWindows)
{
    Recorder foreign; // outlives the windows
    CTestWidget parent;
    CreateWidgetWindow(parent, top, RECT{0, 0, 100, 100});
    Tests::CreateRecordingWindow(&foreign, parent.GetNativeHandle(), WS_CHILD | WS_VISIBLE, RECT{0, 0, 5, 5});
    // Created in this order, second ends up above first, and the foreign window lies below both.
    CTestWidget first, second;
    CreateWidgetWindow(first, parent.GetNativeHandle(), RECT{0, 0, 10, 10});
    CreateWidgetWindow(second, parent.GetNativeHandle(), RECT{0, 0, 10, 10});
    std::unique_ptr<Containers::IConstIterator<IWidget>> children(parent.GetChildren(false));
    std::vector<const IWidget*> seen;
    for (children->Begin(); !children->IsAtEnd(); children->Next())
        seen.push_back(children->Get());
    // Bottom to top, without the foreign window, because GetChildren was asked for widgets only.
    const std::vector<const IWidget*> expected{&first, &second};
    EXPECT_EQ(seen, expected);
    CWidgetIterator down(&parent, false);
    // The same children approached from the other end: the topmost is the one made last.
    down.FindTopChild();
    EXPECT_EQ(down.Get(), &second);
    // A widget without a window has no children.
    CTestWidget lone;
    std::unique_ptr<Containers::IConstIterator<IWidget>> none(lone.GetChildren(false));
    none->Begin();
    EXPECT_TRUE(none->IsAtEnd());
}

TEST_F(WidgetBase, RedrawRectInvalidatesTheWindowAndWithAllItsChildren)
{
    CTestWidget parent;
    HWND parentWindow = CreateWidgetWindow(parent, top, RECT{0, 0, 100, 100}, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN);
    CTestWidget child;
    HWND childWindow = CreateWidgetWindow(child, parentWindow, RECT{50, 50, 90, 90});
    // Paints what creation left invalid, so that the update regions read below come from
    // RedrawRect alone.
    Tests::PumpMessages();
    parent.RedrawRect(Core::C2DRectangle(40, 40, 20, 20), false);
    RECT bounds{};
    ASSERT_TRUE(GetUpdateRect(parentWindow, &bounds, FALSE));
    EXPECT_EQ(bounds.left, 40);
    // The rectangle reaches from 40 to 60 and overlaps the child, which starts at 50. With false
    // the child is still left alone.
    EXPECT_FALSE(GetUpdateRect(childWindow, nullptr, FALSE));
    Tests::PumpMessages();
    parent.RedrawRect(Core::C2DRectangle(40, 40, 20, 20), true);
    ASSERT_TRUE(GetUpdateRect(childWindow, &bounds, FALSE));
    // The bounds are in the child's own coordinates: the overlap from 50 to 60 in the parent is 0
    // to 10 in the child.
    EXPECT_EQ(bounds.left, 0);
    EXPECT_EQ(bounds.right, 10);
    // The immediate-update mode paints once for a burst of requests.
    Tests::PumpMessages();
    parent.SetImmediateUpdate(true);
    parent.InvalidateAll();
    parent.InvalidateAll();
    // The second request finds an update already pending and posts nothing more. Pumping that one
    // message validates the whole window.
    EXPECT_EQ(Testing::GetPostedMessageCount(GetCurrentThreadId()), 1);
    Tests::PumpMessages();
    EXPECT_FALSE(GetUpdateRect(parentWindow, nullptr, FALSE));
}

} // namespace WidgetBaseTestLocal
