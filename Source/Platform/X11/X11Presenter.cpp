#include "Platform/X11/X11Presenter.h"

#include "Platform/Win32/WindowPresenter.h"
#include "Platform/X11/LayerView.h"
#include "Platform/X11/OnScreenDialogs.h"
#include "Platform/X11/X11KeyMap.h"
#include "Platform/X11/X11Resources.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Velmo::Platform::X11
{
using namespace Velmo::Win32;
using Detail::LayerView;
using Detail::ReadLayer;
using Detail::KeyCharacter;
using Detail::VirtualKey;

namespace
{
std::atomic<LogSink> g_logSink{nullptr};

// The name of the module this code is part of, without its folder and extension
// ("QXGainhall" for QXGainhall.so), as the class of its windows; "Velmo" when it is unknown.
std::string ModuleClassName()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&ModuleClassName), &info) == 0 || info.dli_fname == nullptr)
        return "Velmo";
    std::string name = info.dli_fname;
    if (const size_t slash = name.rfind('/'); slash != std::string::npos)
        name.erase(0, slash + 1);
    if (const size_t dot = name.find('.'); dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name.empty() ? "Velmo" : name;
}

void Log(const char* format, ...)
{
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    if (LogSink sink = g_logSink.load())
        sink(line);
    else
        std::fprintf(stderr, "Velmo X11: %s\n", line);
}

// X errors of any connection in the process (ours, or a plug-in editor's) are logged; the
// request that caused one simply failed.
int OnXError(::Display* display, XErrorEvent* error)
{
    char text[160] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    Log("X error %d (%s), request %d.%d, resource 0x%lx", int(error->error_code), text, int(error->request_code),
        int(error->minor_code), static_cast<unsigned long>(error->resourceid));
    return 0;
}

// A layer window shown by an X window.
struct Shown
{
    ::Window window = 0;
    bool child = false;
    HWND root = nullptr;
    bool mapped = false;
    // Framed by the window manager (not override-redirect).
    bool managed = false;
    // A managed window the user may size (a sizing frame).
    bool resizable = false;
    HWND owner = nullptr;
    // WM_TRANSIENT_FOR names the owner's X window.
    bool ownerShown = false;
    int x = 0, y = 0, width = 0, height = 0;
    std::string title;
    // Positions of move requests not yet confirmed, as requestedSizes.
    std::deque<std::pair<int, int>> requestedPositions;
    // The request serial of the layer's last move: events the server made before it tell an
    // older place.
    unsigned long moveSerial = 0;
    // Sizes of the geometry requests not yet confirmed, in order: a configure event with one
    // of them is our own request coming back, not a size given by the display.
    std::deque<std::pair<int, int>> requestedSizes;
    // The pixels last put, for exposures (top-level windows).
    std::vector<uint32_t> pixels;
    int pixelWidth = 0, pixelHeight = 0;
};

// One display input event, turned into layer calls once the presenter's lock is let go.
struct Input
{
    enum Kind
    {
        Move,
        Button,
        Wheel,
        Key,
        Character,
        Leave,
        Focus,
        Unfocus,
        Close,
        Resize,
        // The display placed the window elsewhere (a window manager's frame, the user).
        Moved,
        // A window of another client (a plug-in editor's) inside ours was destroyed.
        ChildGone,
        // A managed window was mapped.
        Shown
    } kind;
    HWND hwnd;
    int x = 0, y = 0;
    int value = 0;
    bool down = false;
    ::Window foreign = 0;
};

