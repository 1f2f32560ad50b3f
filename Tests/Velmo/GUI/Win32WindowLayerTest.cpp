// Geometry, z-order, painting order, focus, capture, injected input, DPI,
// properties and cursors of the in-process window system.
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace Velmo::Win32;
using namespace Velmo::Tests;

namespace
{
// Fixture that puts the process-wide input, DPI and module state back around each test and
// destroys the windows a test leaves behind. A test acts on windows made by Make and then reads
// from a Recorder which messages reached them, in what order and with which parameters.
class Win32WindowLayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Testing::ResetInput();
        Testing::SetSystemDpi(96);
    }
    void TearDown() override
    {
        // Tests destroy some windows themselves, and a parent takes its children with it, so a
        // handle in the list may already be dead. IsWindow keeps DestroyWindow away from those.
        for (HWND hwnd : windows)
            if (IsWindow(hwnd))
                DestroyWindow(hwnd);
        // All tests run on one thread and share its queue; what the destruction left there must
        // not reach the next test.
        PumpMessages();
        Testing::ResetInput();
        // Awareness, system DPI and the SHCore module are not tied to a window and would carry
        // over into later tests, so they go back to their starting values here.
        Testing::ResetDpiAwareness();
        Testing::SetSystemDpi(96);
        Testing::SetShcoreLoaded(true);
    }

    // rect holds edges, not a size: {100, 50, 500, 350} is 400 wide and 300 high. With WS_CHILD it
    // is relative to the parent's client area; without WS_CHILD, parent becomes the owner of a
    // top-level window.
    HWND Make(Recorder& recorder, HWND parent, DWORD style, RECT rect)
    {
        HWND hwnd = CreateRecordingWindow(&recorder, parent, style, rect);
        windows.push_back(hwnd);
        return hwnd;
    }

    // Pumps and answers the windows that were painted, in order.
    std::vector<HWND> PaintedWindows()
    {
        // Only a WM_PAINT taken from the queue is listed, not a paint carried out directly by
        // RDW_UPDATENOW. The dispatch is needed for the loop to end: a window whose update region
        // stays invalid would produce WM_PAINT again and again.
        std::vector<HWND> painted;
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        {
            if (msg.message == WM_PAINT)
                painted.push_back(msg.hwnd);
            DispatchMessageW(&msg);
        }
        return painted;
    }

    // Declared before the windows, which are destroyed in TearDown while they live.
    Recorder recorder;
    Recorder other;
    // Every handle TearDown has to destroy. A window created without Make must be added by hand.
    std::vector<HWND> windows;
};

// Parent and children often share one recorder, so the list is filtered by window. The numbers are
// copied under the lock, which keeps the result usable after recorder.messages is cleared.
std::vector<UINT> MessagesOf(Recorder& recorder, HWND hwnd)
{
    std::lock_guard<std::mutex> lock(recorder.mutex);
    std::vector<UINT> result;
    for (auto& m : recorder.messages)
        if (m.hwnd == hwnd)
            result.push_back(m.message);
    return result;
}

// The last message of a kind (and, when given, with that wParam).
const Received* Last(Recorder& recorder, UINT message, const WPARAM* wParam = nullptr)
{
    // The lock covers the search only. The returned pointer leads into recorder.messages, so it
    // has to be read before the next clear or the next recorded message; the tests do so within
    // the same expression or loop round. Null means that no such message was recorded.
    std::lock_guard<std::mutex> lock(recorder.mutex);
    for (auto it = recorder.messages.rbegin(); it != recorder.messages.rend(); ++it)
        if (it->message == message && (!wParam || it->wParam == *wParam))
            return &*it;
    return nullptr;
}

// The casts to SHORT keep the sign. A low word of 0xFFF6 gives -10 rather than 65526, which
// matters for mouse positions left of or above the client area. For WM_SIZE, x and y are the width
// and height.
POINT PointOf(LPARAM lParam)
{
    return POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
}
} // namespace

