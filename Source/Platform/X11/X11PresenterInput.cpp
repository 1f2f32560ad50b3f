#include "Platform/X11/X11PresenterInternal.h"

#include "Platform/X11/X11KeyMap.h"

#include <X11/Xutil.h>

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace Velmo::Platform::X11::Detail
{
void CX11Presenter::TrackPositionLocked(HWND hwnd, Shown& shown, const XConfigureEvent& configure, std::vector<Input>& inputs)
{
    if (Older(configure.serial, shown.moveSerial))
        return;
    // A real notice tells the place in the window's parent at the time: the screen's while no
    // frame holds the window. In a frame it says nothing of the screen, and asking the server
    // where the window is now would read a frame the manager is still placing; the manager's
    // synthetic notice (or, for one that sends none, the next pointer event) tells the place.
    if (!configure.send_event && shown.framed)
        return;
    FollowPlaceLocked(hwnd, shown, configure.x, configure.y, inputs);
}

void CX11Presenter::FollowPlaceLocked(HWND hwnd, Shown& shown, int x, int y, std::vector<Input>& inputs)
{
    const std::pair<int, int> place(x, y);
    if (auto own = std::find(shown.requestedPositions.begin(), shown.requestedPositions.end(), place);
        own != shown.requestedPositions.end())
    {
        shown.requestedPositions.erase(shown.requestedPositions.begin(), own + 1);
        if (shown.requestedPositions.empty())
            shown.passedPositions.clear();
        return;
    }
    if (!shown.requestedPositions.empty() &&
        std::find(shown.passedPositions.begin(), shown.passedPositions.end(), place) != shown.passedPositions.end())
        return;
    if (x == shown.x && y == shown.y)
        return;
    // The manager or the person placed the window: requests it has not answered by now it has
    // answered with this place.
    shown.requestedPositions.clear();
    shown.passedPositions.clear();
    shown.x = x;
    shown.y = y;
    // Only the latest place matters: an older one delivered after it would send the window back.
    std::erase_if(inputs, [hwnd](const Input& input) { return input.kind == Input::Moved && input.hwnd == hwnd; });
    inputs.push_back({Input::Moved, hwnd, x, y});
}

void CX11Presenter::FollowPointerOriginLocked(HWND hwnd, Shown& shown, unsigned long serial, int x, int y, std::vector<Input>& inputs)
{
    if (shown.child || !shown.managed || Older(serial, shown.moveSerial))
        return;
    FollowPlaceLocked(hwnd, shown, x, y, inputs);
}

void CX11Presenter::TranslateKey(XKeyEvent& key, HWND hwnd, std::vector<Input>& inputs)
{
    const bool down = key.type == KeyPress;
    if (const int virtualKey = VirtualKey(XLookupKeysym(&key, 0)))
        inputs.push_back({Input::Key, hwnd, 0, 0, virtualKey, down});
    else if (down)
    {
        char text[8] = {};
        KeySym symbol = NoSymbol;
        XLookupString(&key, text, sizeof text - 1, &symbol, nullptr);
        if (const char16_t character = KeyCharacter(symbol))
            inputs.push_back({Input::Character, hwnd, 0, 0, int(character)});
    }
}

void CX11Presenter::TranslateLocked(XEvent& event, std::vector<Input>& inputs)
{
    // Keys of the root window are a pop-up's that grabbed the keyboard before it showed.
    if (keyboardFor && event.xany.window == root && (event.type == KeyPress || event.type == KeyRelease))
    {
        TranslateKey(event.xkey, keyboardFor, inputs);
        return;
    }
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
        // A pop-up's pointer grab moves no pointer: its crossing would read as a move off a
        // menu that the keys are walking.
        if (event.xcrossing.detail != NotifyInferior && event.xcrossing.mode != NotifyGrab)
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
        {
            inputs.push_back({Input::Button, hwnd, 0, 0, button == 1 ? 0 : button == 3 ? 1 : 2, down});
            inputs.back().time = event.xbutton.time;
        }
        else if ((button == 4 || button == 5) && down)
            inputs.push_back({Input::Wheel, hwnd, 0, 0, button == 4 ? 120 : -120});
        break;
    }
    case KeyPress:
    case KeyRelease:
        TranslateKey(event.xkey, hwnd, inputs);
        break;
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
    case ReparentNotify:
        if (!shown.child && event.xreparent.window == shown.window)
            shown.framed = event.xreparent.parent != root;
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

HWND CX11Presenter::ModalStandIn(HWND hwnd)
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

bool CX11Presenter::IsOwnedBy(HWND window, HWND owner)
{
    for (int depth = 0; window && depth < 64; ++depth)
    {
        window = GetWindow(window, GW_OWNER);
        if (window == owner)
            return true;
    }
    return false;
}

void CX11Presenter::FocusOnDisplay(HWND hwnd, bool yieldToPress)
{
    SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    GiveKeyboard(hwnd, yieldToPress);
}

bool CX11Presenter::IsManaged(HWND hwnd)
{
    std::lock_guard<std::mutex> lock(mutex);
    auto found = windows.find(hwnd);
    return found != windows.end() && !found->second.child && found->second.managed;
}

void CX11Presenter::GiveKeyboard(HWND hwnd, bool yieldToPress, ::Time pressTime)
{
    CDisplayLock lock(*this);
    auto found = windows.find(hwnd);
    if (found != windows.end() && !found->second.child && found->second.managed && found->second.mapped)
    {
        if (yieldToPress && PressWaitsLocked())
            return;
        XWindowAttributes attributes{};
        // Only a viewable window takes the focus (a manager may not have mapped it yet).
        if (XGetWindowAttributes(display, found->second.window, &attributes) && attributes.map_state == IsViewable)
            XSetInputFocus(display, found->second.window, RevertToPointerRoot,
                           pressTime != 0 ? pressTime : CurrentTime);
        XFlush(display);
    }
}

bool CX11Presenter::PressWaitsLocked()
{
    XSync(display, False);
    bool pressed = false;
    XEvent event;
    // Looks through the queue without taking anything from it.
    XCheckIfEvent(
        display, &event,
        [](::Display*, XEvent* queued, XPointer found) -> int {
            if (queued->type == ButtonPress && queued->xbutton.button >= 1 && queued->xbutton.button <= 3)
                *reinterpret_cast<bool*>(found) = true;
            return False;
        },
        reinterpret_cast<XPointer>(&pressed));
    return pressed;
}

bool CX11Presenter::KeepsKeyboard(const Input& input, const Input* next)
{
    if (input.kind != Input::Unfocus || !next || next->kind != Input::Focus || !IsWindow(next->hwnd))
        return false;
    const HWND nextRoot = GetAncestor(next->hwnd, GA_ROOT);
    return !IsWindowEnabled(nextRoot) && ModalStandIn(nextRoot) == input.hwnd;
}

void CX11Presenter::RestoreFocus(HWND hwnd)
{
    const HWND focus = GetFocus();
    if (focus != hwnd && !IsChild(hwnd, focus))
    {
        auto saved = lostFocus.find(hwnd);
        const HWND back = saved != lostFocus.end() && IsChild(hwnd, saved->second) &&
                                  IsWindowVisible(saved->second) && IsWindowEnabled(saved->second)
                              ? saved->second
                              : hwnd;
        SetFocus(back);
    }
    lostFocus.erase(hwnd);
}

void CX11Presenter::Deliver(const Input& input, bool pressFollows)
{
    // Keys go to the window that has the keyboard when the layer's thread takes them, not to
    // the display window they came through (a menu or dialog may be gone by then).
    if (input.kind == Input::Key || input.kind == Input::Character)
    {
        if (input.kind == Input::Key)
            DisplayBridge::PressKey(input.value, input.down);
        else
            DisplayBridge::TypeCharacter(char16_t(input.value));
        return;
    }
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
        // A press the person made after the window showed (later in this batch, or still
        // waiting on the display) decides where the keyboard goes.
        if (!disabled && !pressFollows)
            FocusOnDisplay(input.hwnd, true);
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
            GiveKeyboard(targetRoot, false, input.time);
        }
        DisplayBridge::PressMouseButton(input.value, input.down, uint32_t(input.time));
        break;
    }
    case Input::Wheel: DisplayBridge::TurnMouseWheel(input.value); break;
    case Input::Key:
    case Input::Character: break; // delivered above
    case Input::Leave:
        // The pointer left for a place the layer has no window at (unless captured).
        if (!GetCapture())
            DisplayBridge::MoveMouse(-0x4000, -0x4000);
        break;
    case Input::Focus:
    {
        if (disabled)
        {
            // The display gave the keyboard to a window that waits for a modal one (a window
            // manager's click on it): the modal window takes it back at once, in the layer too,
            // so that keys the display sends meanwhile reach it rather than nobody.
            if (const HWND popup = ModalStandIn(GetAncestor(input.hwnd, GA_ROOT)))
            {
                RestoreFocus(popup);
                FocusOnDisplay(popup);
            }
            break;
        }
        RestoreFocus(input.hwnd);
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

void CX11Presenter::ReadEvents()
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
        // Where the batch's last press of a mouse button stands.
        size_t lastPress = inputs.size();
        for (size_t i = 0; i < inputs.size(); ++i)
            if (inputs[i].kind == Input::Button && inputs[i].down)
                lastPress = i;
        // Input left when the presenter stops is dropped.
        for (size_t i = 0; i < inputs.size() && !stopping; ++i)
            if (!KeepsKeyboard(inputs[i], i + 1 < inputs.size() ? &inputs[i + 1] : nullptr))
                Deliver(inputs[i], lastPress != inputs.size() && lastPress > i);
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
} // namespace Velmo::Platform::X11::Detail
