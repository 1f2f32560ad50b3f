// Where a managed window stands while a window manager frames and moves it. The manager is the
// test's own connection holding the display's redirect, so that it answers each request of the
// presenter when the test says: the order of the display's notices is the test's, not the
// machine's.
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Platform/X11/X11Presenter.h"
#include "Support/XvfbDisplay.h"
#include "Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Last: Xlib's macros (Bool, None, Status) would clash with what comes before.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace Velmo::Tests::X11WindowPlacesTestLocal
{
namespace
{
// The frame the scripted manager puts around a window: a border of 1 and a title bar of 20.
constexpr int kPlacesBorder = 1, kPlacesTitle = 20;

class X11WindowPlaces : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!xvfb.IsRunning())
            GTEST_SKIP() << xvfb.GetProblem();
        manager = XOpenDisplay(xvfb.GetName().c_str());
        ASSERT_NE(manager, nullptr);
        root = DefaultRootWindow(manager);
        XSelectInput(manager, root, SubstructureRedirectMask | SubstructureNotifyMask);
        XSync(manager, False);
        Platform::X11::SetLogSink([](const char*) {});
        ASSERT_TRUE(Platform::X11::StartPresenter(xvfb.GetName().c_str()));
    }

    void TearDown() override
    {
        Platform::X11::StopPresenter();
        Platform::X11::SetLogSink(nullptr);
        if (manager)
            XCloseDisplay(manager);
        Win32::Testing::SetScreenSize(1920, 1080);
        Win32::Testing::ResetInput();
    }

    // The next request of `type` the presenter made of the manager for `window`, waited for while
    // the layer's messages run; false when none came.
    bool AwaitRequest(int type, ::Window window, XEvent& event)
    {
        struct Wanted
        {
            int type;
            ::Window window;
        } wanted{type, window};
        return PumpUntil([&] {
            return XCheckIfEvent(
                       manager, &event,
                       [](::Display*, XEvent* queued, XPointer argument) -> int {
                           const auto* want = reinterpret_cast<const Wanted*>(argument);
                           if (queued->type != want->type)
                               return False;
                           const ::Window of = queued->type == MapRequest ? queued->xmaprequest.window
                                                                          : queued->xconfigurerequest.window;
                           return of == want->window ? True : False;
                       },
                       reinterpret_cast<XPointer>(&wanted)) != 0;
        });
    }

    // Takes the requests made so far: maps every window asked for, and keeps the position of
    // each move asked for `window` in `requestedMoves`.
    void ServeRequests(::Window window)
    {
        XSync(manager, False);
        while (XPending(manager))
        {
            XEvent event;
            XNextEvent(manager, &event);
            if (event.type == MapRequest)
                XMapWindow(manager, event.xmaprequest.window);
            else if (event.type == ConfigureRequest && event.xconfigurerequest.window == window &&
                     (event.xconfigurerequest.value_mask & (CWX | CWY)))
                requestedMoves.emplace_back(event.xconfigurerequest.x, event.xconfigurerequest.y);
        }
    }

    // The manager puts the frame where the dialog's inside stands at `at` and tells it so; then
    // the layer has the dialog there, did not put it anywhere else since `mark`, and the
    // presenter asked the manager for no other place.
    void PlaceAndExpect(HWND dialog, ::Window dialogX, ::Window frame, Recorder& recorder, size_t mark, POINT at)
    {
        RECT client{};
        GetClientRect(dialog, &client);
        XMoveWindow(manager, frame, at.x - kPlacesBorder, at.y - kPlacesTitle);
        Tell(dialogX, at.x, at.y, client.right, client.bottom);
        ASSERT_TRUE(AllNoticesRead(dialogX, recorder));
        ServeRequests(dialogX);
        EXPECT_EQ(ClientOrigin(dialog).x, at.x);
        EXPECT_EQ(ClientOrigin(dialog).y, at.y);
        EXPECT_EQ(MovesElsewhere(recorder, mark, at), "") << "the layer put the dialog there";
        for (const auto& [x, y] : requestedMoves)
            ADD_FAILURE() << "the presenter asked the manager to move the dialog to " << x << "," << y;
        requestedMoves.clear();
    }

    // The manager's word to the window that it stands at `x`,`y` on the screen (ICCCM's
    // synthetic notice).
    void Tell(::Window window, int x, int y, int width, int height)
    {
        XEvent notice{};
        notice.xconfigure.type = ConfigureNotify;
        notice.xconfigure.event = window;
        notice.xconfigure.window = window;
        notice.xconfigure.x = x;
        notice.xconfigure.y = y;
        notice.xconfigure.width = width;
        notice.xconfigure.height = height;
        XSendEvent(manager, window, False, StructureNotifyMask, &notice);
    }

    // Until the presenter has read everything the display sent the window so far: a close
    // sent last reaches the layer after it (the recorder keeps the window open).
    bool AllNoticesRead(::Window window, Recorder& recorder)
    {
        const int closes = recorder.Count(WM_CLOSE);
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = window;
        close.xclient.message_type = XInternAtom(manager, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = long(XInternAtom(manager, "WM_DELETE_WINDOW", False));
        XSendEvent(manager, window, False, NoEventMask, &close);
        XFlush(manager);
        return PumpUntil([&] { return recorder.Count(WM_CLOSE) > closes; });
    }

    // The places other than `expected` the layer moved a window to since `mark` (WM_MOVE, the
    // client's origin), as text.
    static std::string MovesElsewhere(Recorder& recorder, size_t mark, POINT expected)
    {
        std::string moves;
        std::lock_guard<std::mutex> lock(recorder.mutex);
        for (size_t i = mark; i < recorder.messages.size(); ++i)
        {
            const Received& m = recorder.messages[i];
            if (m.message == WM_MOVE && (short(LOWORD(m.lParam)) != expected.x || short(HIWORD(m.lParam)) != expected.y))
                moves += " " + std::to_string(short(LOWORD(m.lParam))) + "," + std::to_string(short(HIWORD(m.lParam)));
        }
        return moves;
    }
    static size_t Mark(Recorder& recorder)
    {
        std::lock_guard<std::mutex> lock(recorder.mutex);
        return recorder.messages.size();
    }

    bool KeyboardOn(::Window window)
    {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(manager, &focus, &revert);
        return focus == window;
    }

    static POINT ClientOrigin(HWND hwnd)
    {
        POINT origin{0, 0};
        ClientToScreen(hwnd, &origin);
        return origin;
    }

    CXvfbDisplay xvfb;
    ::Display* manager = nullptr;
    std::vector<std::pair<int, int>> requestedMoves;
    ::Window root = 0;
};