TEST_F(Win32WindowLayer, FramesClientAreasAndTheMessagesOfCreationMovesAndDestruction)
{
    HWND top = Make(recorder, nullptr, WS_CAPTION | WS_THICKFRAME, RECT{100, 50, 500, 350});
    HWND child = Make(recorder, top, WS_CHILD | WS_VISIBLE, RECT{10, 20, 110, 70});

    RECT client{};
    ASSERT_TRUE(GetClientRect(top, &client));
    // Growing the client rectangle by the frame has to give back the outer size, 500 - 100 = 400
    // by 350 - 50 = 300. This holds the two functions against each other without fixing how thick
    // the frame is.
    RECT adjusted = client;
    AdjustWindowRectEx(&adjusted, WS_CAPTION | WS_THICKFRAME, FALSE, 0);
    EXPECT_EQ(adjusted.right - adjusted.left, 400);
    EXPECT_EQ(adjusted.bottom - adjusted.top, 300);

    // The child's corner (10, 20) counts from the parent's client origin, inside the frame, so the
    // origin is converted to screen coordinates before the comparison.
    POINT origin{0, 0};
    ClientToScreen(top, &origin);
    RECT childRect{};
    GetWindowRect(child, &childRect);
    EXPECT_EQ(childRect.left, origin.x + 10);
    EXPECT_EQ(childRect.top, origin.y + 20);
    // The child has no frame, so its client area starts at its corner: 15 - 10 = 5 and 25 - 20 =
    // 5.
    POINT inChild{origin.x + 15, origin.y + 25};
    ScreenToClient(child, &inChild);
    EXPECT_EQ(inChild.x, 5);
    EXPECT_EQ(inChild.y, 5);

    const std::vector<UINT> created = MessagesOf(recorder, child);
    // The lists are compared whole, so an additional message fails the test just as a missing one
    // does.
    const std::vector<UINT> expectedCreate{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE};
    EXPECT_EQ(created, expectedCreate);
    // WM_SIZE carries the width in the low word, 110 - 10 = 100. The child was created last, so
    // the newest WM_SIZE is its own.
    EXPECT_EQ(PointOf(Last(recorder, WM_SIZE)->lParam).x, 100);

    recorder.messages.clear();
    // Unlike Make, SetWindowPos takes a position and a size: (30, 40) and 50 by 60. Both differ
    // from before, so WM_MOVE and WM_SIZE are both expected.
    SetWindowPos(child, nullptr, 30, 40, 50, 60, SWP_NOZORDER);
    const std::vector<UINT> moved{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE};
    EXPECT_EQ(MessagesOf(recorder, child), moved);
    EXPECT_EQ(PointOf(Last(recorder, WM_MOVE)->lParam).x, 30);

    recorder.messages.clear();
    DestroyWindow(top);
    // The parent's WM_DESTROY comes before its children go; WM_NCDESTROY after.
    const std::vector<UINT> all = recorder.Sequence();
    const std::vector<UINT> expectedDestroy{WM_DESTROY, WM_DESTROY, WM_NCDESTROY, WM_NCDESTROY};
    EXPECT_EQ(all, expectedDestroy);
}

TEST_F(Win32WindowLayer, ZOrderFollowsCreationAndSetWindowPos)
{
    // The children share one rectangle, so only the z-order tells them apart. GW_CHILD answers the
    // topmost child, GW_HWNDNEXT goes one down and GW_HWNDPREV one up; from the top the order is
    // c, b, a.
    HWND top = Make(recorder, nullptr, WS_VISIBLE, RECT{0, 0, 200, 200});
    HWND a = Make(recorder, top, WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10});
    HWND b = Make(recorder, top, WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10});
    HWND c = Make(recorder, top, WS_CHILD | WS_VISIBLE, RECT{0, 0, 10, 10});

    // New windows go on top.
    EXPECT_EQ(GetWindow(top, GW_CHILD), c);
    EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), b);
    EXPECT_EQ(GetWindow(a, GW_HWNDPREV), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDLAST), a);
    EXPECT_EQ(GetWindow(b, GW_HWNDFIRST), c);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), nullptr);

    // SWP_NOMOVE and SWP_NOSIZE make the four zeros meaningless. The order goes from c, b, a to b,
    // a, c.
    SetWindowPos(c, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(top, GW_CHILD), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDLAST), c);
    // Insert-after places the window directly below the given one.
    SetWindowPos(c, b, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), c);
    EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), a);
    // The order goes from b, c, a to a, b, c.
    SetWindowPos(a, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(top, GW_CHILD), a);

    EXPECT_EQ(GetAncestor(a, GA_ROOT), top);
    EXPECT_TRUE(IsChild(top, a));
    HWND second = Make(other, nullptr, WS_VISIBLE, RECT{0, 0, 50, 50});
    // SetParent answers the previous parent and moves the window from one child list to the other:
    // top keeps b and c, and a becomes the child of second.
    EXPECT_EQ(SetParent(a, second), top);
    EXPECT_EQ(GetWindow(second, GW_CHILD), a);
    EXPECT_EQ(GetWindow(top, GW_CHILD), b);
}

