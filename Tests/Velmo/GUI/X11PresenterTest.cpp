// The window layer shown on an X display: each test starts its own Xvfb.
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Gdi.h"
#include "Platform/Win32/Win32Testing.h"
#include "Platform/Win32/WindowPresenter.h"
#include "Platform/X11/X11Presenter.h"
#include "Support/XvfbDisplay.h"
#include "Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

// Last: Xlib's macros (Bool, None, Status) would clash with what comes before.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace Velmo::Tests::X11PresenterTestLocal
{
namespace
{
namespace X11 = Platform::X11;

std::atomic<int> g_xErrors{0};
void CountLines(const char* line)
{
    if (std::string(line).find("X error") != std::string::npos)
        ++g_xErrors;
}

// Waits, pumping the layer's messages, until `done` holds (bounded).
bool PumpFor(const std::function<bool()>& done)
{
    return PumpUntil(done);
}

class X11Presenter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!xvfb.IsRunning())
            GTEST_SKIP() << xvfb.GetProblem();
        X11::SetLogSink(CountLines);
        ASSERT_TRUE(X11::StartPresenter(xvfb.GetName().c_str()));
        display = XOpenDisplay(xvfb.GetName().c_str());
        ASSERT_NE(display, nullptr);
    }

    void TearDown() override
    {
        if (display)
            XCloseDisplay(display);
        X11::StopPresenter();
        X11::SetLogSink(nullptr);
        Win32::Testing::SetSystemDpi(96);
        Win32::Testing::SetScreenSize(1920, 1080);
        Win32::Testing::ResetInput();
    }

    // The window's attributes once `done` holds for them (bounded); false otherwise.
    bool WaitForWindow(::Window window, const std::function<bool(const XWindowAttributes&)>& done)
    {
        return PumpFor([&] {
            XWindowAttributes attributes{};
            return XGetWindowAttributes(display, window, &attributes) && done(attributes);
        });
    }

    // Display input meeting window changes (one server start serves both parts of the test).
    void InputFloodWhileTheWindowChanges();

    CXvfbDisplay xvfb{{"-dpi", "120"}};
    ::Display* display = nullptr;
};