// A dialog framed by a manager stays where the layer put it: the manager's notices (a real one
// sent before the frame took the window, read while the frame is still being placed; one that
// answers an earlier request and arrives after the layer moved the window; a pointer event from
// before the manager carried out the move) never move it to where they were made. Once a notice
// told the presenter such a place, the layer put the dialog there and asked the manager for it,
// as a busy machine showed: the title bar above the screen.
TEST_F(X11WindowPlaces, AFramedDialogStaysWhereTheLayerPutsIt)
{
    Recorder ownerRecorder, dialogRecorder;
    dialogRecorder.handler = [](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
        result = 0;
        return message == WM_CLOSE;
    };
    const HWND owner = CreateRecordingWindow(&ownerRecorder, nullptr, WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                                             RECT{40, 60, 240, 160});
    const HWND dialog = CreateRecordingWindow(&dialogRecorder, owner, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                                              RECT{300, 220, 500, 320});
    const std::unique_ptr<HWND__, BOOL (*)(HWND)> closer(owner, [](HWND h) { return IsWindow(h) ? DestroyWindow(h) : TRUE; });
    const auto dialogX = ::Window(Platform::X11::GetXWindow(dialog));
    ASSERT_NE(dialogX, 0u);
    RECT client{};
    GetClientRect(dialog, &client);
    const int width = client.right, height = client.bottom;
    const POINT placed = ClientOrigin(dialog);

    // The manager takes the dialog in: makes its frame at the screen's corner, restacks the
    // dialog (a real notice, in the screen's coordinates while the root holds it), frames it and
    // shows it. Requests of the dialog inside the frame come to the manager too.
    // The owner is shown as it is, and takes the keyboard first.
    const auto ownerX = ::Window(Platform::X11::GetXWindow(owner));
    XEvent request;
    ASSERT_TRUE(AwaitRequest(MapRequest, ownerX, request));
    XMapWindow(manager, ownerX);
    ASSERT_TRUE(PumpUntil([&] { return KeyboardOn(ownerX); })) << "the shown owner did not get the keyboard";
    ASSERT_TRUE(AwaitRequest(MapRequest, dialogX, request));
    size_t mark = Mark(dialogRecorder);
    const ::Window frame = XCreateSimpleWindow(manager, root, 0, 0, unsigned(width + 2 * kPlacesBorder),
                                               unsigned(height + kPlacesTitle + kPlacesBorder), 0, 0, 0);
    XSelectInput(manager, frame, SubstructureRedirectMask | SubstructureNotifyMask);
    XRaiseWindow(manager, dialogX);
    XReparentWindow(manager, dialogX, frame, kPlacesBorder, kPlacesTitle);
    XMapWindow(manager, dialogX);
    XMapWindow(manager, frame);
    XSync(manager, False);
    // The presenter gives a dialog it sees shown the keyboard: it has read the notices before.
    // Only then is the frame placed around the dialog, and the manager tells where it stands.
    ASSERT_TRUE(PumpUntil([&] {
        ServeRequests(dialogX);
        return KeyboardOn(dialogX);
    })) << "the shown dialog did not get the keyboard";
    PlaceAndExpect(dialog, dialogX, frame, dialogRecorder, mark, placed);

    // The layer moves the dialog; before the manager carries the move out, the display tells
    // the place the dialog had.
    struct Case
    {
        const char* what;
        bool pointer;
    };
    const Case cases[] = {{"the manager's answer to an earlier request", false}, {"a pointer event", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const POINT from = ClientOrigin(dialog);
        RECT rect{};
        GetWindowRect(dialog, &rect);
        const int step = c.pointer ? -120 : 150;
        mark = Mark(dialogRecorder);
        SetWindowPos(dialog, nullptr, rect.left + step, rect.top + step / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        const POINT to = ClientOrigin(dialog);
        ASSERT_TRUE(AwaitRequest(ConfigureRequest, dialogX, request));
        ASSERT_EQ(request.xconfigurerequest.x, to.x);
        ASSERT_EQ(request.xconfigurerequest.y, to.y);
        if (c.pointer)
        {
            const int movesSeen = dialogRecorder.Count(WM_MOUSEMOVE);
            XTestFakeMotionEvent(manager, DefaultScreen(manager), from.x + 10, from.y + 10, CurrentTime);
            XSync(manager, False);
            ASSERT_TRUE(PumpUntil([&] { return dialogRecorder.Count(WM_MOUSEMOVE) > movesSeen; }));
        }
        else
            Tell(dialogX, from.x, from.y, width, height);
        PlaceAndExpect(dialog, dialogX, frame, dialogRecorder, mark, to);
    }
    // A place the manager chose itself (the person dragged the frame) is the layer's too.
    PlaceAndExpect(dialog, dialogX, frame, dialogRecorder, Mark(dialogRecorder), POINT{500, 400});
}

} // namespace
} // namespace Velmo::Tests::X11WindowPlacesTestLocal