// Owned windows stay above their owner whichever of them moves (no window manager keeps
// them there on a bare display): raising the owner brings what it owns, down a chain of
// owners, along above it in their order; an owned window sent below its owner stops just
// above it; unrelated windows keep their places.
TEST_F(Win32WindowLayer, OwnedWindowsStayAboveTheirOwner)
{
    // None of these has WS_CHILD, so they are top-level windows in one common z-order: mixer owns
    // editor, editor owns box, and stranger belongs to nobody.
    HWND mixer = Make(recorder, nullptr, WS_VISIBLE | WS_CAPTION, RECT{0, 0, 400, 300});
    HWND editor = Make(recorder, mixer, WS_VISIBLE | WS_CAPTION, RECT{50, 50, 250, 200});
    HWND box = Make(recorder, editor, WS_VISIBLE | WS_CAPTION, RECT{60, 60, 160, 120});
    HWND stranger = Make(other, nullptr, WS_VISIBLE, RECT{0, 0, 50, 50});
    ASSERT_EQ(GetWindow(box, GW_OWNER), editor);
    // Walks the top-level windows from the top down and keeps just these four, so that another
    // top-level window could not upset the comparison. GW_HWNDFIRST finds the top from whichever
    // window it is asked.
    const auto order = [&] {
        std::vector<HWND> all;
        for (HWND hwnd = GetWindow(mixer, GW_HWNDFIRST); hwnd; hwnd = GetWindow(hwnd, GW_HWNDNEXT))
            if (hwnd == mixer || hwnd == editor || hwnd == box || hwnd == stranger)
                all.push_back(hwnd);
        return all;
    };
    ASSERT_EQ(order(), (std::vector<HWND>{stranger, box, editor, mixer}));

    // Without SWP_NOACTIVATE the calls would also activate the window, which is not what is tested
    // here.
    const UINT keep = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
    // Raising mixer lifts all three as a block over stranger, with box still over editor and
    // editor over mixer.
    SetWindowPos(mixer, HWND_TOP, 0, 0, 0, 0, keep);
    EXPECT_EQ(order(), (std::vector<HWND>{box, editor, mixer, stranger}));
    SetWindowPos(stranger, HWND_TOP, 0, 0, 0, 0, keep);
    // Raising stranger has already produced the expected order, so this call must change nothing.
    // Mixer may not land directly below stranger, because the windows it owns belong between the
    // two.
    SetWindowPos(mixer, stranger, 0, 0, 0, 0, keep);
    EXPECT_EQ(order(), (std::vector<HWND>{stranger, box, editor, mixer}));
    // Editor cannot sink below its owner, and box stays above editor, so the order remains as it
    // was.
    SetWindowPos(editor, HWND_BOTTOM, 0, 0, 0, 0, keep);
    EXPECT_EQ(order(), (std::vector<HWND>{stranger, box, editor, mixer}));
    // Raising an owned window takes along what it owns but not its owner. Stranger therefore ends
    // up between editor and mixer.
    SetWindowPos(editor, HWND_TOP, 0, 0, 0, 0, keep);
    EXPECT_EQ(order(), (std::vector<HWND>{box, editor, stranger, mixer}));
    SetWindowPos(stranger, HWND_BOTTOM, 0, 0, 0, 0, keep);
    EXPECT_EQ(order(), (std::vector<HWND>{box, editor, mixer, stranger}));
}

