#include "Platform/X11/X11PresenterInternal.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace Velmo::Platform::X11::Detail
{
std::uintptr_t CX11Presenter::GetNativeWindow(HWND hwnd)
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

bool CX11Presenter::SyncTopLevelLocked(HWND hwnd, const LayerView& view, bool top)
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
        if (shown.x != view.x || shown.y != view.y)
        {
            if (shown.passedPositions.size() >= 64)
                shown.passedPositions.pop_front();
            shown.passedPositions.emplace_back(shown.x, shown.y);
        }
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

void CX11Presenter::SetFunctionHintsLocked(::Window window, const LayerView& view)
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

void CX11Presenter::SetSizeHintsLocked(Shown& shown, const LayerView& view)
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

void CX11Presenter::SyncChildLocked(HWND hwnd, const LayerView& view)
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

void CX11Presenter::PutPixelsLocked(Shown& shown, int x, int y, int width, int height)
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
} // namespace Velmo::Platform::X11::Detail
