/*
 * Mirrors the window layer onto an X display: top-level windows get X windows, their pixels are
 * copied over, and the keyboard and pointer can be grabbed for pop-ups. The layer reports changes,
 * destruction and new pixels to the presenter, which reads the layer first and takes its display
 * lock only to update its window maps and send requests. A separate reader thread handles events
 * and is woken through a pipe. The free functions at the end own the single presenter of the
 * process and guard its lifetime with their own lock; starting registers it with the layer last,
 * and stopping unregisters it first.
 */
#include "Platform/X11/X11Presenter.h"

#include "Platform/X11/OnScreenDialogs.h"
#include "Platform/X11/X11PresenterInternal.h"
#include "Platform/X11/X11Resources.h"

#include <X11/Xresource.h>
#include <X11/Xutil.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace Velmo::Platform::X11
{
using namespace Velmo::Win32;

namespace
{
std::atomic<LogSink> g_logSink{nullptr};
} // namespace

namespace Detail
{
// Looks up the file that contains this very function, so inside a shared library the name is the
// library's and not the host program's. The directory and everything from the first dot are cut:
// /opt/x/Tool.so.1 gives Tool. A leading dot is kept, since cutting there would leave nothing.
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
    // Longer messages are cut to 511 characters. The buffer lives on the stack, so a sink must
    // copy the line if it wants to keep it.
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    // The sink is loaded once into a local, so a concurrent SetLogSink(nullptr) cannot come
    // between the test and the call.
    if (LogSink sink = g_logSink.load())
        sink(line);
    else
        std::fprintf(stderr, "Velmo X11: %s\n", line);
}

// Takes over the connection: the destructor closes it.
CX11Presenter::CX11Presenter(::Display* display) : display(display)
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
    // Non-blocking, so that waking never stalls the caller, and closed on exec so that child
    // processes do not inherit it. Without a pipe both ends stay -1, which WakeReader and the
    // destructor check for.
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) != 0)
        wake[0] = wake[1] = -1;
}

// Stop must have run before, because destroying a std::thread that is still joinable ends the
// process. Child windows are skipped in the loop: the server destroys them along with the
// top-level window around them, and naming them afterwards would be an error.
CX11Presenter::~CX11Presenter()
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

// The display's DPI and size are set before the reader thread exists. If the thread cannot be
// created, the presenter carries on and still shows windows.
void CX11Presenter::Start()
{
    ApplyDisplayFigures();
    try
    {
        reader = std::thread([this] { ReadEvents(); });
    }
    catch (const std::system_error& error)
    {
        // Stop must not wait for a reader that never ran.
        readerDone = true;
        Log("cannot start the event reader thread (%s); windows get no input", error.what());
    }
}

void CX11Presenter::Stop()
{
    // Set before the wake-up, so that a reader woken by the byte already finds the flag.
    stopping = true;
    WakeReader();
    // A plain join could deadlock if the reader is waiting in a message sent to this thread.
    // PeekMessageW lets such sent messages be handled, while PM_NOREMOVE leaves posted ones in the
    // queue for their normal loop.
    while (!readerDone)
    {
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (reader.joinable())
        reader.join();
}

std::uintptr_t CX11Presenter::XWindowOf(HWND hwnd)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto found = windows.find(hwnd);
    return found == windows.end() ? 0 : found->second.window;
}

// Works in three steps: note the known child windows under the mutex, read the layer with no lock
// held, then apply everything under the display lock. The views may be slightly old by the time
// they are applied.
void CX11Presenter::WindowChanged(HWND hwnd)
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
    // Walks from the top of the stacking order down to hwnd; a single window above it that it does
    // not own means it is not on top. The 256 limit bounds the walk, and beyond it hwnd also
    // counts as not on top.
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
    // Must be taken before SyncTopLevelLocked, which may add the entry.
    const bool created = !view.child && windows.find(hwnd) == windows.end();
    // The list runs from the top down, so it is raised in reverse: with a tip above a menu above
    // hwnd, the menu is raised first and the tip last, which keeps the tip on top.
    if (!view.child && SyncTopLevelLocked(hwnd, view, top))
        for (auto owned = ownedAbove.rbegin(); owned != ownedAbove.rend(); ++owned)
            if (auto found = windows.find(*owned); found != windows.end() && found->second.mapped)
                XRaiseWindow(display, found->second.window);
    // Children gone since the first step come back with exists false and are passed over.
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

// Windows that were never shown are ignored. For the others the X window is destroyed and both
// maps, windows and byX, are cleaned together, so that neither leads to an entry the other has
// lost.
void CX11Presenter::WindowDestroyed(HWND hwnd)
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