class CX11Presenter final : public IWindowPresenter
{
public:
    explicit CX11Presenter(::Display* display) : display(display)
    {
        screen = DefaultScreen(display);
        root = RootWindow(display, screen);
        deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
        protocols = XInternAtom(display, "WM_PROTOCOLS", False);
        netWmName = XInternAtom(display, "_NET_WM_NAME", False);
        motifWmHints = XInternAtom(display, "_MOTIF_WM_HINTS", False);
        utf8String = XInternAtom(display, "UTF8_STRING", False);
        gc = XCreateGC(display, root, 0, nullptr);
        visual = DefaultVisual(display, screen);
        depth = DefaultDepth(display, screen);
        if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0)
            wake[0] = wake[1] = -1;
    }

    ~CX11Presenter() override
    {
        for (auto& [hwnd, shown] : windows)
            if (!shown.child)
                XDestroyWindow(display, shown.window);
        XFreeGC(display, gc);
        XCloseDisplay(display);
        for (int fd : wake)
            if (fd >= 0)
                close(fd);
    }

    void Start()
    {
        ApplyDisplayFigures();
        reader = std::thread([this] { ReadEvents(); });
    }

    // Ends the reader; the calling thread serves messages sent to it meanwhile, since the
    // reader may be waiting for it in a sent message.
    void Stop()
    {
        stopping = true;
        WakeReader();
        while (!readerDone)
        {
            MSG message;
            PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        reader.join();
    }

    std::uintptr_t XWindowOf(HWND hwnd)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = windows.find(hwnd);
        return found == windows.end() ? 0 : found->second.window;
    }

    void WindowChanged(HWND hwnd) override
    {
        std::vector<std::pair<HWND, LayerView>> children;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto& [handle, shown] : windows)
                if (shown.child)
                    children.emplace_back(handle, LayerView{});
        }
        // Child windows matter only while native windows follow them (a change of one may
        // move those below it).
        const bool child = (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_CHILD) && GetAncestor(hwnd, GA_PARENT);
        if (child && children.empty())
            return;
        const LayerView view = ReadLayer(hwnd);
        if (!view.exists)
            return;
        // On top of the layer but for the windows it owns, which the layer keeps above it: it
        // is raised on the display, and they after it (a bare display keeps no owner's
        // windows above it of its own).
        std::vector<HWND> ownedAbove;
        bool top = !view.child;
        for (HWND other = top ? GetWindow(hwnd, GW_HWNDFIRST) : nullptr; other && other != hwnd;
             other = GetWindow(other, GW_HWNDNEXT))
        {
            if (!IsOwnedBy(other, hwnd) || ownedAbove.size() >= 256)
            {
                top = false;
                break;
            }
            ownedAbove.push_back(other);
        }
        for (auto& [handle, childView] : children)
            childView = ReadLayer(handle);

        CDisplayLock lock(*this);
        const bool created = !view.child && windows.find(hwnd) == windows.end();
        if (!view.child && SyncTopLevelLocked(hwnd, view, top))
            for (auto owned = ownedAbove.rbegin(); owned != ownedAbove.rend(); ++owned)
                if (auto found = windows.find(*owned); found != windows.end() && found->second.mapped)
                    XRaiseWindow(display, found->second.window);
        for (auto& [handle, childView] : children)
            if (childView.exists)
                SyncChildLocked(handle, childView);
        // A new window's id may go to other clients at once: the server must know it before
        // their requests name it (it serves each connection in its own order).
        if (created && windows.count(hwnd))
            XSync(display, False);
        else
            XFlush(display);
    }

    void WindowDestroyed(HWND hwnd) override
    {
        CDisplayLock lock(*this);
        auto found = windows.find(hwnd);
        if (found == windows.end())
            return;
        gone.insert(hwnd);
        if (found->second.child)
            destroyedChildren.insert(found->second.window);
        XDestroyWindow(display, found->second.window);
        byX.erase(found->second.window);
        // Children handed out inside it went with it on the display.
        for (auto it = windows.begin(); it != windows.end();)
            if (it->second.child && it->second.root == hwnd)
            {
                byX.erase(it->second.window);
                it = windows.erase(it);
            }
            else
                ++it;
        windows.erase(hwnd);
        XFlush(display);
    }

    // Puts what changed on the display: the painted window's part of its root's backing
    // store, or the whole root when the kept copy does not match the root's size. Pixels
    // that equal the kept copy are not sent again.
    void WindowPainted(HWND hwnd) override { Present(hwnd, nullptr); }
    void WindowAreaPainted(HWND hwnd, const RECT& area) override { Present(hwnd, &area); }

    void Present(HWND hwnd, const RECT* area)
    {
        const HWND rootWindow = GetAncestor(hwnd, GA_ROOT);
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto found = windows.find(rootWindow);
            if (found == windows.end() || found->second.child)
                return;
        }
        RECT rootClient{};
        GetClientRect(rootWindow, &rootClient);
        POINT offset{0, 0}, rootOrigin{0, 0};
        ClientToScreen(hwnd, &offset);
        ClientToScreen(rootWindow, &rootOrigin);
        offset.x -= rootOrigin.x;
        offset.y -= rootOrigin.y;
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;
        if (area)
        {
            RECT part = *area;
            pixels = DisplayBridge::ReadClientAreaPixels(hwnd, part);
            width = part.right - part.left;
            height = part.bottom - part.top;
            offset.x += part.left;
            offset.y += part.top;
        }
        else
            pixels = DisplayBridge::ReadClientPixels(hwnd, &width, &height);
        if (pixels.empty())
            return;

        CDisplayLock lock(*this);
        auto found = windows.find(rootWindow);
        if (found == windows.end())
            return;
        Shown& shown = found->second;
        const bool kept =
            shown.pixelWidth == rootClient.right && shown.pixelHeight == rootClient.bottom && !shown.pixels.empty();
        if (!kept)
        {
            if (hwnd != rootWindow || area)
            {
                lock.unlock();
                Present(rootWindow, nullptr);
                return;
            }
            shown.pixels = std::move(pixels);
            shown.pixelWidth = width;
            shown.pixelHeight = height;
            PutPixelsLocked(shown, 0, 0, width, height);
            XFlush(display);
            return;
        }
        // The part of the window inside the root's client area, merged into the kept copy;
        // only the bounds of what differs from it go to the display.
        const int left = std::max<int>(0, offset.x), top = std::max<int>(0, offset.y);
        const int right = std::min<int>(shown.pixelWidth, offset.x + width);
        const int bottom = std::min<int>(shown.pixelHeight, offset.y + height);
        if (right <= left || bottom <= top)
            return;
        int changedLeft = right, changedRight = left, changedTop = bottom, changedBottom = top;
        for (int y = top; y < bottom; ++y)
        {
            const uint32_t* from = &pixels[size_t(y - offset.y) * size_t(width) + size_t(left - offset.x)];
            uint32_t* to = &shown.pixels[size_t(y) * size_t(shown.pixelWidth) + size_t(left)];
            const size_t count = size_t(right - left);
            if (std::equal(from, from + count, to))
                continue;
            size_t first = 0, last = count;
            while (from[first] == to[first])
                ++first;
            while (from[last - 1] == to[last - 1])
                --last;
            std::copy(from + first, from + last, to + first);
            changedLeft = std::min(changedLeft, left + int(first));
            changedRight = std::max(changedRight, left + int(last));
            changedTop = std::min(changedTop, y);
            changedBottom = y + 1;
        }
        if (changedTop >= changedBottom)
            return;
        PutPixelsLocked(shown, changedLeft, changedTop, changedRight - changedLeft, changedBottom - changedTop);
        XFlush(display);
    }

    // The layer's pop-ups (menus, lists) ask through its presenter interface.
    bool GrabInputFor(HWND hwnd) override { return Grab(hwnd); }
    void ReleaseInputGrab() override { Ungrab(); }

    std::uintptr_t GetNativeWindow(HWND hwnd) override
    {
        const LayerView view = ReadLayer(hwnd);
        if (!view.exists)
            return 0;
        if (view.child && view.root && !XWindowOf(view.root))
            WindowChanged(view.root); // a root made before the presenter started is shown now
        CDisplayLock lock(*this);
        if (auto found = windows.find(hwnd); found != windows.end())
            return found->second.window;
        if (!view.child)
            return 0;
        auto parent = windows.find(view.root);
        if (parent == windows.end())
            return 0;
        XSetWindowAttributes attributes{};
        attributes.background_pixel = BlackPixel(display, screen);
        attributes.event_mask = StructureNotifyMask | SubstructureNotifyMask;
        const ::Window window = XCreateWindow(display, parent->second.window, view.x, view.y, unsigned(view.width),
                                              unsigned(view.height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                              CWBackPixel | CWEventMask, &attributes);
        Shown& shown = windows[hwnd];
        shown.window = window;
        shown.child = true;
        shown.root = view.root;
        shown.x = view.x;
        shown.y = view.y;
        shown.width = view.width;
        shown.height = view.height;
        byX[window] = hwnd;
        if (view.visible)
        {
            XMapWindow(display, window);
            shown.mapped = true;
        }
        // The window must exist on the server before foreign code reparents into it.
        XSync(display, False);
        return window;
    }

    bool Grab(HWND hwnd)
    {
        // The window reaches the display first (a menu is usually grabbed as it appears).
        WindowChanged(hwnd);
        for (int attempt = 0; attempt < 50; ++attempt)
        {
            {
                CDisplayLock lock(*this);
                auto found = windows.find(hwnd);
                if (found == windows.end() || found->second.child || !found->second.mapped)
                    return false;
                const ::Window window = found->second.window;
                UngrabLocked();
                const unsigned mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                                      LeaveWindowMask;
                const int pointer = XGrabPointer(display, window, True, mask, GrabModeAsync, GrabModeAsync, None,
                                                 None, CurrentTime);
                const int keyboard = pointer == GrabSuccess
                                         ? XGrabKeyboard(display, window, True, GrabModeAsync, GrabModeAsync, CurrentTime)
                                         : GrabNotViewable;
                if (pointer == GrabSuccess && keyboard == GrabSuccess)
                {
                    grabbed = true;
                    XFlush(display);
                    return true;
                }
                if (pointer == GrabSuccess)
                    XUngrabPointer(display, CurrentTime);
                XFlush(display);
            }
            // Mapping still on its way, or another client's grab (a window manager's) about
            // to end.
            std::this_thread::sleep_for(std::chrono::milliseconds(4));
        }
        Log("cannot grab the pointer and keyboard for a pop-up");
        return false;
    }

    void Ungrab()
    {
        CDisplayLock lock(*this);
        UngrabLocked();
        XFlush(display);
    }

private:
    void UngrabLocked()
    {
        if (!grabbed)
            return;
        XUngrabPointer(display, CurrentTime);
        XUngrabKeyboard(display, CurrentTime);
        grabbed = false;
    }

    void ApplyDisplayFigures()
    {
        UINT dpi = Detail::XftDpi(XResourceManagerString(display));
        const int widthMM = DisplayWidthMM(display, screen);
        if (dpi == 0 && widthMM > 0)
            dpi = UINT(std::lround(DisplayWidth(display, screen) * 25.4 / widthMM));
        if (dpi >= 48 && dpi <= 960)
            DisplayBridge::SetSystemDpi(dpi);
        DisplayBridge::SetScreenSize(DisplayWidth(display, screen), DisplayHeight(display, screen));
    }

    // Answers whether the window was raised.
    bool SyncTopLevelLocked(HWND hwnd, const LayerView& view, bool top)
    {
        auto found = windows.find(hwnd);
        if (found == windows.end())
        {
            // A change told while the window was being destroyed does not bring it back.
            if (gone.count(hwnd))
                return false;
            XSetWindowAttributes attributes{};
            attributes.background_pixel = BlackPixel(display, screen);
            attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                    KeyPressMask | KeyReleaseMask | EnterWindowMask | LeaveWindowMask |
                                    FocusChangeMask | StructureNotifyMask | SubstructureNotifyMask;
            // Captionless pop-ups are placed and stacked by the layer alone, as menus are.
            attributes.override_redirect = view.bare ? True : False;
            const ::Window window = XCreateWindow(display, root, view.x, view.y, unsigned(view.width),
                                                  unsigned(view.height), 0, CopyFromParent, InputOutput,
                                                  CopyFromParent, CWBackPixel | CWEventMask | CWOverrideRedirect,
                                                  &attributes);
            Atom protocolList[] = {deleteWindow};
            XSetWMProtocols(display, window, protocolList, 1);
            XWMHints wmHints{};
            wmHints.flags = InputHint | StateHint;
            wmHints.input = True;
            wmHints.initial_state = NormalState;
            XSetWMHints(display, window, &wmHints);
            // Named after the module that shows it, as desktops group and match windows by it.
            static const std::string className = ModuleClassName();
            XClassHint classHint{const_cast<char*>(className.c_str()), const_cast<char*>(className.c_str())};
            XSetClassHint(display, window, &classHint);
            if (!view.bare)
                SetFunctionHintsLocked(window, view);
            Shown& shown = windows[hwnd];
            shown.window = window;
            shown.managed = !view.bare;
            shown.resizable = view.resizable;
            SetSizeHintsLocked(shown, view);
            shown.x = view.x;
            shown.y = view.y;
            shown.width = view.width;
            shown.height = view.height;
            // A manager tells the size the window was made with as it takes it in; by then
            // the layer may have sized it again.
            shown.requestedSizes.emplace_back(view.width, view.height);
            byX[window] = hwnd;
            found = windows.find(hwnd);
        }
        Shown& shown = found->second;
        // A dialog stays with its owner: the window manager keeps it above and places it near.
        if (shown.owner != view.owner || (view.owner && !shown.ownerShown))
        {
            auto owner = windows.find(view.owner);
            if (view.owner && owner != windows.end() && !owner->second.child)
            {
                XSetTransientForHint(display, shown.window, owner->second.window);
                shown.ownerShown = true;
            }
            else
            {
                if (shown.owner)
                    XDeleteProperty(display, shown.window, XA_WM_TRANSIENT_FOR);
                shown.ownerShown = false;
            }
            shown.owner = view.owner;
        }
        if (shown.x != view.x || shown.y != view.y || shown.width != view.width || shown.height != view.height)
        {
            // A fixed size's hints change first: a manager holds a request to the hints it knows.
            if ((shown.width != view.width || shown.height != view.height) && shown.managed)
                SetSizeHintsLocked(shown, view);
            shown.moveSerial = NextRequest(display);
            XMoveResizeWindow(display, shown.window, view.x, view.y, unsigned(view.width), unsigned(view.height));
            shown.x = view.x;
            shown.y = view.y;
            shown.width = view.width;
            shown.height = view.height;
            if (shown.requestedSizes.size() >= 64)
                shown.requestedSizes.pop_front();
            shown.requestedSizes.emplace_back(view.width, view.height);
            if (shown.requestedPositions.size() >= 64)
                shown.requestedPositions.pop_front();
            shown.requestedPositions.emplace_back(view.x, view.y);
        }
        if (shown.title != view.title)
        {
            XStoreName(display, shown.window, view.title.c_str());
            XChangeProperty(display, shown.window, netWmName, utf8String, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(view.title.data()), int(view.title.size()));
            shown.title = view.title;
        }
        if (view.visible && !shown.mapped)
        {
            // A manager places and sizes a window it takes in from the hints it finds then:
            // they say where the layer has it now (it may have moved it since it was made).
            if (shown.managed)
                SetSizeHintsLocked(shown, view);
            XMapRaised(display, shown.window);
            shown.mapped = true;
            return true;
        }
        if (!view.visible && shown.mapped)
        {
            XUnmapWindow(display, shown.window);
            shown.mapped = false;
            return false;
        }
        if (view.visible && top)
        {
            XRaiseWindow(display, shown.window);
            return true;
        }
        return false;
    }

    // What a window manager offers on the frame (the Motif hints that managers read): a window
    // of fixed size is neither resized nor maximized, and only windows with those boxes get them.
    void SetFunctionHintsLocked(::Window window, const LayerView& view)
    {
        enum : unsigned long
        {
            HintsFunctions = 1,
            HintsDecorations = 2,
            FunctionResize = 2,
            FunctionMove = 4,
            FunctionMinimize = 8,
            FunctionMaximize = 16,
            FunctionClose = 32,
            DecorationBorder = 2,
            DecorationResizeHandle = 4,
            DecorationTitle = 8,
            DecorationMenu = 16,
            DecorationMinimize = 32,
            DecorationMaximize = 64,
        };
        unsigned long hints[5] = {HintsFunctions | HintsDecorations, FunctionMove | FunctionClose,
                                  DecorationBorder | DecorationTitle | DecorationMenu, 0, 0};
        if (view.resizable)
        {
            hints[1] |= FunctionResize;
            hints[2] |= DecorationResizeHandle;
        }
        if (view.minimizable)
        {
            hints[1] |= FunctionMinimize;
            hints[2] |= DecorationMinimize;
        }
        if (view.maximizable)
        {
            hints[1] |= FunctionMaximize;
            hints[2] |= DecorationMaximize;
        }
        XChangeProperty(display, window, motifWmHints, motifWmHints, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(hints), 5);
    }

    // Where the layer put the window, and for a window of fixed size that size as its least
    // and greatest.
    void SetSizeHintsLocked(Shown& shown, const LayerView& view)
    {
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        // An owned window (a dialog, a plug-in's editor) is placed over its owner or where it
        // was left: static gravity makes the position its own, not its frame's, so a manager's
        // frame goes around it there instead of pushing it down by the title bar. A main
        // window keeps the manager's default, which keeps its frame on the screen.
        if (view.owner)
        {
            hints.flags |= PWinGravity;
            hints.win_gravity = StaticGravity;
        }
        hints.x = view.x;
        hints.y = view.y;
        hints.width = view.width;
        hints.height = view.height;
        if (!view.bare && !view.resizable)
        {
            hints.flags |= PMinSize | PMaxSize;
            hints.min_width = hints.max_width = view.width;
            hints.min_height = hints.max_height = view.height;
        }
        XSetWMNormalHints(display, shown.window, &hints);
    }

    void SyncChildLocked(HWND hwnd, const LayerView& view)
    {
        auto found = windows.find(hwnd);
        if (found == windows.end() || !found->second.child)
            return;
        Shown& shown = found->second;
        if (shown.x != view.x || shown.y != view.y || shown.width != view.width || shown.height != view.height)
        {
            XMoveResizeWindow(display, shown.window, view.x, view.y, unsigned(view.width), unsigned(view.height));
            shown.x = view.x;
            shown.y = view.y;
            shown.width = view.width;
            shown.height = view.height;
        }
        if (view.visible != shown.mapped)
        {
            if (view.visible)
                XMapWindow(display, shown.window);
            else
                XUnmapWindow(display, shown.window);
            shown.mapped = view.visible;
        }
    }

    // Puts a rectangle of the kept pixels (all of them by default) on the window.
    void PutPixelsLocked(Shown& shown, int x = 0, int y = 0, int width = -1, int height = -1)
    {
        if (shown.pixels.empty() || depth < 24 || visual->c_class != TrueColor)
            return;
        if (width < 0)
        {
            width = shown.pixelWidth;
            height = shown.pixelHeight;
        }
        // 32-bit pixels in the display's byte order; the alpha byte is ignored at depth 24.
        XImage* image = XCreateImage(display, visual, unsigned(depth), ZPixmap, 0,
                                     reinterpret_cast<char*>(shown.pixels.data()), unsigned(shown.pixelWidth),
                                     unsigned(shown.pixelHeight), 32, shown.pixelWidth * 4);
        if (!image)
            return;
        XPutImage(display, shown.window, gc, image, x, y, x, y, unsigned(width), unsigned(height));
        image->data = nullptr; // owned by the vector
        XDestroyImage(image);
    }

    void WakeReader()
    {
        if (wake[1] >= 0)
        {
            const char byte = 1;
            [[maybe_unused]] const ssize_t written = write(wake[1], &byte, 1);
        }
    }

    // The presenter's lock for work on the display. Any request may make Xlib read the
    // connection and queue the events that came with it, after which the socket no longer
    // wakes the reader (which waits on it without the lock): so whoever leaves events queued
    // wakes the reader through its pipe.
    class CDisplayLock
    {
    public:
        explicit CDisplayLock(CX11Presenter& presenter) : presenter(presenter), lock(presenter.mutex) {}
        ~CDisplayLock()
        {
            if (lock.owns_lock() && XEventsQueued(presenter.display, QueuedAfterReading) > 0)
                presenter.WakeReader();
        }
        void unlock()
        {
            if (XEventsQueued(presenter.display, QueuedAfterReading) > 0)
                presenter.WakeReader();
            lock.unlock();
        }
        CDisplayLock(const CDisplayLock&) = delete;
        CDisplayLock& operator=(const CDisplayLock&) = delete;

    private:
        CX11Presenter& presenter;
        std::unique_lock<std::mutex> lock;
    };

    HWND FindLocked(::Window window) const
    {
        auto found = byX.find(window);
        return found == byX.end() ? nullptr : found->second;
    }

    // Follows where a managed window really is: inside a window manager's frame the server
    // reports positions relative to the frame, the manager sends the real ones (ICCCM's
    // synthetic configure events); the layer's own moves come back and change nothing.
    void TrackPositionLocked(HWND hwnd, Shown& shown, const XConfigureEvent& configure, std::vector<Input>& inputs)
    {
        if (Older(configure.serial, shown.moveSerial))
            return;
        int x = configure.x, y = configure.y;
        if (!configure.send_event)
        {
            ::Window child = 0;
            if (!XTranslateCoordinates(display, shown.window, root, 0, 0, &x, &y, &child))
                return;
        }
        if (auto own = std::find(shown.requestedPositions.begin(), shown.requestedPositions.end(), std::make_pair(x, y));
            own != shown.requestedPositions.end())
        {
            shown.requestedPositions.erase(shown.requestedPositions.begin(), own + 1);
            return;
        }
        if (x == shown.x && y == shown.y)
            return;
        shown.x = x;
        shown.y = y;
        inputs.push_back({Input::Moved, hwnd, x, y});
    }

    // Whether request serial `serial` came before `than` (serials wrap round).
    static bool Older(unsigned long serial, unsigned long than) { return long(serial - than) < 0; }

    // A pointer event tells where its managed window really is; the layer hears of a place it
    // has not learnt yet before the pointer is placed through it.
    void FollowPointerOriginLocked(HWND hwnd, Shown& shown, unsigned long serial, int x, int y,
                                   std::vector<Input>& inputs)
    {
        if (shown.child || !shown.managed || (x == shown.x && y == shown.y) || Older(serial, shown.moveSerial))
            return;
        shown.x = x;
        shown.y = y;
        inputs.push_back({Input::Moved, hwnd, x, y});
    }

    // Turns one X event into input for the layer (presenter's lock held).
    void TranslateLocked(XEvent& event, std::vector<Input>& inputs)
    {
        const HWND hwnd = FindLocked(event.xany.window);
        if (!hwnd)
            return;
        Shown& shown = windows[hwnd];
        switch (event.type)
        {
        case Expose:
            if (event.xexpose.count == 0)
                PutPixelsLocked(shown);
            break;
        case MotionNotify:
            // Only the latest position of a run of moves matters.
            if (!inputs.empty() && inputs.back().kind == Input::Move && inputs.back().hwnd == hwnd)
                inputs.pop_back();
            FollowPointerOriginLocked(hwnd, shown, event.xmotion.serial, event.xmotion.x_root - event.xmotion.x,
                                      event.xmotion.y_root - event.xmotion.y, inputs);
            inputs.push_back({Input::Move, hwnd, event.xmotion.x, event.xmotion.y});
            break;
        case EnterNotify:
            if (event.xcrossing.detail != NotifyInferior)
                inputs.push_back({Input::Move, hwnd, event.xcrossing.x, event.xcrossing.y});
            break;
        case LeaveNotify:
            if (event.xcrossing.detail != NotifyInferior && event.xcrossing.mode == NotifyNormal)
                inputs.push_back({Input::Leave, hwnd});
            break;
        case ButtonPress:
        case ButtonRelease:
        {
            const unsigned button = event.xbutton.button;
            const bool down = event.type == ButtonPress;
            FollowPointerOriginLocked(hwnd, shown, event.xbutton.serial, event.xbutton.x_root - event.xbutton.x,
                                      event.xbutton.y_root - event.xbutton.y, inputs);
            inputs.push_back({Input::Move, hwnd, event.xbutton.x, event.xbutton.y});
            if (button >= 1 && button <= 3)
                inputs.push_back({Input::Button, hwnd, 0, 0, button == 1 ? 0 : button == 3 ? 1 : 2, down});
            else if ((button == 4 || button == 5) && down)
                inputs.push_back({Input::Wheel, hwnd, 0, 0, button == 4 ? 120 : -120});
            break;
        }
        case KeyPress:
        case KeyRelease:
        {
            const bool down = event.type == KeyPress;
            const int key = VirtualKey(XLookupKeysym(&event.xkey, 0));
            if (key)
                inputs.push_back({Input::Key, hwnd, 0, 0, key, down});
            else if (down)
            {
                char text[8] = {};
                KeySym symbol = NoSymbol;
                XLookupString(&event.xkey, text, sizeof text - 1, &symbol, nullptr);
                if (const char16_t character = KeyCharacter(symbol))
                    inputs.push_back({Input::Character, hwnd, 0, 0, int(character)});
            }
            break;
        }
        case FocusIn:
            // A pop-up's keyboard grab moves the focus on the display only for its while.
            if (event.xfocus.detail != NotifyInferior && event.xfocus.detail != NotifyPointer &&
                event.xfocus.mode != NotifyGrab && event.xfocus.mode != NotifyUngrab)
                inputs.push_back({Input::Focus, hwnd});
            break;
        case FocusOut:
            if (event.xfocus.detail != NotifyInferior && event.xfocus.detail != NotifyPointer &&
                event.xfocus.mode != NotifyGrab && event.xfocus.mode != NotifyUngrab)
                inputs.push_back({Input::Unfocus, hwnd});
            break;
        case ClientMessage:
            if (event.xclient.message_type == protocols && Atom(event.xclient.data.l[0]) == deleteWindow)
                inputs.push_back({Input::Close, hwnd});
            break;
        case ConfigureNotify:
            // A size given by the display (a window manager, the user) reaches the layer; the
            // layer's own requests come back (late, one by one) and change nothing. Windows
            // inside ours (editors) size themselves.
            if (shown.child || event.xconfigure.window != event.xconfigure.event)
                break;
            if (shown.managed)
                TrackPositionLocked(hwnd, shown, event.xconfigure, inputs);
            // A window of fixed size keeps the layer's size (a manager's late notices of an
            // older one would otherwise undo a resize); a manager's synthetic notices tell
            // positions only.
            if (shown.managed && (!shown.resizable || event.xconfigure.send_event))
                break;
            // Made before the layer's last geometry request: an older size.
            if (Older(event.xconfigure.serial, shown.moveSerial))
                break;
            if (auto own = std::find(shown.requestedSizes.begin(), shown.requestedSizes.end(),
                                     std::make_pair(event.xconfigure.width, event.xconfigure.height));
                own != shown.requestedSizes.end())
            {
                shown.requestedSizes.erase(shown.requestedSizes.begin(), own + 1);
                break;
            }
            if (event.xconfigure.width != shown.width || event.xconfigure.height != shown.height)
            {
                shown.width = event.xconfigure.width;
                shown.height = event.xconfigure.height;
                inputs.push_back({Input::Resize, hwnd, 0, 0, 0, false});
                inputs.back().x = shown.width;
                inputs.back().y = shown.height;
            }
            break;
        case MapNotify:
            // A managed window shown gets the keyboard (without a window manager nobody else
            // gives it), unless it waits for a modal window of its own.
            if (!shown.child && shown.managed && event.xmap.window == event.xmap.event)
                inputs.push_back({Input::Shown, hwnd});
            break;
        case DestroyNotify:
            // A window inside ours that another client made (an editor's) and destroyed
            // itself: the layer window is told, as a parent is of a child that went. Ours, and
            // the window's own end, are not news.
            if (event.xdestroywindow.window == event.xdestroywindow.event)
                break;
            if (destroyedChildren.erase(event.xdestroywindow.window) == 0 && !byX.count(event.xdestroywindow.window))
            {
                inputs.push_back({Input::ChildGone, hwnd});
                inputs.back().foreign = event.xdestroywindow.window;
            }
            break;
        default:
            break;
        }
    }

    // The enabled window that stands for a disabled one: the last enabled one down its chain
    // of shown owned windows (a dialog, a box over the dialog); null when there is none.
    HWND ModalStandIn(HWND hwnd)
    {
        std::vector<std::pair<HWND, HWND>> owned; // window, owner
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (const auto& [handle, shown] : windows)
                if (!shown.child && shown.mapped && shown.owner)
                    owned.emplace_back(handle, shown.owner);
        }
        HWND standIn = nullptr;
        HWND current = hwnd;
        for (size_t depth = 0; depth <= owned.size(); ++depth)
        {
            auto next = std::find_if(owned.begin(), owned.end(), [&](const auto& pair) { return pair.second == current; });
            if (next == owned.end())
                break;
            current = next->first;
            owned.erase(next);
            if (IsWindowEnabled(current))
                standIn = current;
        }
        return standIn;
    }

    // Whether `window` is owned by `owner`, directly or down a chain of owners.
    static bool IsOwnedBy(HWND window, HWND owner)
    {
        for (int depth = 0; window && depth < 64; ++depth)
        {
            window = GetWindow(window, GW_OWNER);
            if (window == owner)
                return true;
        }
        return false;
    }

    // Brings a window to the front of the layer and gives its X window the keyboard.
    void FocusOnDisplay(HWND hwnd)
    {
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        GiveKeyboard(hwnd);
    }

    bool IsManaged(HWND hwnd)
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = windows.find(hwnd);
        return found != windows.end() && !found->second.child && found->second.managed;
    }

    // Gives a shown managed window the display's keyboard.
    void GiveKeyboard(HWND hwnd)
    {
        CDisplayLock lock(*this);
        auto found = windows.find(hwnd);
        if (found != windows.end() && !found->second.child && found->second.managed && found->second.mapped)
        {
            XWindowAttributes attributes{};
            // Only a viewable window takes the focus (a manager may not have mapped it yet).
            if (XGetWindowAttributes(display, found->second.window, &attributes) && attributes.map_state == IsViewable)
                XSetInputFocus(display, found->second.window, RevertToPointerRoot, CurrentTime);
            XFlush(display);
        }
    }

    void Deliver(const Input& input)
    {
        if (!IsWindow(input.hwnd))
            return;
        // A window disabled for a modal window of its own takes no clicks, keyboard or close;
        // the modal window comes forward instead.
        const bool disabled = !IsWindowEnabled(GetAncestor(input.hwnd, GA_ROOT));
        switch (input.kind)
        {
        case Input::Moved:
        {
            RECT window{};
            GetWindowRect(input.hwnd, &window);
            POINT origin{0, 0};
            ClientToScreen(input.hwnd, &origin);
            SetWindowPos(input.hwnd, nullptr, window.left + input.x - origin.x, window.top + input.y - origin.y, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            break;
        }
        case Input::Shown:
            if (!disabled)
                FocusOnDisplay(input.hwnd);
            break;
        case Input::Move:
        {
            POINT point{input.x, input.y};
            ClientToScreen(input.hwnd, &point);
            DisplayBridge::MoveMouse(point.x, point.y);
            break;
        }
        case Input::Button:
        {
            POINT point{};
            GetCursorPos(&point);
            const HWND capture = GetCapture();
            const HWND target = capture ? capture : WindowFromPoint(point);
            const HWND targetRoot = target ? GetAncestor(target, GA_ROOT) : nullptr;
            if (targetRoot && !IsWindowEnabled(targetRoot))
            {
                if (input.down)
                    if (const HWND popup = ModalStandIn(targetRoot))
                        FocusOnDisplay(popup);
                break;
            }
            // A click raises a managed window and gives it the keyboard, as a window manager
            // would.
            if (input.down && targetRoot && !(GetWindowLongPtrW(targetRoot, GWL_STYLE) & WS_CHILD) &&
                IsManaged(targetRoot))
            {
                SetWindowPos(targetRoot, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
                GiveKeyboard(targetRoot);
            }
            DisplayBridge::PressMouseButton(input.value, input.down);
            break;
        }
        case Input::Wheel: DisplayBridge::TurnMouseWheel(input.value); break;
        case Input::Key: DisplayBridge::PressKey(input.value, input.down); break;
        case Input::Character: DisplayBridge::TypeCharacter(char16_t(input.value)); break;
        case Input::Leave:
            // The pointer left for a place the layer has no window at (unless captured).
            if (!GetCapture())
                DisplayBridge::MoveMouse(-0x4000, -0x4000);
            break;
        case Input::Focus:
        {
            if (disabled)
            {
                if (const HWND popup = ModalStandIn(GetAncestor(input.hwnd, GA_ROOT)))
                    FocusOnDisplay(popup);
                break;
            }
            // The keyboard goes back to the control that had it when the window lost it.
            const HWND focus = GetFocus();
            if (focus != input.hwnd && !IsChild(input.hwnd, focus))
            {
                auto saved = lostFocus.find(input.hwnd);
                const HWND back = saved != lostFocus.end() && IsChild(input.hwnd, saved->second) &&
                                          IsWindowVisible(saved->second) && IsWindowEnabled(saved->second)
                                      ? saved->second
                                      : input.hwnd;
                SetFocus(back);
            }
            lostFocus.erase(input.hwnd);
            break;
        }
        case Input::Unfocus:
        {
            const HWND focus = GetFocus();
            if (focus == input.hwnd || IsChild(input.hwnd, focus))
            {
                if (lostFocus.size() > 256) // entries of windows gone meanwhile
                    lostFocus.clear();
                lostFocus[input.hwnd] = focus;
                SetFocus(nullptr);
            }
            break;
        }
        case Input::Close:
            if (disabled)
            {
                if (const HWND popup = ModalStandIn(input.hwnd))
                    FocusOnDisplay(popup);
                break;
            }
            PostMessageW(input.hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
            break;
        case Input::ChildGone:
            PostMessageW(input.hwnd, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, 0), LPARAM(input.foreign));
            break;
        case Input::Resize:
        {
            RECT window{}, client{};
            GetWindowRect(input.hwnd, &window);
            GetClientRect(input.hwnd, &client);
            SetWindowPos(input.hwnd, nullptr, 0, 0, input.x + (window.right - window.left) - client.right,
                         input.y + (window.bottom - window.top) - client.bottom,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            break;
        }
        }
    }

    void ReadEvents()
    {
        pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wake[0], POLLIN, 0}};
        while (!stopping)
        {
            std::vector<Input> inputs;
            {
                CDisplayLock lock(*this);
                while (XPending(display))
                {
                    XEvent event;
                    XNextEvent(display, &event);
                    TranslateLocked(event, inputs);
                }
            }
            // Input left when the presenter stops is dropped.
            for (const Input& input : inputs)
                if (!stopping)
                    Deliver(input);
            if (!inputs.empty())
                continue;
            if (poll(fds, wake[0] >= 0 ? 2 : 1, -1) < 0 && errno != EINTR)
                break;
            char bytes[64];
            while (wake[0] >= 0 && read(wake[0], bytes, sizeof bytes) > 0)
            {
            }
        }
        readerDone = true;
    }

    ::Display* display;
    int screen = 0;
    ::Window root = 0;
    Atom deleteWindow = 0;
    Atom protocols = 0;
    Atom netWmName = 0;
    Atom motifWmHints = 0;
    Atom utf8String = 0;
    GC gc = nullptr;
    Visual* visual = nullptr;
    int depth = 0;
    int wake[2] = {-1, -1};
    std::mutex mutex;
    std::unordered_map<HWND, Shown> windows;
    std::unordered_map<::Window, HWND> byX;
    // Windows destroyed while presented (handles are never used again).
    std::unordered_set<HWND> gone;
    // Our child X windows destroyed and not yet reported back by the display.
    std::unordered_set<::Window> destroyedChildren;
    // The layer's focus a window had when the display took the keyboard away (reader thread).
    std::unordered_map<HWND, HWND> lostFocus;
    // Pointer and keyboard grabbed for a pop-up (GrabInputFor).
    bool grabbed = false;
    std::thread reader;
    std::atomic<bool> stopping{false};
    std::atomic<bool> readerDone{false};
};

