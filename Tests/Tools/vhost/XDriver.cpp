/*
 * Finds windows by walking the server's tree with XQueryTree, sends input as XTEST fake events and
 * reads the screen back with XGetImage. The mouse and key methods are built on MoveTo and KeyCode,
 * and Settle decides from `hurried` whether a step is waited for or only flushed. All of this goes
 * over one connection, opened in the constructor and closed in the destructor. FindWindows,
 * TopLevelWindows, HasWindowManager and Grab return an empty or false result without a connection;
 * the other queries and the input methods hand `display` straight to Xlib, so callers check
 * IsReady first. Two free functions compare the pixel grabs.
 */
#include "XDriver.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace Velmo::Tests
{
namespace
{
// X errors of a window that went away meanwhile are expected while the screen is searched.
int IgnoreErrors(Display*, XErrorEvent*)
{
    // Xlib ignores the value; what counts is that the handler returns, since the default one
    // prints the error and ends the process. A failed request then shows only as a zero status or
    // null result at its call, which is why the calls below are checked.
    return 0;
}
} // namespace

CXDriver::CXDriver(const std::string& displayName)
{
    display = XOpenDisplay(displayName.c_str());
    if (display == nullptr)
    {
        problem = "cannot open display " + displayName;
        return;
    }
    // The handler belongs to the whole process, not to this display, and stays installed after the
    // driver is destroyed.
    XSetErrorHandler(&IgnoreErrors);
    int event = 0, error = 0, major = 0, minor = 0;
    // Without XTEST the connection stays open: IsReady turns false, yet the window searches and
    // Grab still work.
    if (!XTestQueryExtension(display, &event, &error, &major, &minor))
        problem = "the display has no XTEST extension";
}

CXDriver::~CXDriver()
{
    if (display != nullptr)
        XCloseDisplay(display);
}

// Works in two passes: the first collects every viewable window of exactly this size, the second
// drops those that contain another match. The result follows the order of the walk, not the
// stacking order on the screen.
std::vector<CXDriver::SWindow> CXDriver::FindWindows(int width, int height)
{
    std::vector<SWindow> found;
    if (display == nullptr)
        return found;
    const Window root = DefaultRootWindow(display);
    // Depth first from the root; `top` is the top-level ancestor (a root child).
    struct SStep
    {
        Window window, top;
    };
    // The root's `top` of 0 is never used, because each root child becomes its own top.
    std::vector<SStep> steps{{root, 0}};
    while (!steps.empty())
    {
        const SStep step = steps.back();
        steps.pop_back();
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        // A window may vanish between being pushed and being queried; its branch is then skipped.
        if (!XQueryTree(display, step.window, &rootReturn, &parent, &children, &count))
            continue;
        for (unsigned i = 0; i < count; ++i)
        {
            XWindowAttributes attributes{};
            // A window that is not viewable is not pushed either: nothing below it can be
            // viewable, so the whole branch is left out.
            if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable)
                continue;
            // With root > F > C, F gets itself as top and C inherits F, so C counts as framed and
            // F does not.
            const Window top = step.window == root ? children[i] : step.top;
            if (attributes.width == width && attributes.height == height)
            {
                SWindow window;
                window.window = children[i];
                window.width = width;
                window.height = height;
                window.overrideRedirect = attributes.override_redirect;
                window.framed = top != children[i];
                Window child = 0;
                // The attributes give a position relative to the parent, so the inside's corner
                // (0, 0) is translated to root coordinates instead.
                XTranslateCoordinates(display, children[i], root, 0, 0, &window.x, &window.y, &child);
                found.push_back(window);
            }
            steps.push_back({children[i], top});
        }
        if (children != nullptr)
            XFree(children);
    }
    // A window manager may wrap a window in one of the same size: the innermost is the
    // program's own.
    std::vector<SWindow> innermost;
    for (const SWindow& window : found)
    {
        bool wraps = false;
        for (const SWindow& other : found)
        {
            // Climbs from each match towards the root and looks for `window` among the ancestors.
            // Only parents are compared, so a window never counts as wrapping itself. If F and C
            // inside it both measure 800x600, the climb from C meets F and F is dropped, while no
            // climb meets C, which stays.
            Window at = other.window;
            while (at != 0 && at != root && !wraps)
            {
                Window rootReturn = 0, parent = 0;
                Window* children = nullptr;
                unsigned count = 0;
                if (!XQueryTree(display, at, &rootReturn, &parent, &children, &count))
                    break;
                // Only the parent is wanted, but XQueryTree allocates the child list all the same.
                if (children != nullptr)
                    XFree(children);
                wraps = parent == window.window;
                at = parent;
            }
        }
        if (!wraps)
            innermost.push_back(window);
    }
    return innermost;
}