TEST_F(Win32WindowLayer, PaintingFollowsUpdateRegionsParentsFirstAfterPostedMessages)
{
    HWND top = Make(recorder, nullptr, WS_VISIBLE, RECT{0, 0, 200, 100});
    HWND left = Make(recorder, top, WS_CHILD | WS_VISIBLE, RECT{0, 0, 100, 100});
    HWND right = Make(recorder, top, WS_CHILD | WS_VISIBLE, RECT{100, 0, 200, 100});
    // New visible windows start out invalid. Painting them first leaves empty update regions, so
    // that what is found later comes from the calls below.
    PumpMessages();
    RECT bounds{};
    EXPECT_FALSE(GetUpdateRect(top, &bounds, FALSE));

    // An area over the right child invalidates the parent and that child only.
    const RECT area{120, 10, 130, 20};
    // In the right child's own coordinates the area starts at 120 - 100 = 20. The left child ends
    // at 100 and is not touched.
    InvalidateRect(top, &area, TRUE);
    EXPECT_TRUE(GetUpdateRect(right, &bounds, FALSE));
    EXPECT_EQ(bounds.left, 20);
    EXPECT_FALSE(GetUpdateRect(left, &bounds, FALSE));
    // WM_PAINT is produced only when no posted message is waiting, so WM_USER comes out first
    // although it was posted after the invalidation.
    PostMessageW(top, WM_USER, 0, 0);
    MSG msg;
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER));
    const std::vector<HWND> painted = PaintedWindows();
    const std::vector<HWND> expected{top, right};
    EXPECT_EQ(painted, expected);

    // Partial validation keeps the rest; WS_CLIPCHILDREN keeps children out.
    InvalidateRect(left, nullptr, FALSE);
    const RECT half{0, 0, 50, 100};
    // The whole width 0 to 100 is invalid; taking away 0 to 50 leaves 50 to 100.
    RedrawWindow(left, &half, nullptr, RDW_VALIDATE | RDW_NOCHILDREN);
    ASSERT_TRUE(GetUpdateRect(left, &bounds, FALSE));
    EXPECT_EQ(bounds.left, 50);
    EXPECT_EQ(bounds.right, 100);
    PumpMessages();
    // This replaces the whole style word, so WS_VISIBLE has to be named again or the window would
    // lose it.
    SetWindowLongPtrW(top, GWL_STYLE, WS_VISIBLE | WS_CLIPCHILDREN);
    InvalidateRect(top, nullptr, FALSE);
    EXPECT_FALSE(GetUpdateRect(left, nullptr, FALSE));
    // RDW_ALLCHILDREN reaches the children even though the parent has WS_CLIPCHILDREN.
    RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
    EXPECT_TRUE(GetUpdateRect(left, nullptr, FALSE));
    // RDW_UPDATENOW paints at once, without the queue.
    RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_NOCHILDREN | RDW_UPDATENOW);
    EXPECT_FALSE(GetUpdateRect(top, nullptr, FALSE));
    PumpMessages();

    // Hidden windows are not painted; showing one invalidates it.
    ShowWindow(right, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(right));
    // Takes any paint that hiding caused elsewhere, because the next check expects no WM_PAINT for
    // any window.
    PumpMessages();
    InvalidateRect(right, nullptr, FALSE);
    EXPECT_TRUE(PaintedWindows().empty());
    ShowWindow(right, SW_SHOW);
    // The comparison is exact: showing the child must not make its parent or sibling paint again.
    EXPECT_EQ(PaintedWindows(), std::vector<HWND>{right});
}

TEST_F(Win32WindowLayer, FocusAndCaptureChangesAreToldToBothWindows)
{
    HWND top = Make(recorder, nullptr, WS_VISIBLE, RECT{0, 0, 200, 100});
    HWND a = Make(recorder, top, WS_CHILD | WS_VISIBLE, RECT{0, 0, 100, 100});
    HWND b = Make(recorder, top, WS_CHILD | WS_VISIBLE, RECT{100, 0, 200, 100});
    recorder.messages.clear();

    // SetFocus answers the window that had the focus before. Null shows that creating visible
    // windows gave the focus to none of them.
    EXPECT_EQ(SetFocus(a), nullptr);
    EXPECT_EQ(GetFocus(), a);
    // Focusing a child activates the top-level window it belongs to, not the child.
    EXPECT_EQ(GetActiveWindow(), top);
    EXPECT_EQ(SetFocus(b), a);
    EXPECT_EQ(Last(recorder, WM_KILLFOCUS)->hwnd, a);
    // WM_KILLFOCUS goes to the window losing the focus and names the one gaining it in wParam.
    EXPECT_EQ(Last(recorder, WM_KILLFOCUS)->wParam, reinterpret_cast<WPARAM>(b));
    EXPECT_EQ(Last(recorder, WM_SETFOCUS)->hwnd, b);

    SetCapture(a);
    EXPECT_EQ(GetCapture(), a);
    // Taking the capture from a tells a; releasing it afterwards tells b, the holder at that
    // moment.
    SetCapture(b);
    EXPECT_EQ(Last(recorder, WM_CAPTURECHANGED)->hwnd, a);
    ReleaseCapture();
    EXPECT_EQ(Last(recorder, WM_CAPTURECHANGED)->hwnd, b);
    EXPECT_EQ(GetCapture(), nullptr);

    DestroyWindow(b);
    // The focus of a destroyed window is not handed on to its parent or sibling.
    EXPECT_EQ(GetFocus(), nullptr);
}