std::mutex g_startLock;
CX11Presenter* g_presenter = nullptr;
// The framework's dialogs are shown while the presenter runs, unless the host installed its own.
COnScreenDialogs g_dialogs;
} // namespace

void SetLogSink(LogSink sink)
{
    g_logSink = sink;
}

bool IsDisplaySwitchedOff()
{
    const char* value = std::getenv("VELMO_HEADLESS");
    return value && *value && std::strcmp(value, "0") != 0;
}

bool StartPresenter(const char* displayName)
{
    std::lock_guard<std::mutex> lock(g_startLock);
    if (g_presenter || IsDisplaySwitchedOff())
        return false;
    const char* name = displayName ? displayName : std::getenv("DISPLAY");
    if (!name || !*name)
        return false;
    XInitThreads();
    ::Display* display = XOpenDisplay(name);
    if (!display)
    {
        Log("cannot open display %s; windows stay off screen", name);
        return false;
    }
    XSetErrorHandler(OnXError);
    g_presenter = new CX11Presenter(display);
    g_presenter->Start();
    SetWindowPresenter(g_presenter);
    // A host that installed dialogs of its own keeps them.
    if (!HasDialogProvider())
        SetDialogProvider(&g_dialogs);
    return true;
}

void StopPresenter()
{
    std::lock_guard<std::mutex> lock(g_startLock);
    if (!g_presenter)
        return;
    if (&GetDialogProvider() == &g_dialogs)
        SetDialogProvider(nullptr);
    SetWindowPresenter(nullptr);
    g_presenter->Stop();
    delete g_presenter;
    g_presenter = nullptr;
}

bool IsPresenting()
{
    std::lock_guard<std::mutex> lock(g_startLock);
    return g_presenter != nullptr;
}

std::uintptr_t GetXWindow(HWND window)
{
    std::lock_guard<std::mutex> lock(g_startLock);
    return g_presenter ? g_presenter->XWindowOf(window) : 0;
}

bool GrabInputFor(HWND window)
{
    std::lock_guard<std::mutex> lock(g_startLock);
    return g_presenter && g_presenter->Grab(window);
}

void ReleaseInputGrab()
{
    std::lock_guard<std::mutex> lock(g_startLock);
    if (g_presenter)
        g_presenter->Ungrab();
}
} // namespace Velmo::Platform::X11
