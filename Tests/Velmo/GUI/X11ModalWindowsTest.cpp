// Modal windows and window management on a real X display, answered with real input (XTEST):
// each case runs on its own Xvfb, once without a window manager and once under openbox. The
// modal loop runs on the test's thread; a driver thread waits for what a person would see and
// types or clicks on its own connection, as a person would.
#include "Platform/Shell/Dialogs.h"
#include "Platform/Win32/Win32.h"
#include "Platform/Win32/Dialogs.h"
#include "Platform/Win32/Gdi.h"
#include "Platform/Win32/MessageBox.h"
#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/Win32Testing.h"
#include "Platform/X11/X11Presenter.h"
#include "Support/XvfbDisplay.h"
#include "Velmo/Audio/Plugin/GUI/ModalFormWindow.h"
#include "Velmo/GUI/FrameWindow.h"
#include "Win32TestHelpers.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

// Last: Xlib's macros (Bool, None, Status) would clash with what comes before.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace Velmo::Tests
{
namespace
{
namespace X11 = Platform::X11;
constexpr char kWindowManager[] = "/usr/bin/openbox";

// Polls `done` (bounded); for the driver thread, which must not pump the test thread's queue.
bool WaitFor(const std::function<bool()>& done, int seconds = 30)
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

// A window manager of its own for one display; stopped with the object.
class CWindowManager
{
public:
    explicit CWindowManager(const std::string& display)
    {
        pid = fork();
        if (pid == 0)
        {
            setenv("DISPLAY", display.c_str(), 1);
            const char* argv[] = {kWindowManager, "--sm-disable", nullptr};
            execv(argv[0], const_cast<char* const*>(argv));
            _exit(127);
        }
    }
    ~CWindowManager()
    {
        if (pid <= 0)
            return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    CWindowManager(const CWindowManager&) = delete;
    CWindowManager& operator=(const CWindowManager&) = delete;

private:
    pid_t pid = -1;
};

class X11ModalWindows : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        if (!xvfb.IsRunning())
            GTEST_SKIP() << xvfb.GetProblem();
        if (GetParam())
        {
            if (access(kWindowManager, X_OK) != 0)
                GTEST_SKIP() << kWindowManager << " is missing (scripts/setup installs openbox)";
            manager = std::make_unique<CWindowManager>(xvfb.GetName());
        }
        display = XOpenDisplay(xvfb.GetName().c_str());
        ASSERT_NE(display, nullptr);
        if (GetParam())
        {
            ASSERT_TRUE(WaitFor([&] { return ManagerFrames(); }, 60)) << "the window manager did not start";
        }
        X11::SetLogSink([](const char*) {});
        ASSERT_TRUE(X11::StartPresenter(xvfb.GetName().c_str()));
        testThread = Win32::GetCurrentThreadId();
    }

    void TearDown() override
    {
        if (display)
            XCloseDisplay(display);
        X11::StopPresenter();
        X11::SetLogSink(nullptr);
        manager.reset();
        Win32::Testing::SetSystemDpi(96);
        Win32::Testing::SetScreenSize(1920, 1080);
        Win32::Testing::ResetInput();
    }

    // The manager frames a window mapped now (one mapped while it starts may be missed).
    bool ManagerFrames()
    {
        if (!ManagerRuns())
            return false;
        XSetWindowAttributes attributes{};
        const ::Window probe = XCreateWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, CopyFromParent,
                                             InputOutput, CopyFromParent, 0, &attributes);
        XMapWindow(display, probe);
        XSync(display, False);
        const bool framed = WaitFor([&] { return ParentOf(probe) != DefaultRootWindow(display); }, 3);
        XDestroyWindow(display, probe);
        XSync(display, False);
        return framed;
    }

    bool ManagerRuns()
    {
        const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                              &type, &format, &count, &left, &data) == Success &&
                           count == 1;
        if (data)
            XFree(data);
        return found;
    }

    // The driver's own connection to the display (XTEST input goes through it).
    struct Driver
    {
        explicit Driver(const std::string& name) : display(XOpenDisplay(name.c_str())) {}
        ~Driver()
        {
            if (display)
                XCloseDisplay(display);
        }
        void Key(KeySym symbol, bool shift = false)
        {
            const KeyCode shiftCode = XKeysymToKeycode(display, XK_Shift_L);
            if (shift)
                XTestFakeKeyEvent(display, shiftCode, True, CurrentTime);
            const KeyCode code = XKeysymToKeycode(display, symbol);
            XTestFakeKeyEvent(display, code, True, CurrentTime);
            XTestFakeKeyEvent(display, code, False, CurrentTime);
            if (shift)
                XTestFakeKeyEvent(display, shiftCode, False, CurrentTime);
            XSync(display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        // Whether the display gives `window`'s X window the keyboard, as a person sees before
        // typing.
        bool HasKeyboard(HWND window)
        {
            return WaitFor([&] {
                ::Window focus = 0;
                int revert = 0;
                XGetInputFocus(display, &focus, &revert);
                return focus != 0 && focus == ::Window(X11::GetXWindow(window));
            });
        }
        void Type(const char* text)
        {
            for (const char* c = text; *c; ++c)
                Key(KeySym(static_cast<unsigned char>(*c)));
        }
        void Click(int x, int y)
        {
            XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
            XSync(display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
        }
        ::Display* display;
    };

    // The X window's parent (the root without a window manager, a frame under one).
    ::Window ParentOf(::Window window)
    {
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        XQueryTree(display, window, &root, &parent, &children, &count);
        if (children)
            XFree(children);
        return parent;
    }

    // The active window of the layer once its text is `title` and it is shown on the display.
    // Its text is asked for with a bound: the window may be the test thread's, which stops
    // reading its messages once the modal element it waits for has ended (it then joins this
    // thread), and a plain send would wait for it for ever.
    static HWND ShownWindow(const char16_t* title)
    {
        HWND found = nullptr;
        WaitFor([&] {
            found = GetActiveWindow();
            WCHAR text[64] = {};
            ULONG_PTR copied = 0;
            return found &&
                   SendMessageTimeoutW(found, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text), SMTO_NORMAL, 200, &copied) &&
                   copied > 0 && std::u16string(text) == title && IsWindowVisible(found) && X11::GetXWindow(found) != 0;
        });
        return found;
    }

    // Where the X window's inside starts on the screen, once the layer's window agrees and the
    // place held still for a moment (a manager placing it has settled); false when it never did.
    bool SettledPlace(HWND window, ::Window xWindow, int& left, int& top)
    {
        int lastLeft = -1, lastTop = -1;
        auto since = std::chrono::steady_clock::now();
        return PumpUntil([&] {
            ::Window child = 0;
            XTranslateCoordinates(display, xWindow, DefaultRootWindow(display), 0, 0, &left, &top, &child);
            POINT origin{0, 0};
            ClientToScreen(window, &origin);
            if (origin.x != left || origin.y != top || left != lastLeft || top != lastTop)
            {
                lastLeft = left;
                lastTop = top;
                since = std::chrono::steady_clock::now();
                return false;
            }
            return std::chrono::steady_clock::now() - since >= std::chrono::milliseconds(200);
        });
    }

    // A click at (`x`, `y`) of a window's client area reaches the window there. A manager busy
    // placing the window may swallow a click, as a person would find: then it clicks again. Each
    // press that arrives is at the aimed point of the window where it stood when the click was
    // aimed, or where it stands after it (a manager that moved it in between).
    void ExpectClickLandsInClient(HWND window, ::Window xWindow, Recorder& recorder, int x, int y)
    {
        Driver driver(xvfb.GetName());
        for (int attempt = 0; attempt < 3 && recorder.Count(WM_LBUTTONUP) == 0; ++attempt)
        {
            int left = 0, top = 0;
            ASSERT_TRUE(SettledPlace(window, xWindow, left, top)) << "the layer does not know where the window is";
            const size_t seen = [&] {
                std::lock_guard<std::mutex> lock(recorder.mutex);
                return recorder.messages.size();
            }();
            driver.Click(left + x, top + y);
            // A busy machine takes its time to deliver the click; a swallowed one never comes.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (recorder.Count(WM_LBUTTONUP) == 0 && std::chrono::steady_clock::now() < until)
                if (PumpMessages() == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
            int leftAfter = left, topAfter = top;
            ::Window child = 0;
            XTranslateCoordinates(display, xWindow, DefaultRootWindow(display), 0, 0, &leftAfter, &topAfter, &child);
            std::lock_guard<std::mutex> lock(recorder.mutex);
            for (size_t i = seen; i < recorder.messages.size(); ++i)
            {
                const Received& m = recorder.messages[i];
                if (m.message != WM_LBUTTONDOWN)
                    continue;
                const LPARAM before = MAKELPARAM(x, y);
                const LPARAM after = MAKELPARAM(left + x - leftAfter, top + y - topAfter);
                EXPECT_TRUE(m.lParam == before || m.lParam == after)
                    << "pressed at " << short(LOWORD(m.lParam)) << "," << short(HIWORD(m.lParam))
                    << " of the client, aimed at " << x << "," << y << " with the window at " << left << "," << top << " (after: " << leftAfter << ","
                    << topAfter << ")";
            }
        }
        EXPECT_GT(recorder.Count(WM_LBUTTONUP), 0) << "no click reached the window";
    }

    // The driver's way out when what it waits for never comes: the modal loop ends with WM_QUIT.
    void GiveUp() { PostThreadMessageW(testThread, WM_QUIT, 0, 0); }

    // An owner window the user works with until a modal window disables it.
    HWND MakeOwner(Recorder& recorder)
    {
        const HWND owner = CreateRecordingWindow(&recorder, nullptr, WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                                                 RECT{40, 60, 440, 360});
        SetWindowTextW(owner, u"Mixer \u00e9");
        return owner;
    }

    CXvfbDisplay xvfb;
    std::unique_ptr<CWindowManager> manager;
    ::Display* display = nullptr;
    DWORD testThread = 0;
};

// Windows with a caption are managed: framed under a window manager, titled in UTF-8, with the
// close protocol and, at a fixed size, that size as least and greatest; an owned one is
// transient for its owner; a captionless pop-up (a menu) stays unmanaged. The close box of the
// frame closes the layer's window.
TEST_P(X11ModalWindows, CaptionedWindowsAreManagedAndPopUpsAreNot)
{
    Recorder ownerRecorder, dialogRecorder, popupRecorder;
    const HWND owner = MakeOwner(ownerRecorder);
    const HWND dialog = CreateRecordingWindow(&dialogRecorder, owner, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                                              RECT{100, 120, 300, 220});
    const HWND popup = CreateRecordingWindow(&popupRecorder, owner, WS_POPUP | WS_VISIBLE, RECT{10, 10, 60, 90});
    PumpMessages();
    const auto ownerX = ::Window(X11::GetXWindow(owner));
    const auto dialogX = ::Window(X11::GetXWindow(dialog));
    const auto popupX = ::Window(X11::GetXWindow(popup));
    ASSERT_NE(ownerX, 0u);
    ASSERT_NE(dialogX, 0u);
    ASSERT_NE(popupX, 0u);

    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(display, ownerX, &attributes));
    EXPECT_FALSE(attributes.override_redirect);
    ASSERT_TRUE(XGetWindowAttributes(display, popupX, &attributes));
    EXPECT_TRUE(attributes.override_redirect);
    EXPECT_EQ(ParentOf(popupX), DefaultRootWindow(display));
    if (GetParam())
    {
        EXPECT_TRUE(PumpUntil([&] { return ParentOf(ownerX) != DefaultRootWindow(display); })) << "not framed";
    }
    else
    {
        EXPECT_EQ(ParentOf(ownerX), DefaultRootWindow(display));
    }

    ::Window transientFor = 0;
    EXPECT_TRUE(XGetTransientForHint(display, dialogX, &transientFor));
    EXPECT_EQ(transientFor, ownerX);
    XSizeHints hints{};
    long supplied = 0;
    ASSERT_TRUE(XGetWMNormalHints(display, dialogX, &hints, &supplied));
    EXPECT_TRUE((hints.flags & PMinSize) && (hints.flags & PMaxSize));
    RECT client{};
    GetClientRect(dialog, &client);
    EXPECT_EQ(hints.min_width, client.right);
    EXPECT_EQ(hints.max_height, client.bottom);
    // A fixed-size window the program resizes (a plug-in editor asking for another size) gets
    // the new size on the display too.
    SetWindowPos(dialog, nullptr, 0, 0, 260, 150, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetClientRect(dialog, &client);
    EXPECT_TRUE(PumpUntil([&] {
        XWindowAttributes a{};
        return XGetWindowAttributes(display, dialogX, &a) && a.width == client.right && a.height == client.bottom;
    })) << "the fixed-size window was not resized";

    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* name = nullptr;
    ASSERT_EQ(XGetWindowProperty(display, ownerX, XInternAtom(display, "_NET_WM_NAME", False), 0, 64, False,
                                 XInternAtom(display, "UTF8_STRING", False), &type, &format, &count, &left, &name),
              Success);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name), count), "Mixer \xc3\xa9");
    XFree(name);

    // Mouse coordinates stay right wherever the manager put the window: a click in the middle
    // of the owner's X window lands in the middle of its client area. A manager may still
    // place or frame the window while the click is under way, so the click is aimed where the
    // display says the window stands once the layer agrees, and the point it reached is
    // judged against where the window stood before or after it.
    ExpectClickLandsInClient(owner, ownerX, ownerRecorder, 350, 250);

    // The frame's close box (under the manager; the protocol message it sends, without one).
    if (GetParam())
    {
        // openbox's close button sits at the right end of the title bar above the client, aimed
        // at where the frame stands now; a click the busy manager swallowed is made again.
        Driver driver(xvfb.GetName());
        std::string clicks;
        for (int attempt = 0; attempt < 3 && IsWindow(dialog); ++attempt)
        {
            ::Window frame = dialogX;
            while (ParentOf(frame) != DefaultRootWindow(display))
                frame = ParentOf(frame);
            XWindowAttributes frameAttributes{};
            ASSERT_TRUE(XGetWindowAttributes(display, frame, &frameAttributes));
            int dialogLeft = 0, dialogTop = 0;
            ::Window child = 0;
            XTranslateCoordinates(display, dialogX, DefaultRootWindow(display), 0, 0, &dialogLeft, &dialogTop, &child);
            const int x = frameAttributes.x + frameAttributes.width - 12;
            const int y = frameAttributes.y + (dialogTop - frameAttributes.y) / 2;
            clicks += "(" + std::to_string(x) + "," + std::to_string(y) + ") on a frame " +
                      std::to_string(frameAttributes.width) + "x" + std::to_string(frameAttributes.height) + "+" +
                      std::to_string(frameAttributes.x) + "+" + std::to_string(frameAttributes.y) +
                      (frame == dialogX ? " (not framed)" : "") + " with the window at " + std::to_string(dialogLeft) +
                      "," + std::to_string(dialogTop) + "; ";
            driver.Click(x, y);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (IsWindow(dialog) && std::chrono::steady_clock::now() < until)
                if (PumpMessages() == 0)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        EXPECT_FALSE(IsWindow(dialog)) << "clicks at " << clicks;
    }
    else
    {
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = dialogX;
        close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
        XSendEvent(display, dialogX, False, NoEventMask, &close);
        XFlush(display);
    }
    EXPECT_TRUE(PumpUntil([&] { return !IsWindow(dialog); })) << "the close box did not close the window";
    EXPECT_TRUE(IsWindow(owner));
    DestroyWindow(owner);
}