TEST_F(Win32WindowLayer, InjectedMouseInputFindsItsWindowAndFollowsTheCapture)
{
    // The client area of top starts at screen (100, 100). On screen, below covers x from 100 to
    // 200 and above from 150 to 250, so both claim 150 to 200 and the later window wins there.
    HWND top = Make(recorder, nullptr, WS_VISIBLE, RECT{100, 100, 300, 200});
    HWND below = Make(recorder, top, WS_CHILD | WS_VISIBLE, RECT{0, 0, 100, 100});
    HWND above = Make(recorder, top, WS_CHILD | WS_VISIBLE, RECT{50, 0, 150, 100});
    PumpMessages();
    recorder.messages.clear();

    Testing::MoveMouse(160, 110);
    PumpMessages();
    ASSERT_NE(Last(recorder, WM_MOUSEMOVE), nullptr);
    EXPECT_EQ(Last(recorder, WM_MOUSEMOVE)->hwnd, above);
    // 160 on screen is 10 in the client area of above, which starts at 150.
    EXPECT_EQ(PointOf(Last(recorder, WM_MOUSEMOVE)->lParam).x, 10);
    EXPECT_EQ(Last(recorder, WM_SETCURSOR)->hwnd, above);

    // A window answering HTTRANSPARENT lets the mouse through to the one below.
    // By value: the recorder outlives this test body and still calls the handler while its
    // windows are destroyed in TearDown.
    recorder.handler = [above](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT& result) {
        if (hwnd == above && message == WM_NCHITTEST)
        {
            result = HTTRANSPARENT;
            return true;
        }
        return false;
    };
    // Button 0 is the left one. The pointer still rests at (160, 110), inside both children, so
    // only the new hit-test answer explains that below gets the click.
    Testing::PressMouseButton(0, true);
    PumpMessages();
    EXPECT_EQ(Last(recorder, WM_LBUTTONDOWN)->hwnd, below);
    EXPECT_EQ(Last(recorder, WM_LBUTTONDOWN)->wParam & MK_LBUTTON, MK_LBUTTON);
    // A negative key state has its high bit set, which means that the button is down.
    EXPECT_LT(GetKeyState(VK_LBUTTON), 0);

    // With the capture, a release outside arrives with negative coordinates.
    SetCapture(below);
    // This point lies left of top. In the client coordinates of below it is 90 - 100 = -10.
    Testing::MoveMouse(90, 105);
    Testing::PressMouseButton(0, false);
    PumpMessages();
    EXPECT_EQ(Last(recorder, WM_LBUTTONUP)->hwnd, below);
    EXPECT_EQ(PointOf(Last(recorder, WM_LBUTTONUP)->lParam).x, -10);
    EXPECT_GE(GetKeyState(VK_LBUTTON), 0);
    // While the capture lasts, the mouse goes to below wherever it is; the tracking that follows
    // needs ordinary hit testing.
    ReleaseCapture();

    // Tracking: leaving the window posts WM_MOUSELEAVE; hovering WM_MOUSEHOVER once.
    Testing::MoveMouse(110, 110);
    TRACKMOUSEEVENT tracking{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, below, HOVER_DEFAULT};
    ASSERT_TRUE(TrackMouseEvent(&tracking));
    Testing::HoverMouse();
    // The first hover uses up the request, so the second adds no message. The leave request stays
    // in force until the pointer moves away.
    Testing::HoverMouse();
    Testing::MoveMouse(500, 500);
    PumpMessages();
    EXPECT_EQ(recorder.Count(WM_MOUSEHOVER), 1);
    EXPECT_EQ(Last(recorder, WM_MOUSELEAVE)->hwnd, below);
}