// Brings new pixels of hwnd, or of just one area of it, to the X window of its top-level root. The
// kept copy of the root's pixels decides what is sent; if that copy is missing or of another size,
// the whole root is presented instead.
void CX11Presenter::Present(HWND hwnd, const RECT* area)
{
    // This early look spares reading pixels for a window that is not shown. The lock is released
    // again for the reading, so the entry has to be looked up a second time below.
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
        // Size and offset are taken from part after the call, not from the caller's area.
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
        // A part cannot fill a missing copy, so the whole root is presented. The lock is released
        // first because the nested call takes it itself. That call passes the root and no area, so
        // it cannot come back here and recurse further.
        if (hwnd != rootWindow || area)
        {
            lock.unlock();
            Present(rootWindow, nullptr);
            return;
        }
        // The size stored is the one the pixels were read with. If the root was resized meanwhile,
        // the next call sees the mismatch and starts afresh.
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
    // Clips to the root on all sides: a 40 by 20 child at -5,10 in a 100 by 60 root gives columns
    // 0 to 35 and rows 10 to 30, right and bottom exclusive. Each row is then read from its sixth
    // pixel on.
    const int right = std::min<int>(shown.pixelWidth, offset.x + width);
    const int bottom = std::min<int>(shown.pixelHeight, offset.y + height);
    if (right <= left || bottom <= top)
        return;
    // The bounds start inside out, so the first differing row sets them; if no row differs,
    // changedTop stays at bottom and nothing is sent.
    int changedLeft = right, changedRight = left, changedTop = bottom, changedBottom = top;
    for (int y = top; y < bottom; ++y)
    {
        const uint32_t* from = &pixels[size_t(y - offset.y) * size_t(width) + size_t(left - offset.x)];
        uint32_t* to = &shown.pixels[size_t(y) * size_t(shown.pixelWidth) + size_t(left)];
        const size_t count = size_t(right - left);
        if (std::equal(from, from + count, to))
            continue;
        // The row is known to differ somewhere, so both scans stop without a range check. With
        // left 10 and differences at 2 and 5 of 8 pixels, first is 2 and last is 6, giving columns
        // 12 to 16.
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

bool CX11Presenter::GrabKeyboardFor(HWND hwnd)
{
    CDisplayLock lock(*this);
    // An earlier grab is given up even if the new one is then refused.
    UngrabLocked();
    // The root window is always viewable: the grab holds from the first key after this request,
    // before the pop-up's own window is mapped.
    if (XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime) != GrabSuccess)
    {
        XFlush(display);
        return false;
    }
    grabbed = true;
    keyboardFor = hwnd;
    XFlush(display);
    return true;
}

bool CX11Presenter::Grab(HWND hwnd)
{
    // The window reaches the display first (a menu is usually grabbed as it appears).
    WindowChanged(hwnd);
    // Up to 50 attempts with 4 ms between them, so about 200 ms of waiting. The display lock is
    // taken anew for each attempt and is free during the sleep, so other threads can go on.
    for (int attempt = 0; attempt < 50; ++attempt)
    {
        {
            CDisplayLock lock(*this);
            auto found = windows.find(hwnd);
            // Retrying is only for grabs the server refuses; a window that is unknown, a child or
            // not marked as mapped fails at once.
            if (found == windows.end() || found->second.child || !found->second.mapped)
                return false;
            const ::Window window = found->second.window;
            // A keyboard held for this pop-up since before it showed stays where it is, so that
            // no key slips through meanwhile; any other grab of ours is given up first.
            const bool keyboardHeld = grabbed && keyboardFor == hwnd;
            if (!keyboardHeld)
                UngrabLocked();
            const unsigned mask = ButtonPressMask | ButtonReleaseMask | PointerMotionMask | EnterWindowMask |
                                  LeaveWindowMask;
            // With owner events on (True), pointer events over this client's own windows still go
            // to those windows; the rest are reported to the pop-up, which is how a click outside
            // it is noticed.
            const int pointer = XGrabPointer(display, window, True, mask, GrabModeAsync, GrabModeAsync, None,
                                             None, CurrentTime);
            // The keyboard is only asked for once the pointer is held; GrabNotViewable merely
            // stands for not obtained here.
            const int keyboard = keyboardHeld            ? GrabSuccess
                                 : pointer == GrabSuccess ? XGrabKeyboard(display, window, True, GrabModeAsync,
                                                                          GrabModeAsync, CurrentTime)
                                                          : GrabNotViewable;
            if (pointer == GrabSuccess && keyboard == GrabSuccess)
            {
                grabbed = true;
                XFlush(display);
                return true;
            }
            // Having the pointer without the keyboard is not kept through the sleep, or the user's
            // mouse would be captured by a pop-up that gets no keys.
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

void CX11Presenter::Ungrab()
{
    CDisplayLock lock(*this);
    UngrabLocked();
    XFlush(display);
}

// The caller holds the display lock. Both devices are released although perhaps only the keyboard
// is held; X ignores an ungrab from a client without that grab.
void CX11Presenter::UngrabLocked()
{
    if (!grabbed)
        return;
    XUngrabPointer(display, CurrentTime);
    XUngrabKeyboard(display, CurrentTime);
    grabbed = false;
    keyboardFor = nullptr;
}

void CX11Presenter::ApplyDisplayFigures()
{
    UINT dpi = Detail::XftDpi(XResourceManagerString(display));
    const int widthMM = DisplayWidthMM(display, screen);
    // Without a DPI from the resources it is worked out from the physical width: 1920 pixels on
    // 508 mm give 1920 * 25.4 / 508 = 96. Values outside 48 to 960 are dropped and leave the
    // layer's DPI as it was.
    if (dpi == 0 && widthMM > 0)
        dpi = UINT(std::lround(DisplayWidth(display, screen) * 25.4 / widthMM));
    if (dpi >= 48 && dpi <= 960)
        DisplayBridge::SetSystemDpi(dpi);
    DisplayBridge::SetScreenSize(DisplayWidth(display, screen), DisplayHeight(display, screen));
}

void CX11Presenter::WakeReader()
{
    if (wake[1] >= 0)
    {
        const char byte = 1;
        // The result may be ignored: if the pipe is full, it already holds bytes that will wake
        // the reader.
        [[maybe_unused]] const ssize_t written = write(wake[1], &byte, 1);
    }
}

// The caller holds the lock; null means the X window has no entry in byX.
HWND CX11Presenter::FindLocked(::Window window) const
{
    auto found = byX.find(window);
    return found == byX.end() ? nullptr : found->second;
}
} // namespace Detail

namespace
{
using Detail::Log;

// X errors of any connection in the process (ours, or a plug-in editor's) are logged; the
// request that caused one simply failed.
int OnXError(::Display* display, XErrorEvent* error)
{
    char text[160] = {};
    XGetErrorText(display, error->error_code, text, sizeof text);
    Log("X error %d (%s), request %d.%d, resource 0x%lx", int(error->error_code), text, int(error->request_code),
        int(error->minor_code), static_cast<unsigned long>(error->resourceid));
    // Xlib ignores the value, but returning matters: its default handler would end the process.
    return 0;
}

// Guards g_presenter and is held for the whole of each call below, so the presenter cannot be
// deleted while one of them is using it. StopPresenter may therefore wait for a grab that is still
// retrying.
std::mutex g_startLock;
Detail::CX11Presenter* g_presenter = nullptr;
// The framework's dialogs are shown while the presenter runs, unless the host installed its own.
COnScreenDialogs g_dialogs;
} // namespace

// A null sink sends the lines to stderr again.
void SetLogSink(LogSink sink)
{
    g_logSink = sink;
}

bool IsDisplaySwitchedOff()
{
    const char* value = std::getenv("VELMO_HEADLESS");
    // Unset, empty and exactly 0 leave the display on; any other value, even 00, switches it off.
    return value && *value && std::strcmp(value, "0") != 0;
}

// Returns true only if this call started the presenter, so a second call while it runs gives
// false.
bool StartPresenter(const char* displayName)
{
    std::lock_guard<std::mutex> lock(g_startLock);
    if (g_presenter || IsDisplaySwitchedOff())
        return false;
    const char* name = displayName ? displayName : std::getenv("DISPLAY");
    if (!name || !*name)
        return false;
    // Several threads use the connection, so Xlib's locking has to be set up before the display is
    // opened.
    XInitThreads();
    ::Display* display = XOpenDisplay(name);
    if (!display)
    {
        Log("cannot open display %s; windows stay off screen", name);
        return false;
    }
    XSetErrorHandler(OnXError);
    g_presenter = new Detail::CX11Presenter(display);
    g_presenter->Start();
    // Registered only after Start, so the DPI and screen size are in place before the layer makes
    // its first call.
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
    // Compared by address, so a provider the host installed in the meantime stays.
    if (&GetDialogProvider() == &g_dialogs)
        SetDialogProvider(nullptr);
    // The layer lets go of the presenter before it is stopped and deleted. Stop joins the reader,
    // which uses the object, so the delete must come after it.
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

// Returns 0 if no presenter runs or the window is not shown.
std::uintptr_t GetXWindow(HWND window)
{
    std::lock_guard<std::mutex> lock(g_startLock);
    return g_presenter ? g_presenter->XWindowOf(window) : 0;
}

bool GrabInputFor(HWND window)
{
    std::lock_guard<std::mutex> lock(g_startLock);
    // False covers both no presenter and a failed grab. The window is synchronised to the display
    // as part of the grab, so the caller need not do that first.
    return g_presenter && g_presenter->Grab(window);
}

void ReleaseInputGrab()
{
    std::lock_guard<std::mutex> lock(g_startLock);
    if (g_presenter)
        g_presenter->Ungrab();
}
} // namespace Velmo::Platform::X11