// Polls about every 50 ms and leaves `found` untouched when it returns false. With `seconds` of 0
// or less it does not search at all. The second look after a sighting is not counted against the
// limit, so success may be reported some 300 ms past it.
bool CXDriver::WaitForWindow(int width, int height, double seconds, SWindow& found)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < limit)
    {
        const std::vector<SWindow> windows = FindWindows(width, height);
        if (!windows.empty())
        {
            found = windows.front();
            // A window manager may still be placing it: once more after a moment.
            Pause(300);
            const std::vector<SWindow> again = FindWindows(width, height);
            // If the window is gone by the second look, the first sighting is kept and still
            // counts as success.
            if (!again.empty())
                found = again.front();
            return true;
        }
        Pause(50);
    }
    return false;
}

// XQueryTree lists children from the bottom of the stack to the top, so the last entry is the
// topmost window. `framed` keeps its default of false here.
std::vector<CXDriver::SWindow> CXDriver::TopLevelWindows()
{
    std::vector<SWindow> windows;
    if (display == nullptr)
        return windows;
    const Window root = DefaultRootWindow(display);
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, root, &rootReturn, &parent, &children, &count))
        return windows;
    for (unsigned i = 0; i < count; ++i)
    {
        XWindowAttributes attributes{};
        // Besides hidden windows, those at most one pixel wide or high are left out.
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable ||
            attributes.width <= 1 || attributes.height <= 1)
            continue;
        SWindow window;
        window.window = children[i];
        window.x = attributes.x;
        window.y = attributes.y;
        window.width = attributes.width;
        window.height = attributes.height;
        window.overrideRedirect = attributes.override_redirect;
        windows.push_back(window);
    }
    if (children != nullptr)
        XFree(children);
    return windows;
}

bool CXDriver::HasWindowManager()
{
    if (display == nullptr)
        return false;
    // With only_if_exists set, None means that no client has ever used this name on the server, so
    // the property cannot exist.
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    // Success alone does not prove the property is there: a missing one, or one of another type,
    // also returns Success but with zero items.
    const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                          &format, &items, &after, &data) == Success &&
                       items == 1;
    if (data != nullptr)
        XFree(data);
    return found;
}

// Climbs parent by parent until the next one is the root. The root itself has no parent, so asking
// for it ends the loop and gives 0.
Window CXDriver::TopLevelOf(Window window)
{
    const Window root = DefaultRootWindow(display);
    for (Window at = window; at != 0;)
    {
        Window rootReturn = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, at, &rootReturn, &parent, &children, &count))
            return 0;
        if (children != nullptr)
            XFree(children);
        if (parent == root)
            return at;
        at = parent;
    }
    return 0;
}

Window CXDriver::ClientOf(Window top)
{
    // Searched level by level, so that a shallower window with a class wins over a deeper one.
    std::vector<Window> level{top};
    while (!level.empty())
    {
        std::vector<Window> next;
        for (const Window window : level)
        {
            XClassHint hint{};
            if (XGetClassHint(display, window, &hint))
            {
                // Xlib allocates the two strings separately, and the caller has to free both.
                XFree(hint.res_name);
                XFree(hint.res_class);
                return window;
            }
            Window rootReturn = 0, parent = 0;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(display, window, &rootReturn, &parent, &children, &count))
                continue;
            // Without children the pointer is null and the count 0, which inserts an empty range.
            next.insert(next.end(), children, children + count);
            if (children != nullptr)
                XFree(children);
        }
        level = std::move(next);
    }
    return 0;
}

bool CXDriver::PlaceOf(Window window, int& x, int& y)
{
    Window child = 0;
    return XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child) != 0;
}