// The display's input thread and the window's thread meet: pointer events flood in while the
// window moves, repaints and finally goes away; a root made before the presenter started gets
// its X window when a child asks for a native one.
void X11Presenter::InputFloodWhileTheWindowChanges()
{
    X11::StopPresenter();
    Recorder recorder;
    recorder.handler = [](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT& result) {
        if (message != WM_PAINT)
            return false;
        PAINTSTRUCT paint;
        HDC hdc = BeginPaint(hwnd, &paint);
        RECT client{};
        GetClientRect(hwnd, &client);
        FillRect(hdc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        EndPaint(hwnd, &paint);
        result = 0;
        return true;
    };
    const HWND hwnd = CreateRecordingWindow(&recorder, nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 300, 200});
    const std::unique_ptr<HWND__, BOOL (*)(HWND)> closer(hwnd, [](HWND h) { return IsWindow(h) ? DestroyWindow(h) : TRUE; });
    const HWND child = CreateRecordingWindow(&recorder, hwnd, WS_CHILD | WS_VISIBLE, RECT{10, 10, 60, 60});
    ASSERT_TRUE(X11::StartPresenter(xvfb.GetName().c_str()));
    EXPECT_EQ(X11::GetXWindow(hwnd), 0u);
    ASSERT_NE(Win32::GetNativeWindow(child), 0u);
    EXPECT_NE(X11::GetXWindow(hwnd), 0u);

    std::atomic<bool> done{false};
    std::thread flood([&] {
        ::Display* input = XOpenDisplay(xvfb.GetName().c_str());
        for (int i = 0; input && !done && i < 300; ++i)
        {
            XTestFakeMotionEvent(input, 0, 20 + i % 250, 20 + i % 150, CurrentTime);
            if (i % 50 == 0)
                XSync(input, False);
        }
        if (input)
            XCloseDisplay(input);
    });
    // 60 changes at least, and on until the flood (whose thread a busy machine may start late)
    // has reached the window (bounded).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int i = 0; i < 60 || (recorder.Count(WM_MOUSEMOVE) == 0 && std::chrono::steady_clock::now() < deadline); ++i)
    {
        SetWindowPos(hwnd, nullptr, i % 40, i % 30, 300 - i % 20, 200, SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(hwnd, nullptr, FALSE);
        PumpMessages();
    }
    done = true;
    flood.join();
    PumpMessages();
    DestroyWindow(hwnd);
    EXPECT_EQ(X11::GetXWindow(hwnd), 0u);
    EXPECT_GT(recorder.Count(WM_MOUSEMOVE), 0);
}

TEST_F(X11Presenter, WindowIsShownPaintedMovedAndClosedFromTheDisplay)
{
    const DPI_AWARENESS_CONTEXT unaware = SetThreadDpiAwarenessContext(DPI_AWARENESS_CONTEXT_SYSTEM_AWARE);
    EXPECT_EQ(GetDpiForSystem(), 120u);
    SetThreadDpiAwarenessContext(unaware);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);

    // Declared before the windows that point at them: an assertion that fails leaves the
    // windows to the closer below, which must find their recorders alive.
    Recorder recorder, paintedRecorder, childRecorder;
    const HBRUSH brush = CreateSolidBrush(RGB(200, 30, 60));
    recorder.handler = [brush](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT& result) {
        if (message != WM_PAINT)
            return false;
        PAINTSTRUCT paint;
        HDC hdc = BeginPaint(hwnd, &paint);
        RECT client{};
        GetClientRect(hwnd, &client);
        FillRect(hdc, &client, brush);
        RECT corner{0, 0, 10, 10};
        FillRect(hdc, &corner, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        EndPaint(hwnd, &paint);
        result = 0;
        return true;
    };
    const HWND hwnd = CreateRecordingWindow(&recorder, nullptr, WS_POPUP | WS_VISIBLE, RECT{50, 40, 250, 190});
    ASSERT_TRUE(hwnd);
    const std::unique_ptr<HWND__, BOOL (*)(HWND)> closer(hwnd, [](HWND h) { return IsWindow(h) ? DestroyWindow(h) : TRUE; });
    SetWindowTextW(hwnd, u"Presented");
    ASSERT_TRUE(PumpFor([&] { return recorder.Count(WM_PAINT) > 0; }));
    const ::Window window = X11::GetXWindow(hwnd);
    ASSERT_NE(window, 0u);

    // Mapped where the layer has it, with its title, and showing the backing store.
    ASSERT_TRUE(WaitForWindow(window, [](const XWindowAttributes& a) {
        return a.map_state == IsViewable && a.x == 50 && a.y == 40 && a.width == 200 && a.height == 150;
    }));
    EXPECT_TRUE(PumpFor([&] {
        char* title = nullptr;
        const bool named = XFetchName(display, window, &title) && std::string(title) == "Presented";
        if (title)
            XFree(title);
        return named;
    }));
    int width = 0, height = 0;
    const std::vector<uint32_t> expected = Win32::Testing::ReadWindowPixels(hwnd, &width, &height);
    ASSERT_EQ(expected.size(), size_t(200 * 150));
    ASSERT_EQ(expected[0] & 0xFFFFFF, 0xFFFFFFu);
    ASSERT_EQ(expected[100 * 200 + 100] & 0xFFFFFF, 0xC81E3Cu);
    EXPECT_TRUE(PumpFor([&] {
        XImage* image = XGetImage(display, window, 0, 0, 200, 150, AllPlanes, ZPixmap);
        if (!image)
            return false;
        bool same = true;
        for (int y = 0; y < 150 && same; y += 7)
            for (int x = 0; x < 200 && same; x += 7)
                same = (XGetPixel(image, x, y) & 0xFFFFFF) == (expected[size_t(y * 200 + x)] & 0xFFFFFF);
        XDestroyImage(image);
        return same;
    }));

    // Moved, sized and hidden with the layer's window.
    SetWindowPos(hwnd, nullptr, 70, 60, 220, 100, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(WaitForWindow(window, [](const XWindowAttributes& a) {
        return a.x == 70 && a.y == 60 && a.width == 220 && a.height == 100;
    }));
    ShowWindow(hwnd, SW_HIDE);
    EXPECT_TRUE(WaitForWindow(window, [](const XWindowAttributes& a) { return a.map_state == IsUnmapped; }));
    ShowWindow(hwnd, SW_SHOW);
    ASSERT_TRUE(WaitForWindow(window, [](const XWindowAttributes& a) { return a.map_state == IsViewable; }));

    // A child's paint reaches the display without repainting its parent.
    const HBRUSH green = CreateSolidBrush(RGB(20, 200, 40));
    paintedRecorder.handler = [green](HWND child, UINT message, WPARAM, LPARAM, LRESULT& result) {
        if (message != WM_PAINT)
            return false;
        PAINTSTRUCT paint;
        HDC hdc = BeginPaint(child, &paint);
        RECT client{};
        GetClientRect(child, &client);
        FillRect(hdc, &client, green);
        EndPaint(child, &paint);
        result = 0;
        return true;
    };
    PumpMessages();
    const int parentPaints = recorder.Count(WM_PAINT);
    CreateRecordingWindow(&paintedRecorder, hwnd, WS_CHILD | WS_VISIBLE, RECT{150, 60, 200, 95});
    ASSERT_TRUE(PumpFor([&] { return paintedRecorder.Count(WM_PAINT) > 0; }));
    EXPECT_EQ(recorder.Count(WM_PAINT), parentPaints);
    EXPECT_TRUE(PumpFor([&] {
        XImage* image = XGetImage(display, window, 0, 0, 220, 100, AllPlanes, ZPixmap);
        if (!image)
            return false;
        const bool shown = (XGetPixel(image, 160, 70) & 0xFFFFFF) == 0x14C828 &&
                           (XGetPixel(image, 100, 50) & 0xFFFFFF) == 0xC81E3C;
        XDestroyImage(image);
        return shown;
    }));

    // A child hands out a native window over its client area, inside the top-level one.
    const HWND child = CreateRecordingWindow(&childRecorder, hwnd, WS_CHILD | WS_VISIBLE, RECT{20, 10, 120, 60});
    const auto native = ::Window(Win32::GetNativeWindow(child));
    ASSERT_NE(native, 0u);
    EXPECT_EQ(Win32::GetNativeWindow(child), native);
    ::Window rootWindow = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(display, native, &rootWindow, &parent, &children, &count));
    if (children)
        XFree(children);
    EXPECT_EQ(parent, window);
    SetWindowPos(child, nullptr, 30, 15, 50, 40, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(WaitForWindow(native, [](const XWindowAttributes& a) {
        return a.x == 30 && a.y == 15 && a.width == 50 && a.height == 40 && a.map_state == IsViewable;
    }));

    // Pointer and keyboard of the display reach the window as the layer's messages.
    XTestFakeMotionEvent(display, DefaultScreen(display), 70 + 120, 60 + 30, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XTestFakeButtonEvent(display, 4, True, CurrentTime);
    XTestFakeButtonEvent(display, 4, False, CurrentTime);
    // The key is held past the server's repeat delay, as a test kept off its core between
    // press and release holds it: the test displays do not repeat keys, so it is one press.
    const KeyCode keyA = XKeysymToKeycode(display, XK_a);
    XTestFakeKeyEvent(display, keyA, True, CurrentTime);
    XSync(display, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(900));
    XTestFakeKeyEvent(display, keyA, False, CurrentTime);
    XFlush(display);
    ASSERT_TRUE(PumpFor([&] { return recorder.Count(WM_KEYUP) > 0; }));
    std::vector<Received> received;
    {
        std::lock_guard<std::mutex> lock(recorder.mutex);
        received = recorder.messages;
    }
    bool clicked = false, wheeled = false, keyed = false;
    for (const Received& m : received)
    {
        if (m.message == WM_LBUTTONDOWN)
            clicked = LOWORD(m.lParam) == 120 && HIWORD(m.lParam) == 30;
        wheeled = wheeled || (m.message == WM_MOUSEWHEEL && short(HIWORD(m.wParam)) == 120);
        keyed = keyed || (m.message == WM_KEYDOWN && m.wParam == 'A');
    }
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(wheeled);
    EXPECT_TRUE(keyed);
    EXPECT_EQ(recorder.Count(WM_KEYDOWN), 1);
    EXPECT_GT(recorder.Count(WM_LBUTTONUP), 0);

    // An X error (here on a window that does not exist) is logged, not fatal.
    XMapWindow(display, 0x3FFFFF0);
    XSync(display, False);
    EXPECT_GT(g_xErrors.load(), 0);

    // Foreign code that destroys the native window it was given leaves the layer's windows
    // working: the presenter's later requests on it fail with logged errors only.
    const int errorsBefore = g_xErrors.load();
    XDestroyWindow(display, native);
    XSync(display, False);
    SetWindowPos(child, nullptr, 35, 20, 40, 30, SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_TRUE(PumpFor([&] { return g_xErrors.load() > errorsBefore; }));
    EXPECT_TRUE(IsWindow(child));

    // Closing from the display closes the layer's window, which takes its X window along.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    XSendEvent(display, window, False, NoEventMask, &close);
    XFlush(display);
    ASSERT_TRUE(PumpFor([&] { return !IsWindow(hwnd); }));
    EXPECT_GT(recorder.Count(WM_CLOSE), 0);
    EXPECT_EQ(X11::GetXWindow(hwnd), 0u);
    DeleteObject(brush);
    DeleteObject(green);

    InputFloodWhileTheWindowChanges();
}

// A new window's id names a window the server knows by the time the layer hands it out, also
// to a client whose requests the server serves first: here one that holds the server grabbed
// while the window is made, so that the presenter's requests wait and its own go ahead.
TEST_F(X11Presenter, ANewWindowExistsOnTheServerWhenItsIdIsHandedOut)
{
    ::Display* other = XOpenDisplay(xvfb.GetName().c_str());
    ASSERT_NE(other, nullptr);
    std::atomic<bool> grabbed{false};
    std::atomic<::Window> handedOut{0};
    std::atomic<int> found{-1}; // the other client's look-up of the id: 1 found, 0 refused
    std::thread client([&] {
        XGrabServer(other);
        XSync(other, False);
        grabbed = true;
        // An id handed out while the grab holds is looked up at once, ahead of anything the
        // presenter has sent since; otherwise the grab ends after a while and the id is
        // looked up when it comes.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (!handedOut.load() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (!handedOut.load())
        {
            XUngrabServer(other);
            XSync(other, False);
            while (!handedOut.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        XWindowAttributes attributes{};
        found = XGetWindowAttributes(other, handedOut.load(), &attributes) ? 1 : 0;
        XUngrabServer(other);
        XSync(other, False);
    });
    while (!grabbed.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Recorder recorder;
    const HWND hwnd = CreateRecordingWindow(&recorder, nullptr, WS_POPUP | WS_VISIBLE, RECT{10, 10, 60, 40});
    const ::Window window = X11::GetXWindow(hwnd);
    EXPECT_NE(window, 0u);
    handedOut = window ? window : ::Window(1);
    client.join();
    EXPECT_EQ(found.load(), 1);
    DestroyWindow(hwnd);
    XCloseDisplay(other);
}

// Every close sent by another client reaches the layer, also when the layer's own request
// reads it off the presenter's connection before the presenter's reader sees it; the
// presenter then stops with the window alive and display events still on their way, and the
// window outlives it, headless.
TEST_F(X11Presenter, EveryCloseArrivesWhileTheConnectionIsBusyAndStoppingLeavesLiveWindows)
{
    Recorder recorder;
    std::atomic<int> closes{0};
    recorder.handler = [&closes](HWND, UINT message, WPARAM, LPARAM, LRESULT& result) {
        if (message != WM_CLOSE)
            return false;
        ++closes; // kept open
        result = 0;
        return true;
    };
    const HWND hwnd = CreateRecordingWindow(&recorder, nullptr, WS_POPUP | WS_VISIBLE, RECT{10, 10, 60, 40});
    const std::unique_ptr<HWND__, BOOL (*)(HWND)> closer(hwnd, [](HWND h) { return IsWindow(h) ? DestroyWindow(h) : TRUE; });
    const ::Window window = X11::GetXWindow(hwnd);
    ASSERT_NE(window, 0u);

    const auto sendClose = [&](::Display* to) {
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = window;
        close.xclient.message_type = XInternAtom(to, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = long(XInternAtom(to, "WM_DELETE_WINDOW", False));
        XSendEvent(to, window, False, NoEventMask, &close);
        XFlush(to);
    };
    // Each close meets a round trip on the presenter's connection (a native window handed
    // out), which may read it off the connection; then the connection stays quiet until the
    // close has arrived.
    constexpr int kCloses = 100;
    for (int i = 0; i < kCloses && closes.load() == i; ++i)
    {
        sendClose(display);
        const HWND child = CreateRecordingWindow(&recorder, hwnd, WS_CHILD, RECT{0, 0, 5, 5});
        Win32::GetNativeWindow(child);
        PumpFor([&] { return closes.load() > i; });
    }
    EXPECT_EQ(closes.load(), kCloses);

    // Stopping with the window alive and closes, moves and exposures still on their way.
    for (int i = 0; i < 20; ++i)
    {
        sendClose(display);
        XTestFakeMotionEvent(display, DefaultScreen(display), 20 + i, 20, CurrentTime);
        SetWindowPos(hwnd, nullptr, 10 + i, 10, 50, 30, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    XSync(display, False);
    X11::StopPresenter();
    EXPECT_FALSE(X11::IsPresenting());
    EXPECT_EQ(X11::GetXWindow(hwnd), 0u);
    PumpMessages();
    ASSERT_TRUE(IsWindow(hwnd));
    SetWindowPos(hwnd, nullptr, 0, 0, 80, 50, SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(hwnd, nullptr, FALSE);
    PumpMessages();
    XWindowAttributes attributes{};
    EXPECT_FALSE(XGetWindowAttributes(display, window, &attributes)); // taken off the display
    EXPECT_TRUE(DestroyWindow(hwnd));
}

// A pop-up that takes the display's pointer and keyboard hears a click outside every window of
// the program (a menu closes on it) and the keys; given back, other clients may grab again.
TEST_F(X11Presenter, APopUpGrabsTheDisplaysInputUntilItGivesItBack)
{
    Recorder recorder;
    const HWND popup = CreateRecordingWindow(&recorder, nullptr, WS_POPUP | WS_VISIBLE, RECT{100, 100, 200, 160});
    const std::unique_ptr<HWND__, BOOL (*)(HWND)> closer(popup, [](HWND h) { return IsWindow(h) ? DestroyWindow(h) : TRUE; });
    const HWND hidden = CreateRecordingWindow(&recorder, nullptr, WS_POPUP, RECT{0, 0, 10, 10});
    EXPECT_FALSE(X11::GrabInputFor(hidden));
    DestroyWindow(hidden);
    ASSERT_TRUE(X11::GrabInputFor(popup));
    SetCapture(popup);
    SetFocus(popup);
    ::Display* other = XOpenDisplay(xvfb.GetName().c_str());
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(XGrabPointer(other, DefaultRootWindow(other), False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                           None, None, CurrentTime),
              AlreadyGrabbed);
    XTestFakeMotionEvent(display, DefaultScreen(display), 500, 400, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    const KeyCode escape = XKeysymToKeycode(display, XK_Escape);
    XTestFakeKeyEvent(display, escape, True, CurrentTime);
    XTestFakeKeyEvent(display, escape, False, CurrentTime);
    XFlush(display);
    ASSERT_TRUE(PumpFor([&] { return recorder.Count(WM_KEYUP) > 0 && recorder.Count(WM_LBUTTONUP) > 0; }));
    {
        std::lock_guard<std::mutex> lock(recorder.mutex);
        for (const Received& m : recorder.messages)
        {
            if (m.message == WM_LBUTTONDOWN)
            {
                EXPECT_EQ(m.lParam, MAKELPARAM(400, 300)); // outside the pop-up's client area
            }
        }
    }
    ReleaseCapture();
    X11::ReleaseInputGrab();
    XSync(display, False);
    EXPECT_EQ(XGrabPointer(other, DefaultRootWindow(other), False, ButtonPressMask, GrabModeAsync, GrabModeAsync,
                           None, None, CurrentTime),
              GrabSuccess);
    XUngrabPointer(other, CurrentTime);
    XCloseDisplay(other);
}

// Only what a paint changed goes to the display: a child repainted whole with the same pixels
// sends nothing, and one whose small square changed sends that square. A mark the test draws
// on the X window over the child's unchanged pixels shows what was not sent again.
TEST_F(X11Presenter, ARepaintSendsOnlyThePixelsItChanged)
{
    Recorder parentRecorder, childRecorder;
    const HBRUSH red = CreateSolidBrush(RGB(200, 30, 60));
    const HBRUSH blue = CreateSolidBrush(RGB(20, 40, 200));
    const HBRUSH green = CreateSolidBrush(RGB(20, 200, 40));
    std::atomic<HBRUSH> square{blue};
    const auto filler = [](HBRUSH brush, const std::atomic<HBRUSH>* inner) {
        return [brush, inner](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT& result) {
            if (message != WM_PAINT)
                return false;
            PAINTSTRUCT paint;
            HDC hdc = BeginPaint(hwnd, &paint);
            RECT client{};
            GetClientRect(hwnd, &client);
            FillRect(hdc, &client, brush);
            if (inner)
            {
                const RECT area{10, 10, 20, 20};
                FillRect(hdc, &area, inner->load());
            }
            EndPaint(hwnd, &paint);
            result = 0;
            return true;
        };
    };
    parentRecorder.handler = filler(red, nullptr);
    childRecorder.handler = filler(blue, &square);
    const HWND hwnd =
        CreateRecordingWindow(&parentRecorder, nullptr, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, RECT{30, 30, 230, 180});
    const std::unique_ptr<HWND__, BOOL (*)(HWND)> closer(hwnd, [](HWND h) { return IsWindow(h) ? DestroyWindow(h) : TRUE; });
    const HWND child = CreateRecordingWindow(&childRecorder, hwnd, WS_CHILD | WS_VISIBLE, RECT{40, 30, 120, 90});
    ASSERT_TRUE(PumpFor([&] { return childRecorder.Count(WM_PAINT) > 0; }));
    const ::Window window = X11::GetXWindow(hwnd);
    ASSERT_NE(window, 0u);
    // The display's pixel at a point of the top-level window.
    const auto pixel = [&](int x, int y) {
        XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return 0ul;
        const unsigned long value = XGetPixel(image, 0, 0) & 0xFFFFFF;
        XDestroyImage(image);
        return value;
    };
    ASSERT_TRUE(PumpFor([&] { return pixel(5, 5) == 0xC81E3C && pixel(80, 70) == 0x1428C8; }));

    const GC gc = XCreateGC(display, window, 0, nullptr);
    XSetForeground(display, gc, 0xFFFF00);
    // Drawn again until it stays: the server may still be serving the presenter's first puts
    // (sent on its own connection).
    ASSERT_TRUE(PumpFor([&] {
        XFillRectangle(display, window, gc, 42, 32, 4, 4);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return pixel(43, 33) == 0xFFFF00u;
    }));

    int paints = childRecorder.Count(WM_PAINT);
    InvalidateRect(child, nullptr, FALSE);
    ASSERT_TRUE(PumpFor([&] { return childRecorder.Count(WM_PAINT) > paints; }));
    paints = childRecorder.Count(WM_PAINT);
    square = green;
    InvalidateRect(child, nullptr, FALSE);
    ASSERT_TRUE(PumpFor([&] { return childRecorder.Count(WM_PAINT) > paints; }));
    // The square is on the display at the child's place; the mark was never painted over.
    EXPECT_TRUE(PumpFor([&] { return pixel(55, 45) == 0x14C828; }));
    EXPECT_EQ(pixel(43, 33), 0xFFFF00u);
    EXPECT_EQ(pixel(80, 70), 0x1428C8u);

    // A paint of the whole top-level window (which leaves its child's area alone) sends what
    // differs there too: the mark stays.
    paints = parentRecorder.Count(WM_PAINT);
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    ASSERT_TRUE(PumpFor([&] { return parentRecorder.Count(WM_PAINT) > paints; }));
    XSync(display, False);
    EXPECT_EQ(pixel(43, 33), 0xFFFF00u);

    XFreeGC(display, gc);
    DeleteObject(red);
    DeleteObject(blue);
    DeleteObject(green);
}

// A double click that the program reads late (its window's thread busy after the first
// press) is still the double click the person made: the display's times of the presses are
// 2 ms apart, though the second is read 700 ms after the first.
TEST_F(X11Presenter, ADoubleClickReadLateIsADoubleClick)
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = &RecordingProc;
    windowClass.lpszClassName = u"VelmoDoubleClicks";
    RegisterClassExW(&windowClass);
    Recorder recorder;
    // Each press comes with the pointer's place, for which the presenter sends the window its
    // cursor question and waits for the answer: the second such question after the presses
    // were made (the first press read) is answered late.
    bool armed = false, held = false;
    int questions = 0;
    recorder.handler = [&](HWND, UINT message, WPARAM, LPARAM, LRESULT&) {
        if (message == WM_SETCURSOR && armed && ++questions == 2)
        {
            held = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(700));
        }
        return false;
    };
    const HWND hwnd = CreateWindowExW(0, u"VelmoDoubleClicks", u"", WS_POPUP | WS_VISIBLE, 50, 40, 200, 150, nullptr,
                                      nullptr, nullptr, &recorder);
    ASSERT_TRUE(hwnd);
    const std::unique_ptr<HWND__, BOOL (*)(HWND)> closer(hwnd, [](HWND h) { return IsWindow(h) ? DestroyWindow(h) : TRUE; });
    const ::Window window = X11::GetXWindow(hwnd);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(WaitForWindow(window, [](const XWindowAttributes& a) { return a.map_state == IsViewable; }));
    XTestFakeMotionEvent(display, DefaultScreen(display), 120, 100, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(PumpFor([&] { return recorder.Count(WM_MOUSEMOVE) > 0; }));
    armed = true;
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, 2);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(PumpFor([&] { return recorder.Count(WM_LBUTTONUP) >= 2; }));
    EXPECT_TRUE(held);
    EXPECT_EQ(recorder.Count(WM_LBUTTONDBLCLK), 1);
    EXPECT_EQ(recorder.Count(WM_LBUTTONDOWN), 1);
}

// Without a display, or switched off, the layer stays headless.
// A window shown while its thread is busy is heard of late by the presenter, which waits for
// that thread: by then the person may have clicked another window. That click stays whole: its
// window keeps the keyboard from the press through the release and after, and the late window
// does not take it.
TEST_F(X11Presenter, AWindowShownLateLeavesTheKeyboardWhereThePersonClickedSince)
{
    Recorder clickedRecorder, lateRecorder;
    const auto closer = [](HWND h) { return IsWindow(h) ? DestroyWindow(h) : TRUE; };
    const HWND clicked = CreateRecordingWindow(&clickedRecorder, nullptr, WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                               RECT{20, 20, 320, 220});
    const std::unique_ptr<HWND__, BOOL (*)(HWND)> closeClicked(clicked, closer);
    const HWND late = CreateRecordingWindow(&lateRecorder, nullptr, WS_OVERLAPPEDWINDOW, RECT{400, 20, 700, 220});
    const std::unique_ptr<HWND__, BOOL (*)(HWND)> closeLate(late, closer);
    const auto focusOnDisplay = [&] {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        return focus;
    };
    ASSERT_TRUE(PumpFor([&] { return focusOnDisplay() == X11::GetXWindow(clicked) && GetFocus() == clicked; }));

    // Shown, and its thread (this one) takes no message until the click has been made.
    ShowWindow(late, SW_SHOWNA);
    const ::Window lateWindow = X11::GetXWindow(late);
    ASSERT_NE(lateWindow, 0u);
    ASSERT_TRUE(WaitUntil([&] {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display, lateWindow, &attributes) && attributes.map_state == IsViewable;
    }));
    POINT point{150, 100};
    ClientToScreen(clicked, &point);
    XTestFakeMotionEvent(display, DefaultScreen(display), point.x, point.y, CurrentTime);
    XTestFakeButtonEvent(display, 3, True, CurrentTime);
    XTestFakeButtonEvent(display, 3, False, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(PumpFor([&] { return clickedRecorder.Count(WM_RBUTTONUP) > 0; }));
    // A move after the click: once it arrives, so has what the display did before it.
    XTestFakeMotionEvent(display, DefaultScreen(display), point.x + 20, point.y, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(PumpFor([&] {
        std::lock_guard<std::mutex> lock(clickedRecorder.mutex);
        for (const Received& m : clickedRecorder.messages)
            if (m.message == WM_MOUSEMOVE && m.lParam == MAKELPARAM(170, 100))
                return true;
        return false;
    }));

    std::vector<UINT> sincePress = clickedRecorder.Sequence();
    sincePress.erase(sincePress.begin(), std::find(sincePress.begin(), sincePress.end(), UINT(WM_RBUTTONDOWN)));
    ASSERT_FALSE(sincePress.empty());
    EXPECT_EQ(std::count(sincePress.begin(), sincePress.end(), UINT(WM_KILLFOCUS)), 0)
        << "the clicked window lost the keyboard during or after its click";
    EXPECT_EQ(lateRecorder.Count(WM_SETFOCUS), 0);
    EXPECT_EQ(GetFocus(), clicked);
    EXPECT_EQ(focusOnDisplay(), X11::GetXWindow(clicked));
}

TEST(X11PresenterHeadless, StaysHeadlessWithoutADisplay)
{
    EXPECT_FALSE(X11::StartPresenter(""));
    X11::SetLogSink([](const char*) {});
    EXPECT_FALSE(X11::StartPresenter(":65000"));
    X11::SetLogSink(nullptr);
    setenv("VELMO_HEADLESS", "1", 1);
    EXPECT_TRUE(X11::IsDisplaySwitchedOff());
    EXPECT_FALSE(X11::StartPresenter(":0"));
    unsetenv("VELMO_HEADLESS");
    EXPECT_FALSE(X11::IsPresenting());

    Recorder recorder;
    const HWND hwnd = CreateRecordingWindow(&recorder, nullptr, WS_POPUP | WS_VISIBLE, RECT{0, 0, 50, 50});
    const HWND child = CreateRecordingWindow(&recorder, hwnd, WS_CHILD | WS_VISIBLE, RECT{0, 0, 20, 20});
    EXPECT_EQ(Win32::GetNativeWindow(child), 0u);
    EXPECT_EQ(X11::GetXWindow(hwnd), 0u);
    DestroyWindow(hwnd);
}

} // namespace
} // namespace Velmo::Tests::X11PresenterTestLocal