TEST_F(Win32WindowLayer, DoubleClicksNeedTheClassStyle)
{
    // The class behind Make has no CS_DBLCLKS, so a second class with the same procedure is needed
    // for comparison.
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = &RecordingProc;
    windowClass.lpszClassName = u"VelmoTestDoubleClicks";
    RegisterClassExW(&windowClass);
    HWND plain = Make(recorder, nullptr, WS_VISIBLE, RECT{0, 0, 50, 50});
    HWND clicks = CreateWindowExW(0, u"VelmoTestDoubleClicks", u"", WS_VISIBLE, 100, 0, 50, 50, nullptr, nullptr,
                                  nullptr, &recorder);
    // This window did not come from Make, so it is entered here for TearDown.
    windows.push_back(clicks);
    // (10, 10) hits plain, which covers 0 to 50, and (110, 10) hits clicks, which covers 100 to
    // 150. Each gets two quick clicks at one spot.
    for (POINT p : {POINT{10, 10}, POINT{110, 10}})
    {
        Testing::MoveMouse(p.x, p.y);
        for (int i = 0; i < 2; ++i)
        {
            Testing::PressMouseButton(0, true);
            Testing::PressMouseButton(0, false);
        }
    }
    PumpMessages();
    EXPECT_EQ(recorder.Count(WM_LBUTTONDBLCLK), 1);
    EXPECT_EQ(Last(recorder, WM_LBUTTONDBLCLK)->hwnd, clicks);
    // Of the four presses, plain receives two as WM_LBUTTONDOWN and clicks one; the second press
    // on clicks arrives as WM_LBUTTONDBLCLK instead, so 2 + 1 = 3.
    EXPECT_EQ(recorder.Count(WM_LBUTTONDOWN), 3);
    (void)plain;
}

TEST_F(Win32WindowLayer, InjectedKeysReachTheFocusAndTranslateToCharacters)
{
    HWND top = Make(recorder, nullptr, WS_VISIBLE, RECT{0, 0, 100, 100});
    // Keyboard input goes to the window with the focus, so without this no key would arrive.
    SetFocus(top);
    recorder.messages.clear();

    struct Case
    {
        bool shift;
        int key;
        char16_t expected;
    };
    // Shift selects the capital letter and the upper sign of the digit key. F1 stands for keys
    // without a character; its 0 means that no WM_CHAR may come.
    for (const Case& c : {Case{false, 'A', u'a'}, Case{true, 'A', u'A'}, Case{true, '1', u'!'}, Case{false, VK_SPACE, u' '},
                          Case{false, VK_F1, 0}})
    {
        // Cleared in each round, or the F1 case would find the character of the round before.
        recorder.messages.clear();
        if (c.shift)
            Testing::PressKey(VK_SHIFT, true);
        Testing::PressKey(c.key, true);
        // Key states change at injection: translate while the keys are down.
        PumpTranslating();
        Testing::PressKey(c.key, false);
        if (c.shift)
            Testing::PressKey(VK_SHIFT, false);
        PumpTranslating();
        const Received* character = Last(recorder, WM_CHAR);
        if (c.expected == 0)
            EXPECT_EQ(character, nullptr) << c.key;
        else
        {
            ASSERT_NE(character, nullptr) << c.key;
            EXPECT_EQ(character->wParam, static_cast<WPARAM>(c.expected)) << c.key;
        }
        // In the shifted cases the last WM_KEYUP belongs to VK_SHIFT, so the search is narrowed to
        // the key itself.
        const WPARAM key = static_cast<WPARAM>(c.key);
        const Received* up = Last(recorder, WM_KEYUP, &key);
        ASSERT_NE(up, nullptr);
        // Bit 31 of lParam is the transition flag, set when a key goes up.
        EXPECT_NE(up->lParam & (LPARAM{1} << 31), 0);
    }
    // Alt turns keys into system keys.
    recorder.messages.clear();
    Testing::PressKey(VK_MENU, true);
    Testing::PressKey('X', true);
    Testing::PressKey('X', false);
    Testing::PressKey(VK_MENU, false);
    PumpMessages();
    // Alt counts as a system key too: one message for VK_MENU and one for X.
    EXPECT_EQ(recorder.Count(WM_SYSKEYDOWN), 2);
    EXPECT_EQ(recorder.Count(WM_KEYDOWN), 0);
}