bool CXDriver::GeometryOf(Window window, int& x, int& y, int& width, int& height)
{
    XWindowAttributes attributes{};
    // The place comes from PlaceOf because the attributes' x and y are relative to the parent,
    // which for a framed window is not the root.
    if (!XGetWindowAttributes(display, window, &attributes) || !PlaceOf(window, x, y))
        return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

bool CXDriver::FixedSizeOf(Window client, int& width, int& height)
{
    XSizeHints hints{};
    long supplied = 0;
    // Only fields whose flag is set carry a meaning, so both flags are tested before the sizes.
    // Minimum and maximum of 400x300 give 400x300; a maximum of 400x600 gives false, since the
    // height may still change.
    if (!XGetWMNormalHints(display, client, &hints, &supplied) || !(hints.flags & PMinSize) ||
        !(hints.flags & PMaxSize) || hints.min_width != hints.max_width || hints.min_height != hints.max_height)
        return false;
    width = hints.min_width;
    height = hints.min_height;
    return true;
}

Window CXDriver::TransientFor(Window client)
{
    Window owner = 0;
    return XGetTransientForHint(display, client, &owner) ? owner : 0;
}

// XSync returns once the server has processed the requests, which says nothing about the program
// having read its events; the 40 ms give it time for that. While hurried, the requests are only
// pushed out of Xlib's buffer, and Hurry(false) calls this again to catch up.
void CXDriver::Settle()
{
    if (hurried)
    {
        XFlush(display);
        return;
    }
    XSync(display, False);
    Pause(40);
}

Window CXDriver::KeyboardFocus()
{
    Window focus = None;
    int revertTo = 0;
    XGetInputFocus(display, &focus, &revertTo);
    // PointerRoot is a constant, not a window, and must not reach a caller as an id.
    return focus == PointerRoot ? None : focus;
}

void CXDriver::Pause(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void CXDriver::RequestClose(Window window)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    // The protocol's atom goes in the first long and a timestamp in the second, as ICCCM lays out
    // WM_PROTOCOLS messages; format 32 selects the `l` array.
    event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // An empty event mask delivers the event to the client that created the window, whatever
    // events it selected. `window` should therefore be the program's own, as ClientOf finds it,
    // and not a manager's frame.
    XSendEvent(display, window, False, NoEventMask, &event);
    Settle();
}

void CXDriver::MoveTo(int x, int y)
{
    // Screen -1 stands for the screen the pointer is on.
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    Settle();
}

void CXDriver::Click(int x, int y, int button)
{
    MoveTo(x, y);
    XTestFakeButtonEvent(display, unsigned(button), True, CurrentTime);
    Settle();
    XTestFakeButtonEvent(display, unsigned(button), False, CurrentTime);
    Settle();
}

void CXDriver::Drag(int fromX, int fromY, int toX, int toY, int button, const std::function<void()>& begun)
{
    MoveTo(fromX, fromY);
    XTestFakeButtonEvent(display, unsigned(button), True, CurrentTime);
    Settle();
    // A window manager's click-to-focus grab holds the pointer frozen until the manager lets
    // the press through to the window; the server then hands over every move sent meanwhile,
    // and the release, at the pointer's last place: the program would see one jump to the
    // end. The rest of the drag waits until the first step has shown.
    constexpr int Steps = 8;
    for (int i = 1; i <= Steps; ++i)
    {
        // Multiplying before dividing keeps the integer steps even and makes the last one land
        // exactly on the target: from 100 to 200 the stops are 112, 125, 137 and so on up to 200.
        MoveTo(fromX + (toX - fromX) * i / Steps, fromY + (toY - fromY) * i / Steps);
        if (i == 1 && begun)
            begun();
    }
    XTestFakeButtonEvent(display, unsigned(button), False, CurrentTime);
    Settle();
}

// Only queues the event; the caller flushes or settles. A keysym that no key on the current map
// produces is skipped silently. The method hides Xlib's type of the same name, hence the `::`
// below.
void CXDriver::KeyCode(unsigned long keysym, bool down)
{
    const ::KeyCode code = XKeysymToKeycode(display, KeySym(keysym));
    if (code != 0)
        XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
}

void CXDriver::Key(unsigned long keysym, const std::vector<unsigned long>& modifiers,
                   const std::function<void()>& whileHeld)
{
    // Modifiers are held around the key as a typist holds them, a moment on either side.
    for (unsigned long modifier : modifiers)
        KeyCode(modifier, true);
    // The program should have seen the modifiers before the key arrives.
    if (!modifiers.empty())
        Settle();
    KeyCode(keysym, true);
    // Holds the key for about 10 ms, so that press and release do not fall together.
    if (!hurried)
    {
        XSync(display, False);
        Pause(10);
    }
    KeyCode(keysym, false);
    // Gets the key's release out before `whileHeld` waits for its effect or the modifiers go up. A
    // plain key needs only the Settle at the end.
    if (!modifiers.empty() || whileHeld)
        Settle();
    if (whileHeld)
        whileHeld();
    // Released in reverse order: Control then Shift going down means Shift then Control coming up.
    for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier)
        KeyCode(*modifier, false);
    Settle();
}