// A message box under a user: the default button is focused; Tab or the arrows move, Return
// presses, Escape cancels where the set has Cancel, a click presses the button under it; the
// owner takes no clicks and no close meanwhile, and is enabled again afterwards.
TEST_P(X11ModalWindows, MessageBoxesAreAnsweredWithKeysAndMouse)
{
    Recorder ownerRecorder;
    const HWND owner = MakeOwner(ownerRecorder);
    PumpMessages();

    struct Case
    {
        UINT type;
        std::function<void(Driver&, HWND box)> answer;
        int expected;
    };
    const Case cases[] = {
        {MB_YESNO | MB_ICONQUESTION, [](Driver& d, HWND) { d.Key(XK_Tab); d.Key(XK_Return); }, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON2, [](Driver& d, HWND) { d.Key(XK_Return); }, IDNO},
        {MB_YESNOCANCEL, [](Driver& d, HWND) { d.Key(XK_Right); d.Key(XK_Right); d.Key(XK_Left); d.Key(XK_Return); }, IDNO},
        {MB_OKCANCEL, [](Driver& d, HWND) { d.Key(XK_Escape); }, IDCANCEL},
        // Escape does nothing without Cancel; the mouse presses Yes.
        {MB_YESNO,
         [this](Driver& d, HWND box) {
             d.Key(XK_Escape);
             const HWND yes = GetDlgItem(box, IDYES);
             RECT rect{};
             GetWindowRect(yes, &rect);
             d.Click((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
         },
         IDYES},
        // The display gives the keyboard to the disabled owner (as a window manager does on a
        // click there) just before the keys: they still answer the box, none is lost while it
        // takes the keyboard back.
        {MB_YESNO,
         [owner](Driver& d, HWND) {
             XSetInputFocus(d.display, ::Window(X11::GetXWindow(owner)), RevertToPointerRoot, CurrentTime);
             d.Key(XK_Tab);
             d.Key(XK_Return);
         },
         IDNO},
    };
    for (const Case& c : cases)
    {
        std::atomic<bool> ownerDisabled{false};
        std::thread driver([&] {
            Driver d(xvfb.GetName());
            const HWND box = ShownWindow(u"Question");
            if (!box || !WaitFor([&] { return GetParent(GetFocus()) == box; }))
                return GiveUp();
            ownerDisabled = !IsWindowEnabled(owner);
            // A click on the owner and its close box reach nothing.
            RECT ownerRect{};
            GetWindowRect(owner, &ownerRect);
            d.Click(ownerRect.left + 20, ownerRect.bottom - 20);
            XEvent close{};
            close.xclient.type = ClientMessage;
            close.xclient.window = ::Window(X11::GetXWindow(owner));
            close.xclient.message_type = XInternAtom(d.display, "WM_PROTOCOLS", False);
            close.xclient.format = 32;
            close.xclient.data.l[0] = long(XInternAtom(d.display, "WM_DELETE_WINDOW", False));
            XSendEvent(d.display, close.xclient.window, False, NoEventMask, &close);
            XSync(d.display, False);
            // The box has the keyboard again (the click above may have moved the display's focus).
            if (!WaitFor([&] { return GetParent(GetFocus()) == box; }) || !d.HasKeyboard(box))
                return GiveUp();
            c.answer(d, box);
        });
        const int result = MessageBoxW(owner, u"Keep the changes?", u"Question", c.type);
        driver.join();
        EXPECT_EQ(result, c.expected) << "type " << c.type;
        EXPECT_TRUE(ownerDisabled);
        EXPECT_TRUE(IsWindowEnabled(owner));
        PumpMessages();
    }
    EXPECT_EQ(ownerRecorder.Count(WM_LBUTTONDOWN), 0);
    EXPECT_EQ(ownerRecorder.Count(WM_CLOSE), 0);
    ASSERT_TRUE(IsWindow(owner));
    DestroyWindow(owner);
}

// A modal form (the base of the settings dialogs) under a user: the first field has the
// keyboard, Tab moves to the next, typing fills it, Return confirms; Escape cancels; the owner
// is disabled while it runs.
TEST_P(X11ModalWindows, AModalFormIsFilledWithTabTypingAndReturnAndCancelledWithEscape)
{
    Recorder ownerRecorder;
    const HWND owner = MakeOwner(ownerRecorder);
    PumpMessages();
    for (const bool confirm : {true, false})
    {
        Audio::Plugin::CModalFormWindow form("MIDI Setup", 300, 160);
        ASSERT_TRUE(form.Create(owner));
        form.AddLabel(10, 10, 80, "Channel");
        form.AddEdit(10, 100, 10, 120, "1");
        form.AddEdit(11, 100, 40, 120, "");
        std::atomic<bool> ownerDisabled{false};
        std::thread driver([&] {
            Driver d(xvfb.GetName());
            const HWND window = ShownWindow(u"MIDI Setup");
            if (!window || !WaitFor([&] { return GetFocus() == GetDlgItem(window, 10); }) || !d.HasKeyboard(window))
                return GiveUp();
            ownerDisabled = !IsWindowEnabled(owner);
            d.Key(XK_BackSpace);
            d.Type("7");
            d.Key(XK_Tab);
            if (!WaitFor([&] { return GetFocus() == GetDlgItem(window, 11); }))
                return GiveUp();
            d.Type("42");
            if (!WaitFor([&] { return form.GetText(11) == "42"; }))
                return GiveUp();
            d.Key(confirm ? XK_Return : XK_Escape);
        });
        const bool confirmed = form.RunModal();
        driver.join();
        EXPECT_EQ(confirmed, confirm);
        EXPECT_EQ(form.GetText(10), "7");
        EXPECT_EQ(form.GetText(11), "42");
        EXPECT_TRUE(ownerDisabled);
        EXPECT_TRUE(IsWindowEnabled(owner));
    }
    DestroyWindow(owner);
}

// A modal window of the GUI toolkit (as the plug-in's I/O window) under a user: it has the
// keyboard, Escape closes it where it closes on Escape, the frame's close box closes it, and
// its owner is disabled until then.
TEST_P(X11ModalWindows, AToolkitModalWindowEndsWithEscapeOrItsCloseBox)
{
    Recorder ownerRecorder;
    const HWND owner = MakeOwner(ownerRecorder);
    PumpMessages();
    for (const bool escape : {true, false})
    {
        GUI::CFrameWindow window;
        window.SetTitle("Plug-In I/O");
        window.SetSize(Core::C2DSize(320, 200));
        window.SetCloseOnEscape(escape);
        ASSERT_TRUE(window.Create(owner));
        window.Show(true);
        std::atomic<bool> ownerDisabled{false};
        std::thread driver([&] {
            Driver d(xvfb.GetName());
            const HWND shown = ShownWindow(u"Plug-In I/O");
            if (!shown || !d.HasKeyboard(shown))
                return GiveUp();
            ownerDisabled = !IsWindowEnabled(owner);
            if (escape)
                return d.Key(XK_Escape);
            XEvent close{};
            close.xclient.type = ClientMessage;
            close.xclient.window = ::Window(X11::GetXWindow(shown));
            close.xclient.message_type = XInternAtom(d.display, "WM_PROTOCOLS", False);
            close.xclient.format = 32;
            close.xclient.data.l[0] = long(XInternAtom(d.display, "WM_DELETE_WINDOW", False));
            XSendEvent(d.display, close.xclient.window, False, NoEventMask, &close);
            XSync(d.display, False);
        });
        window.DoModal();
        driver.join();
        EXPECT_FALSE(window.IsCreated()) << (escape ? "Escape" : "close box");
        EXPECT_TRUE(ownerDisabled);
        EXPECT_TRUE(IsWindowEnabled(owner));
    }
    DestroyWindow(owner);
}

// The framework's own dialogs while the presenter runs: the plug-in load error box is answered
// with Return, the shell chooser with type-ahead, the arrows and Return, or Escape. A test that
// plays the user answers the same windows: its dismissal cancels the chooser and closes the box.
TEST_P(X11ModalWindows, TheFrameworksErrorBoxAndChoiceAreWindowsOfTheDisplay)
{
    Recorder ownerRecorder;
    const HWND owner = MakeOwner(ownerRecorder);
    PumpMessages();
    std::thread errorDriver([&] {
        Driver d(xvfb.GetName());
        const HWND box = ShownWindow(u"Error Loading the Plug-In");
        if (!box || !d.HasKeyboard(box))
            return GiveUp();
        d.Key(XK_Return);
    });
    EXPECT_EQ(Platform::GetDialogProvider().ShowMessageBox(owner, "Error Loading the Plug-In", "Could not load"),
              Platform::DialogOk);
    errorDriver.join();

    const std::vector<std::string> items{"Alpha Delay", "Beta Reverb", "Bright Chorus", "Zeta Gate"};
    struct Case
    {
        std::function<void(Driver&)> answer;
        int result, chosen;
    };
    const Case cases[] = {
        {[](Driver& d) { d.Type("br"); d.Key(XK_Return); }, Platform::DialogOk, 2},
        {[](Driver& d) { d.Type("z"); d.Key(XK_Up); d.Key(XK_Return); }, Platform::DialogOk, 2},
        {[](Driver& d) { d.Key(XK_Down); d.Key(XK_Escape); }, Platform::DialogCancel, -1},
    };
    for (const Case& c : cases)
    {
        std::atomic<bool> ownerDisabled{false};
        std::thread driver([&] {
            Driver d(xvfb.GetName());
            const HWND window = ShownWindow(u"VST3 Plug-In Shell - Select");
            if (!window || !WaitFor([&] { return GetParent(GetFocus()) == window; }) || !d.HasKeyboard(window))
                return GiveUp();
            ownerDisabled = !IsWindowEnabled(owner);
            c.answer(d);
        });
        int chosen = -5;
        EXPECT_EQ(Platform::GetDialogProvider().ShowDropDownDialog(owner, "VST3 Plug-In Shell - Select",
                                                                   "Please select the plug-in to insert:", items, chosen),
                  c.result);
        driver.join();
        EXPECT_EQ(chosen, c.chosen);
        EXPECT_TRUE(ownerDisabled);
        EXPECT_TRUE(IsWindowEnabled(owner));
    }

    Win32::Testing::SetModalAnswerer([](const Win32::ModalRequest&) { return Win32::ModalAnswer{}; });
    int chosen = 0;
    EXPECT_EQ(Platform::GetDialogProvider().ShowDropDownDialog(owner, "Select", "", items, chosen),
              Platform::DialogCancel);
    EXPECT_EQ(Platform::GetDialogProvider().ShowMessageBox(owner, "Error", ""), Platform::DialogOk);
    Win32::Testing::SetModalAnswerer(nullptr);
    DestroyWindow(owner);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutWindowManager, X11ModalWindows, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "UnderOpenbox" : "WithoutWindowManager";
                         });

} // namespace
} // namespace Velmo::Tests