TEST_F(Win32WindowLayer, DpiFollowsTheAwarenessOfTheCreatingThread)
{
    // A window keeps the awareness its thread had at creation. This one is made while the thread
    // is still unaware, so it goes on reporting 96 after the thread has changed.
    HWND unaware = Make(recorder, nullptr, 0, RECT{0, 0, 10, 10});
    EXPECT_EQ(SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2), DPI_AWARENESS_CONTEXT_UNAWARE);
    HWND aware = Make(recorder, nullptr, 0, RECT{0, 0, 10, 10});
    HWND child = Make(recorder, aware, WS_CHILD, RECT{0, 0, 5, 5});
    recorder.messages.clear();
    // The messages are looked for without pumping in between. The top-level window gets
    // WM_DPICHANGED and its child WM_DPICHANGED_AFTERPARENT.
    Testing::SetSystemDpi(144);
    EXPECT_EQ(GetDpiForWindow(unaware), 96u);
    EXPECT_EQ(GetDpiForWindow(aware), 144u);
    EXPECT_EQ(Last(recorder, WM_DPICHANGED)->hwnd, aware);
    EXPECT_EQ(LOWORD(Last(recorder, WM_DPICHANGED)->wParam), 144);
    EXPECT_EQ(Last(recorder, WM_DPICHANGED_AFTERPARENT)->hwnd, child);
    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetWindowDpiAwarenessContext(aware)),
              DPI_AWARENESS_PER_MONITOR_AWARE);

    RECT frame{0, 0, 100, 100};
    AdjustWindowRectExForDpi(&frame, WS_CAPTION, FALSE, 0, 144);
    // The rectangle grows outwards from the client area, so the top edge moves from 0 up to -34.
    // The DPI is an argument here and does not come from a window or thread.
    EXPECT_EQ(frame.top, -(1 + 33));
    UINT x = 0, y = 0;
    EXPECT_EQ(GetDpiForMonitor(MonitorFromWindow(aware, MONITOR_DEFAULTTONULL), MDT_EFFECTIVE_DPI, &x, &y), S_OK);
    EXPECT_EQ(x, 144u);

    // Optional functions are found by module and name.
    HMODULE shcore = GetModuleHandleA("SHCore.dll");
    ASSERT_NE(shcore, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")),
              reinterpret_cast<void*>(&GetDpiForMonitor));
    // The function exists, but in user32: a lookup must not find it through the wrong module.
    EXPECT_EQ(GetProcAddress(shcore, "GetDpiForWindow"), nullptr);
    EXPECT_NE(GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow"), nullptr);
    Testing::SetShcoreLoaded(false);
    EXPECT_EQ(GetModuleHandleA("shcore.dll"), nullptr);
}

TEST_F(Win32WindowLayer, PropertiesAtomsAndMemoryBlocks)
{
    HWND hwnd = Make(recorder, nullptr, 0, RECT{});
    // Atom names ignore case, so both spellings give the same atom.
    const ATOM atom = GlobalAddAtomA("_TestProperty_");
    EXPECT_EQ(GlobalAddAtomA("_testproperty_"), atom);
    int value = 0;
    EXPECT_TRUE(SetPropA(hwnd, MAKEINTATOM(atom), &value));
    // The atom and its string name the same property.
    EXPECT_EQ(GetPropA(hwnd, "_TestProperty_"), &value);
    EXPECT_EQ(RemovePropA(hwnd, MAKEINTATOM(atom)), &value);
    EXPECT_EQ(GetPropA(hwnd, MAKEINTATOM(atom)), nullptr);
    EXPECT_EQ(GetPropA(nullptr, "_TestProperty_"), nullptr);

    HGLOBAL block = GlobalAlloc(GMEM_ZEROINIT, 8);
    auto* bytes = static_cast<uint64_t*>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(*bytes, 0u);
    // FALSE is no failure here: it says that no lock is left on the block.
    EXPECT_FALSE(GlobalUnlock(block));
    // GlobalFree answers null on success and the handle itself on failure, so freeing the same
    // block again below gives back block.
    EXPECT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalFree(block), block);
}