void CXDriver::Type(const std::string& text)
{
    for (const char c : text)
    {
        // Printable Latin-1 characters are their own keysyms.
        const KeySym keysym = c == ' ' ? XK_space : KeySym(static_cast<unsigned char>(c));
        const ::KeyCode code = XKeysymToKeycode(display, keysym);
        // A character without a key on the current map is left out of the typed text.
        if (code == 0)
            continue;
        // Level 0 holds what the key gives without Shift. For 'A' that is 'a', which differs, so
        // Shift is held; for 'a' it matches and no modifier is used.
        const bool shifted = XkbKeycodeToKeysym(display, code, 0, 0) != keysym;
        Key(keysym, shifted ? std::vector<unsigned long>{XK_Shift_L} : std::vector<unsigned long>{});
    }
}

std::vector<uint32_t> CXDriver::Grab(int x, int y, int width, int height)
{
    std::vector<uint32_t> pixels;
    if (display == nullptr || width <= 0 || height <= 0)
        return pixels;
    // The rectangle has to lie wholly on the screen; otherwise the server refuses the request and
    // the result is null.
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, unsigned(width), unsigned(height), AllPlanes,
                              ZPixmap);
    if (image == nullptr)
        return pixels;
    pixels.resize(size_t(width) * size_t(height));
    for (int row = 0; row < height; ++row)
        for (int column = 0; column < width; ++column)
        {
            const unsigned long value = XGetPixel(image, column, row);
            // The shifts expect red in bits 16-23, green in 8-15 and blue in 0-7. The top byte is
            // forced to 0xFF so that comparisons depend on colour alone: 0x00336699 becomes
            // 0xFF336699.
            const uint32_t r = uint32_t((value & image->red_mask) >> 16) & 0xFF;
            const uint32_t g = uint32_t((value & image->green_mask) >> 8) & 0xFF;
            const uint32_t b = uint32_t(value & image->blue_mask) & 0xFF;
            pixels[size_t(row) * size_t(width) + size_t(column)] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    XDestroyImage(image);
    return pixels;
}

bool CXDriver::Screenshot(const std::string& path, int x, int y, int width, int height)
{
    std::vector<uint32_t> pixels = Grab(x, y, width, height);
    if (pixels.empty())
        return false;
    // The surface borrows the memory of `pixels`, which must outlive it. RGB24 uses four bytes a
    // pixel and ignores the top one, so the grab fits without conversion.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                                   CAIRO_FORMAT_RGB24, width, height, width * 4);
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    return written;
}

double DifferentShare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    // Empty grabs count as wholly different, so two failed grabs never pass for equal ones.
    // Otherwise one changed pixel in four gives 0.25.
    if (a.size() != b.size() || a.empty())
        return 1.0;
    size_t different = 0;
    for (size_t i = 0; i < a.size(); ++i)
        different += a[i] != b[i] ? 1 : 0;
    return double(different) / double(a.size());
}

// Unlike DifferentShare, two empty grabs count as unchanged here and give "nothing".
std::string ChangedRegion(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int width)
{
    if (a.size() != b.size() || width <= 0)
        return "sizes differ";
    int left = width, top = -1, right = -1, bottom = -1;
    for (size_t i = 0; i < a.size(); ++i)
    {
        if (a[i] == b[i])
            continue;
        // With width 10, changes at indexes 23 and 45 are the points (3, 2) and (5, 4), which
        // gives "3,2 3x3".
        const int x = int(i % size_t(width)), y = int(i / size_t(width));
        left = std::min(left, x);
        right = std::max(right, x);
        // Rows are visited from top to bottom, so the first change fixes the top and the latest
        // one is the bottom.
        top = top < 0 ? y : top;
        bottom = y;
    }
    if (right < 0)
        return "nothing";
    return std::to_string(left) + "," + std::to_string(top) + " " + std::to_string(right - left + 1) + "x" +
           std::to_string(bottom - top + 1);
}

} // namespace Velmo::Tests
