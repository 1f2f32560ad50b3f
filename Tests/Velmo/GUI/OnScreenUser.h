#pragma once

// A person in front of the window layer's presenter, for tests of modal elements on screen:
// its own Xvfb, the presenter started on it, and a second connection that reads the screen
// and gives real input through XTEST. The modal element runs on the test's thread while a
// script plays the user on another.
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Win32Testing.h"
#include "Platform/X11/X11Presenter.h"
#include "Support/SanitizedBuild.h"
#include "Support/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (Bool, None, Status) would clash with what comes before.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace Velmo::Tests
{
struct ScreenRect
{
    ::Window window = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int CentreX() const { return x + width / 2; }
    int CentreY() const { return y + height / 2; }
};

// The user's hands and eyes: a display connection of its own (one per thread).
class CScreenUser
{
public:
    explicit CScreenUser(const std::string& display) : connection(XOpenDisplay(display.c_str())) {}
    ~CScreenUser()
    {
        if (connection)
            XCloseDisplay(connection);
    }
    CScreenUser(const CScreenUser&) = delete;
    CScreenUser& operator=(const CScreenUser&) = delete;

    bool IsOpen() const { return connection != nullptr; }

    void MoveTo(int x, int y)
    {
        XTestFakeMotionEvent(connection, -1, x, y, CurrentTime);
        Settle();
    }
    void Click(int x, int y, unsigned button = 1)
    {
        MoveTo(x, y);
        XTestFakeButtonEvent(connection, button, True, CurrentTime);
        XTestFakeButtonEvent(connection, button, False, CurrentTime);
        Settle();
    }
    void DoubleClick(int x, int y)
    {
        MoveTo(x, y);
        for (int i = 0; i < 2; ++i)
        {
            XTestFakeButtonEvent(connection, 1, True, CurrentTime);
            XTestFakeButtonEvent(connection, 1, False, CurrentTime);
        }
        Settle();
    }
    void Press(KeySym symbol, bool shift = false)
    {
        const KeyCode shiftCode = XKeysymToKeycode(connection, XK_Shift_L);
        if (shift)
            XTestFakeKeyEvent(connection, shiftCode, True, CurrentTime);
        const KeyCode code = XKeysymToKeycode(connection, symbol);
        XTestFakeKeyEvent(connection, code, True, CurrentTime);
        XTestFakeKeyEvent(connection, code, False, CurrentTime);
        // Shift goes up at once, as a fast typist's does: the key may be read after it.
        if (shift)
            XTestFakeKeyEvent(connection, shiftCode, False, CurrentTime);
        Settle();
    }
    // A key with Ctrl held (Ctrl+A, say).
    void PressWithControl(KeySym symbol)
    {
        const KeyCode control = XKeysymToKeycode(connection, XK_Control_L);
        XTestFakeKeyEvent(connection, control, True, CurrentTime);
        const KeyCode code = XKeysymToKeycode(connection, symbol);
        XTestFakeKeyEvent(connection, code, True, CurrentTime);
        XTestFakeKeyEvent(connection, code, False, CurrentTime);
        XTestFakeKeyEvent(connection, control, False, CurrentTime);
        Settle();
    }
    // Types printable ASCII; capitals and the shifted signs with Shift.
    void Type(const std::string& text)
    {
        for (char c : text)
        {
            const bool shift =
                (c >= 'A' && c <= 'Z') || std::string("~!@#$%^&*()_+{}|:\"<>?").find(c) != std::string::npos;
            KeySym symbol = KeySym(static_cast<unsigned char>(c));
            if (c >= 'A' && c <= 'Z')
                symbol = KeySym(c - 'A' + 'a');
            Press(symbol, shift);
        }
    }

    // Mapped windows that bypass the window manager (menus, list pop-ups), bottom to top.
    std::vector<ScreenRect> Popups() { return Windows(true); }
    // Mapped managed windows (dialogs, top-level windows), bottom to top.
    std::vector<ScreenRect> Managed() { return Windows(false); }

    // Whether another client holds the pointer: a menu holds the keyboard before it shows, but
    // takes the pointer a moment after, and a click before then goes to what lies below. (A try
    // that finds it free lets go at once; the menu tries again.)
    bool PointerTaken()
    {
        const int result = XGrabPointer(connection, DefaultRootWindow(connection), False, 0, GrabModeAsync,
                                        GrabModeAsync, None, None, CurrentTime);
        if (result == GrabSuccess)
            XUngrabPointer(connection, CurrentTime);
        XSync(connection, False);
        return result == AlreadyGrabbed;
    }
    // The window that has the display's keyboard focus.
    ::Window Focus()
    {
        ::Window focus = 0;
        int revert = 0;
        XGetInputFocus(connection, &focus, &revert);
        return focus;
    }

    // Waits (bounded) until `done` holds for what the screen shows. The default bound is one a
    // sanitizer build on a busy machine meets: a tsan build at load 27 took over 10 s to show a
    // file dialog.
    static constexpr int WaitBound = Velmo::Tests::SanitizedBuild ? 120 : 30;
    bool WaitFor(const std::function<bool()>& done, int seconds = WaitBound)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done())
        {
            if (std::chrono::steady_clock::now() > limit)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // The colour (0xRRGGBB) of a screen pixel.
    uint32_t PixelAt(int x, int y)
    {
        XImage* image = XGetImage(connection, DefaultRootWindow(connection), x, y, 1, 1, AllPlanes, ZPixmap);
        if (!image)
            return 0;
        const uint32_t pixel = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
        XDestroyImage(image);
        return pixel;
    }

private:
    // Gives the presenter's reader time to turn the input into the layer's messages.
    void Settle()
    {
        XSync(connection, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }

    std::vector<ScreenRect> Windows(bool overrideRedirect)
    {
        std::vector<ScreenRect> found;
        ::Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(connection, DefaultRootWindow(connection), &rootReturn, &parent, &children, &count))
            return found;
        for (unsigned i = 0; i < count; ++i)
        {
            XWindowAttributes attributes{};
            if (XGetWindowAttributes(connection, children[i], &attributes) && attributes.map_state == IsViewable &&
                bool(attributes.override_redirect) == overrideRedirect)
                found.push_back({children[i], attributes.x, attributes.y, attributes.width, attributes.height});
        }
        if (children)
            XFree(children);
        return found;
    }

    ::Display* connection;
};

// Xvfb with the presenter on it; each test gets a fresh server.
class OnScreenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!xvfb.IsRunning())
            GTEST_SKIP() << xvfb.GetProblem();
        ASSERT_TRUE(Platform::X11::StartPresenter(xvfb.GetName().c_str()));
    }

    void TearDown() override
    {
        Platform::X11::StopPresenter();
        Win32::Testing::SetScreenSize(1920, 1080);
        Win32::Testing::ResetInput();
    }

    // How long the user waits, after the script, for the element to end before pressing Escape.
    static constexpr int EscapeAfter = Velmo::Tests::SanitizedBuild ? 15 : 2;

    // Runs `element` (the modal element, on this thread) while `script` plays the user on
    // another thread; when the script ends with the element still running, Escape is pressed
    // (a few times) so that a failed script cannot hang the test.
    template <typename Element>
    auto WithUser(const std::function<void(CScreenUser&)>& script, Element element)
    {
        std::atomic<bool> finished{false};
        std::thread user([&] {
            CScreenUser hands(xvfb.GetName());
            if (!hands.IsOpen())
                return;
            script(hands);
            // The element ends on the script's own keys when the program has read them: a slow
            // (sanitizer) build on a busy machine reads them long after they were typed, and an
            // Escape sent meanwhile would cancel what they chose. Only an element still open then
            // is cancelled.
            const auto escapeAfter = std::chrono::steady_clock::now() + std::chrono::seconds(EscapeAfter);
            while (!finished && std::chrono::steady_clock::now() < escapeAfter)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            for (int i = 0; i < 20 && !finished; ++i)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                if (!finished)
                    hands.Press(XK_Escape);
            }
        });
        auto result = element();
        finished = true;
        user.join();
        return result;
    }

    CXvfbDisplay xvfb{{"-screen", "0", "1024x768x24", "-dpi", "96"}};
};
} // namespace Velmo::Tests