TEST_F(Win32WindowLayer, CursorsAreMadeFromMemory)
{
    // Each plane has one bit per pixel: 16 pixels make 2 bytes a row, for 16 rows. Set AND bits
    // with clear XOR bits leave the screen unchanged, so the cursor is fully transparent.
    BYTE andPlane[2 * 16];
    BYTE xorPlane[2 * 16] = {};
    std::fill(std::begin(andPlane), std::end(andPlane), BYTE{0xFF});
    HCURSOR cursor = CreateCursor(nullptr, 3, 4, 16, 16, andPlane, xorPlane);
    ASSERT_NE(cursor, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(cursor, &info));
    EXPECT_EQ(info.xHotspot, 3u);
    EXPECT_EQ(info.yHotspot, 4u);
    // Equal input still makes a cursor with a handle of its own, so destroying one leaves the
    // other usable.
    HCURSOR copy = CreateCursor(nullptr, 3, 4, 16, 16, andPlane, xorPlane);
    EXPECT_NE(copy, cursor);
    EXPECT_EQ(SetCursor(copy), nullptr);
    EXPECT_EQ(GetCursor(), copy);
    // Destroying the cursor in use also takes it off, after which GetCursor answers null.
    EXPECT_TRUE(DestroyCursor(copy));
    EXPECT_EQ(GetCursor(), nullptr);
    EXPECT_TRUE(DestroyCursor(cursor));
    EXPECT_FALSE(GetIconInfo(cursor, &info));

    // Hostile sizes and hot spots are refused.
    EXPECT_EQ(CreateCursor(nullptr, 0, 0, 0, 16, andPlane, xorPlane), nullptr);
    EXPECT_EQ(CreateCursor(nullptr, 16, 0, 16, 16, andPlane, xorPlane), nullptr);
    EXPECT_EQ(CreateCursor(nullptr, 0, 0, 100000, 16, andPlane, xorPlane), nullptr);
    EXPECT_EQ(CreateCursor(nullptr, 0, 0, 16, 16, nullptr, xorPlane), nullptr);

    // Shared system cursors stay.
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), arrow);
    // The call reports success but leaves the shared cursor alive, as the next check shows.
    EXPECT_TRUE(DestroyCursor(arrow));
    EXPECT_TRUE(GetIconInfo(arrow, &info));
}

TEST_F(Win32WindowLayer, SendWithTimeOutWithdrawsAMessageAHungThreadNeverTook)
{
    std::atomic<HWND> hwnd{nullptr};
    std::atomic<bool> release{false};
    std::thread owner([&] {
        // The window belongs to the thread that creates it, so only this thread can take what is
        // sent to it.
        hwnd = CreateRecordingWindow(&recorder);
        // Hung: no message is taken until released.
        WaitUntil([&] { return release.load(); });
        PumpMessages();
        DestroyWindow(hwnd);
    });
    ASSERT_TRUE(WaitUntil([&] { return hwnd.load() != nullptr; }));
    // 7 is a marker: a send that times out must leave it untouched.
    ULONG_PTR answer = 7;
    EXPECT_EQ(SendMessageTimeoutW(hwnd, WM_USER + 5, 0, 0, SMTO_NORMAL, 50, &answer), 0);
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    EXPECT_EQ(answer, 7u);
    // Once released, the thread pumps its queue, so a message still waiting there would be
    // recorded. Joining first makes sure that the count is final.
    release = true;
    owner.join();
    EXPECT_EQ(recorder.Count(WM_USER + 5), 0);

    // A thread that serves its messages answers in time.
    Recorder served;
    HWND own = CreateRecordingWindow(&served);
    served.handler = [](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
        // The result is set for every message but counts only where the handler returns true.
        result = 42;
        return message == WM_USER + 6;
    };
    // The sender needs a thread of its own, because this thread has to pump to serve its window.
    // The 20 seconds leave room for a slow machine, and answer is read only after the join.
    std::thread sender([&] { EXPECT_EQ(SendMessageTimeoutW(own, WM_USER + 6, 0, 0, SMTO_NORMAL, 20000, &answer), 1); });
    PumpUntil([&] { return served.Count(WM_USER + 6) == 1; });
    sender.join();
    EXPECT_EQ(answer, 42u);
    DestroyWindow(own);
}
