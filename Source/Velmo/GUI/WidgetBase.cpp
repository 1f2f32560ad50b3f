/*
 * Binds a native window to a widget and keeps the two in step. AttachWindow swaps in the shared
 * procedure and reads the window's state; from then on incoming messages refresh the stored
 * fields, go on to the previous procedure and end as notifications, until WM_NCDESTROY detaches
 * the widget. Setters work the other way, storing a value and pushing it to the window, so many of
 * them trigger messages that re-enter this code before they return. Stored sizes and positions are
 * logical; RedrawRect and the Win32 calls that place or invalidate windows work in device pixels.
 */
#include "Velmo/GUI/WidgetBase.h"

#include "Velmo/GUI/Cursor.h"
#include "Velmo/GUI/ReflectedMessages.h"
#include "Velmo/GUI/WidgetIterator.h"
#include "Velmo/GUI/Win32Events.h"
#include "Velmo/GUI/WindowFunctions.h"
#include "Velmo/GUI/WindowHelpers.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Velmo::GUI
{
using namespace Win32;

namespace
{
// A message sent back to the control that caused it carries this base plus its own number, so the
// control can tell it from a message of its own children.
constexpr UINT kReflectBase = kReflectedMessageBase;
// A moved child repaints the area it left in its parent and itself where it lands: a layout
// that moves native children (rows hidden above them) would otherwise leave their old
// pictures on the parent until its next full repaint.
constexpr UINT kWidgetMoveFlags = SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
// Position and size are masked out, so the zeros passed with these flags mean nothing; only the
// insert-after window takes effect.
constexpr UINT kWidgetOrderFlags = SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE;

Core::C2DRectangle Intersect(const Core::C2DRectangle& a, const Core::C2DRectangle& b)
{
    return Core::C2DRectangle::Intersection(a, b);
}

bool IsEmpty(const Core::C2DRectangle& r)
{
    return r.width <= 0 || r.height <= 0;
}

// The origin that widgets of different windows are compared in: the window
// rectangle's corner, plus the client origin for a window without WS_CHILD.
POINT ComparableOrigin(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    POINT origin{rect.left, rect.top};
    // Here the client corner replaces the window corner. It matches ReadLogicalSize, which also
    // measures such a window by its client rectangle.
    if (!IsChildWindow(window))
    {
        POINT client{0, 0};
        ClientToScreen(window, &client);
        origin = client;
    }
    return origin;
}
} // namespace

CWidgetBase::CWidgetBase() : timerProvider(this), updateCommand(this, &CWidgetBase::UpdateNow), eventsHandler(*this)
{
}

CWidgetBase::~CWidgetBase()
{
    // Detaching clears the handle, so a copy is kept for DestroyWindow. Detaching first also means
    // the messages sent during destruction no longer reach this half-destroyed object.
    const HWND saved = handle;
    if (saved)
    {
        DetachWindow();
        DestroyWindow(saved);
    }
}

CWidgetBase* CWidgetBase::FromWindow(HWND window)
{
    // The cast gives null when the window has no widget or its widget does not derive from this
    // class.
    return dynamic_cast<CWidgetBase*>(GetWidgetOfWindow(window));
}

LRESULT CWidgetBase::WidgetWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWidgetBase* widget = FromWindow(hwnd);
    // While AttachWindow is between installing the procedure and storing the handle, this test
    // fails and messages get default processing.
    if (widget && widget->GetNativeHandle() == hwnd)
    {
        CWin32NativeEvent event(hwnd, message, wParam, lParam);
        widget->HandleNativeEvent(event);
        // The result is read from the event on the stack, not from the widget, because
        // HandleNativeEvent may have deleted the widget, as CWidgetAdapter does after
        // WM_NCDESTROY.
        return event.GetResult();
    }
    return CallWindowProcW(&DefWindowProcW, hwnd, message, wParam, lParam);
}

void CWidgetBase::AttachWindow(HWND window)
{
    const auto previous =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WidgetWindowProc)));
    SetWidgetOfWindow(window, this);
    // A window may already run this procedure. Storing it as the previous one would make
    // DefWindowProc call back into it without end; left null, DefWindowProcW is used.
    if (previous != &WidgetWindowProc)
        previousProcedure = previous;
    // The handle must be set before the reads below, since GetTopLevelWindow, ReadLogicalSize and
    // IsDpiTracked all work on it.
    handle = window;
    topLevelWindow = GetTopLevelWindow();
    parentWindow = GetParent(window);
    threadInvoker.AttachWindow(window);
    size = ReadLogicalSize();
    position = MapPosition(ReadLogicalPosition());
    // Zero switches DPI tracking off, and PreTranslateEvent then skips its DPI comparison.
    trackedDpi = IsDpiTracked() ? GetWindowDpi(window) : 0;
    dragDropHelper.SetWindow(window);
}

void CWidgetBase::DetachWindow()
{
    const HWND window = handle;
    dragDropHelper.SetWindow(nullptr);
    // With no previous procedure the window keeps WidgetWindowProc. Once the property is cleared
    // below, that procedure finds no widget and falls back to default processing.
    if (previousProcedure)
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProcedure));
    previousProcedure = nullptr;
    SetWidgetOfWindow(window, nullptr);
    handle = nullptr;
    threadInvoker.AttachWindow(nullptr);
    threadInvoker.DropPending();
    topLevelWindow = nullptr;
    parentWindow = nullptr;
}

void CWidgetBase::PaintToDC(HDC hdc)
{
    if (handle && hdc)
        SendMessageW(handle, WM_PRINT, reinterpret_cast<WPARAM>(hdc),
                     PRF_CHECKVISIBLE | PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND);
}

void CWidgetBase::HandleNativeEvent(INativeEvent& event)
{
    Core::CEventProvider* raiseAfter = nullptr;
    // A false answer skips only the dispatch; the listeners below still hear of the message.
    if (PreTranslateEvent(event, raiseAfter))
    {
        // A control's answer to a reflected message stays the result; the
        // parent's own dispatch still runs.
        const UINT message = event.GetMessage();
        // For these two messages a zero lParam means that no control sent it, as with a menu
        // command, and then the result of the dispatch stands.
        const bool reflected = (message == WM_COMMAND || message == WM_NOTIFY) && event.GetLParam() != 0;
        const LRESULT answer = event.GetResult();
        DispatchEvent(event);
        if (reflected)
            event.SetResult(answer);
    }
    NotifyEventListeners(event, raiseAfter);
}

void CWidgetBase::DispatchEvent(INativeEvent& event)
{
    DefWindowProc(event);
}

void CWidgetBase::DefWindowProc(INativeEvent& event)
{
    LRESULT result = 0;
    // An event made for another window is not passed on and gets the result 0.
    if (handle && event.GetNativeHandle() == handle)
        result = CallWindowProcW(previousProcedure ? previousProcedure : &DefWindowProcW, handle, event.GetMessage(),
                                 event.GetWParam(), event.GetLParam());
    event.SetResult(result);
}

bool CWidgetBase::IsDpiTracked() const
{
    return handle && IsChildWindow(handle) && IsThreadDpiAwareNotPerMonitorV2();
}

// Runs ahead of dispatch so that handlers and listeners already see the new size, position and
// enabled state. Finished messages also reach the DPI and top-level checks at the end, because the
// cases break instead of returning.
bool CWidgetBase::PreTranslateEvent(INativeEvent& event, Core::CEventProvider*& raiseAfter)
{
    const UINT message = event.GetMessage();
    const WPARAM wParam = event.GetWParam();
    const LPARAM lParam = event.GetLParam();
    bool answer = true;
    switch (message)
    {
    case WM_CREATE: trackedDpi = IsDpiTracked() ? GetWindowDpi(handle) : 0; break;
    case WM_DESTROY:
        threadInvoker.DetachWindow();
        // The queued update goes with the invoker. If the flag stayed set, RedrawRect would
        // believe an update was still on its way and never post another.
        updatePosted = false;
        break;
    case WM_MOVE: position = MapPosition(CWin32PositionEvent(event).GetPosition()); break;
    case WM_SIZE:
        // Read from the window because the message carries the client size, while a child's stored
        // size covers its whole window rectangle.
        size = ReadLogicalSize();
        raiseAfter = &sizeChangedEvent;
        break;
    case WM_ENABLE:
        // Picks up an EnableWindow call made by other code. One made by Enable finds the flag
        // already equal and raises nothing here.
        if ((wParam == 1) != enabled)
        {
            enabled = wParam == 1;
            raiseAfter = &enableChangedEvent;
        }
        break;
    case WM_SETCURSOR:
        if (cursor)
        {
            if (Win32::GetCursor() != cursor->GetHandle())
                Win32::SetCursor(cursor->GetHandle());
            // The non-zero result marks the cursor as set, and skipping dispatch keeps default
            // processing from putting the class cursor back.
            event.SetResult(1);
            answer = false;
        }
        break;
    case WM_NOTIFY:
        if (const auto* header = reinterpret_cast<const NMHDR*>(lParam); header && header->hwndFrom)
            event.SetResult(SendMessageW(header->hwndFrom, kReflectBase + WM_NOTIFY, wParam, lParam));
        break;
    case WM_COMMAND:
        if (lParam)
            event.SetResult(SendMessageW(reinterpret_cast<HWND>(lParam), kReflectBase + WM_COMMAND, wParam, lParam));
        break;
    case WM_TIMER: timerProvider.OnTimer(wParam); break;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
    {
        const auto control = reinterpret_cast<HWND>(lParam);
        // The answer of such a control is the brush for its background, so dispatch is skipped to
        // keep it. A control without a widget gets the default colours through normal dispatch.
        if (control && control != handle && GetWidgetOfWindow(control))
        {
            event.SetResult(SendMessageW(control, kReflectBase + message, wParam, lParam));
            answer = false;
        }
        break;
    }
    case WM_MOUSEMOVE: HandleMouseMove(); break;
    case WM_DPICHANGED:
        // The depth lets one pass run inside another, at depths 0 and 1, and refuses a third, so
        // resizing that triggers further DPI messages cannot recurse without end.
        if (dpiDepth < 2)
        {
            ++dpiDepth;
            if (IsThreadDpiAwareNotPerMonitorV2() && handle)
            {
                // Every descendant, each before its own children.
                std::vector<HWND> pending;
                for (HWND child = GetWindow(handle, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
                    pending.push_back(child);
                // The list grows while it is walked, hence the index. With children A and B, where
                // A holds A1, it goes from A, B to A, A1, B. A window's children are listed only
                // after it has handled the message.
                for (size_t i = 0; i < pending.size(); ++i)
                {
                    SendMessageW(pending[i], WM_DPICHANGED_AFTERPARENT, 0, 0);
                    std::vector<HWND> children;
                    for (HWND child = GetWindow(pending[i], GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
                        children.push_back(child);
                    pending.insert(pending.begin() + static_cast<ptrdiff_t>(i) + 1, children.begin(), children.end());
                }
            }
            --dpiDepth;
        }
        break;
    case WM_DPICHANGED_AFTERPARENT:
        if (trackedDpi)
            trackedDpi = GetWindowDpi(handle);
        if (dpiDepth < 2)
        {
            ++dpiDepth;
            // The logical values stay as they are; setting them again converts them to device
            // pixels for the new DPI.
            SetSize(size);
            SetPosition(position);
            InvalidateAll();
            --dpiDepth;
        }
        break;
    case CWin32ThreadInvokerBase::kInvokerMessage:
        // A derived class may supply another invoker, as CWidgetAdapter does; the message is then
        // left to normal dispatch. The cast makes both sides the same interface pointer before
        // they are compared.
        if (&GetThreadInvoker() == static_cast<System::IThreadInvoker*>(&threadInvoker) &&
            threadInvoker.ExecutePosted(reinterpret_cast<CPendingCommand*>(wParam), lParam))
        {
            event.SetResult(0);
            answer = false;
        }
        break;
    default: break;
    }

    // Any message can reveal a changed DPI. The new value is stored before the message is sent, so
    // the messages caused by the resizing find no difference and do not start it again.
    if (message != WM_DESTROY && message != WM_DPICHANGED_AFTERPARENT && handle && trackedDpi)
    {
        const unsigned dpi = GetWindowDpi(handle);
        if (dpi != trackedDpi)
        {
            trackedDpi = dpi;
            SendMessageW(handle, WM_DPICHANGED_AFTERPARENT, 0, 0);
        }
    }
    // Moving an ancestor to another parent sends this window no message of its own, so the root is
    // compared on each message. It is stored before anyone is told, which keeps nested messages
    // from reporting the same change twice.
    const HWND top = GetTopLevelWindow();
    if (top != topLevelWindow)
    {
        topLevelWindow = top;
        CWin32NativeEvent copy(event);
        GetEventsTarget().OnTopLevelWindowChanged(copy);
        topLevelChangedEvent.Notify();
    }
    return answer;
}

void CWidgetBase::HandleMouseMove()
{
    // Focus follows the mouse when both flags are set. A child takes it only inside the active
    // top-level window, so hovering over a background window does not activate it.
    if (autoFocus && acceptFocus && handle)
    {
        if (!IsChildWindow(handle))
            SetFocus(true);
        else if (GetTopLevelWindow() == GetActiveWindow())
            SetFocus(true);
    }
    if (handle)
    {
        // The system drops a tracking request once it has reported, so it is renewed on each move.
        // A hoverTime of -1 becomes the all-ones value that selects the system's default hover
        // time.
        TRACKMOUSEEVENT tracking{sizeof(TRACKMOUSEEVENT), TME_HOVER | TME_LEAVE, handle,
                                 static_cast<DWORD>(hoverTime)};
        TrackMouseEvent(&tracking);
    }
}

void CWidgetBase::NotifyEventListeners(INativeEvent& event, Core::CEventProvider* raiseAfter)
{
    if (raiseAfter)
        raiseAfter->Notify();
    switch (event.GetMessage())
    {
    case WM_CREATE:
        // Timers need a window, so they are started here, before the listeners of createdEvent
        // run.
        timerProvider.StartTimers();
        createdEvent.Notify();
        break;
    case WM_DESTROY:
        // The reference is not owned and may go away with the window tree, so it is dropped here.
        // Positions set later are taken as they are.
        referenceWidget = nullptr;
        destroyedEvent.Notify();
        break;
    case WM_SIZE: resizedEvent.Notify(); break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: focusEvent.Notify(); break;
    // A key that produces a character raises keyDownEvents twice, once for the key and once for
    // the WM_CHAR that follows it.
    case WM_KEYDOWN:
    case WM_CHAR: keyDownEvents.Notify(CWin32KeyEvent(event)); break;
    case WM_KEYUP: keyUpEvents.Notify(CWin32KeyEvent(event)); break;
    case WM_MOUSEMOVE: mouseMoveEvent.Notify(CWin32MouseEvent(event).GetPosition()); break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP: mouseButtonEvent.Notify(CWin32MouseEvent(event)); break;
    case WM_LBUTTONDBLCLK: doubleClickEvent.Notify(CWin32MouseEvent(event)); break;
    case WM_MOUSEWHEEL: wheelEvent.Notify(CWin32MouseWheelEvent(event)); break;
    case WM_MOUSEHOVER: mouseHoverEvent.Notify(CWin32PositionEvent(event).GetPosition()); break;
    case WM_MOUSELEAVE: mouseInsideEvent.Notify(); break;
    default: break;
    }
    {
        // Listeners receive a copy, so the result already settled for the message is not theirs to
        // change.
        CWin32NativeEvent copy(event);
        nativeEventEvent.Notify(copy);
    }
    // This is a window's last message. Detaching waits until the end because default processing
    // and the listeners still need the handle.
    if (event.GetMessage() == WM_NCDESTROY && handle == event.GetNativeHandle())
        DetachWindow();
}

// Undoes the offset that SetPosition adds. With the window at 120, 80 and the reference at 100, 50
// the stored position is 20, 30, and setting 20, 30 leads back to 120, 80.
Core::C2DPoint CWidgetBase::MapPosition(const Core::C2DPoint& windowPosition) const
{
    Core::C2DPoint mapped = windowPosition;
    if (referenceWidget)
    {
        const Core::C2DPoint reference = referenceWidget->GetAbsolutePosition();
        mapped.x -= reference.x;
        mapped.y -= reference.y;
    }
    return mapped;
}

Core::C2DSize CWidgetBase::ReadLogicalSize() const
{
    RECT rect{};
    if (IsChildWindow(handle))
        GetWindowRect(handle, &rect);
    else
        Win32::GetClientRect(handle, &rect);
    return ToLogical(handle, Core::C2DSize(rect.right - rect.left, rect.bottom - rect.top));
}

Core::C2DPoint CWidgetBase::ReadLogicalPosition() const
{
    if (!handle || !IsChildWindow(handle))
        return Core::C2DPoint(0, 0);
    RECT rect{};
    GetWindowRect(handle, &rect);
    POINT corner{rect.left, rect.top};
    // Without a parent the corner stays in screen coordinates.
    if (HWND parent = GetParent(handle))
        ScreenToClient(parent, &corner);
    return ToLogical(handle, Core::C2DPoint(corner.x, corner.y));
}

void CWidgetBase::Enable(bool enable)
{
    if (enable == enabled)
        return;
    // Stored before EnableWindow, which sends WM_ENABLE at once; otherwise the event would be
    // raised there and again below.
    enabled = enable;
    if (handle)
    {
        EnableWindow(handle, enable ? TRUE : FALSE);
        InvalidateAll();
    }
    enableChangedEvent.Notify();
}

void CWidgetBase::SetSize(const Core::C2DSize& newSize)
{
    // The argument may be the size field itself, as in the DPI handling, and WM_SIZE overwrites
    // that field during SetWindowPos. This copy survives and is stored at the end in place of the
    // rounded value read back.
    requestedSize = newSize;
    if (handle)
    {
        const Core::C2DSize device = ToPhysical(handle, newSize);
        RECT rect{0, 0, device.width, device.height};
        // A top-level window's stored size is its client size, but SetWindowPos takes the outer
        // one. If the frame turns 0, 0, 400, 300 into -8, -31, 408, 308, the window is made 416 by
        // 339.
        if (!IsChildWindow(handle))
            AdjustWindowRectForDpi(handle, rect, 0);
        SetWindowPos(handle, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    }
    size = requestedSize;
}

HWND CWidgetBase::GetTopLevelWindow()
{
    HWND window = handle;
    // Ends at the first window without the child style, or with null when there is no window.
    while (window && IsChildWindow(window))
        window = GetParent(window);
    return window;
}

void CWidgetBase::Show(bool show)
{
    if (show == shown)
        return;
    shown = show;
    // Listeners run before the window itself changes, and also when there is no window yet.
    shownChangedEvent.Notify();
    if (!handle)
        return;
    if (!show)
    {
        // Invalidation only takes hold on a visible window, so it comes before hiding here and
        // after showing below.
        InvalidateAll();
        ShowWindow(handle, SW_HIDE);
    }
    else
    {
        ShowWindow(handle, SW_SHOW);
        InvalidateAll();
    }
}

bool CWidgetBase::IsVisible() const
{
    // Asks the system, which also counts the ancestors: a widget that is shown still reports false
    // while a parent window is hidden.
    return IsWindowVisible(handle) == TRUE;
}

void CWidgetBase::SetPosition(const Core::C2DPoint& newPosition)
{
    Core::C2DPoint target = newPosition;
    if (referenceWidget)
        target += referenceWidget->GetAbsolutePosition();
    // Skipping a move to the present place saves a repaint. A top-level window is not moved; the
    // position is only stored.
    if (handle && IsChildWindow(handle) && target != ReadLogicalPosition())
    {
        const Core::C2DPoint device = ToPhysical(handle, target);
        SetWindowPos(handle, nullptr, device.x, device.y, 0, 0, kWidgetMoveFlags);
    }
    position = newPosition;
}

void CWidgetBase::MoveBy(const Core::C2DPoint& delta)
{
    if (handle && IsChildWindow(handle))
    {
        const Core::C2DPoint device = ToPhysical(handle, delta);
        // A delta that comes to no device pixels leaves the window alone and is only added to the
        // stored position below.
        if (device.x != 0 || device.y != 0)
        {
            RECT rect{};
            // The move starts from the real device corner, not from the stored logical position,
            // so rounding does not build up over many small moves.
            GetWindowRect(handle, &rect);
            POINT corner{rect.left, rect.top};
            ScreenToClient(GetParent(handle), &corner);
            SetWindowPos(handle, nullptr, corner.x + device.x, corner.y + device.y, 0, 0, kWidgetMoveFlags);
            // The move's WM_MOVE has stored the new position already; adding
            // the delta again would count it twice.
            position = MapPosition(ReadLogicalPosition());
            return;
        }
    }
    position += delta;
}

void CWidgetBase::BringToFront()
{
    SetWindowPos(handle, HWND_TOP, 0, 0, 0, 0, kWidgetOrderFlags);
}

void CWidgetBase::SetFocus(bool focus)
{
    if (focus)
        Win32::SetFocus(handle);
    else if (HasKeyboardFocus(handle))
        Win32::SetFocus(nullptr);
}

bool CWidgetBase::HasFocus() const
{
    return HasKeyboardFocus(handle);
}

void CWidgetBase::SetOpacity(float value)
{
    // NaN must be replaced before the clamp, which would let it through; it would then never equal
    // the stored opacity and could not be converted to an alpha. It counts as fully opaque.
    value = std::clamp(std::isnan(value) ? 1.0f : value, 0.0f, 1.0f);
    if (handle && !IsChildWindow(handle))
    {
        const int alpha = static_cast<int>(value * 255);
        // Only 255 counts as opaque: 1.0 gives 255 and drops the layered style, while 0.998 gives
        // 254 and keeps it.
        if (alpha > 254)
            SetExStyleBits(handle, WS_EX_LAYERED, false);
        else
        {
            // The style has to be set first, because the attributes are refused for a window that
            // is not layered.
            SetExStyleBits(handle, WS_EX_LAYERED, true);
            SetLayeredWindowAttributes(handle, 0, static_cast<BYTE>(alpha), LWA_ALPHA);
        }
    }
    // Compared only after the window was updated, so setting an unchanged value still reaches a
    // window attached since.
    if (value == opacity)
        return;
    opacity = value;
    InvalidateAll();
    opacityChangedEvent.Notify();
}

bool CWidgetBase::HasMouseCapture() const
{
    // Without the handle test, a widget with no window would claim the capture whenever nobody in
    // the thread holds it.
    return handle && GetCapture() == handle;
}

bool CWidgetBase::HitTest(const Core::C2DPoint& point)
{
    if (!handle)
        return false;
    const Core::C2DPoint device = ToPhysical(handle, point);
    POINT screen{device.x, device.y};
    ClientToScreen(handle, &screen);
    // The question passes through the widget's own message handling. Any answer but HTTRANSPARENT
    // is a hit, borders included.
    return SendMessageW(handle, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)) != HTTRANSPARENT;
}

void CWidgetBase::RedrawRect(const Core::C2DRectangle& r, bool all)
{
    if (!handle)
        return;
    RECT rect{r.x, r.y, r.x + r.width, r.y + r.height};
    if (IsChildWindow(handle))
    {
        // Relative to the window rectangle: shifted by the client origin.
        RECT window{};
        GetWindowRect(handle, &window);
        POINT corner{window.left, window.top};
        ScreenToClient(handle, &corner);
        // RedrawWindow expects client coordinates. With a border of 2 pixels the corner is -2, -2,
        // so an area starting at 0, 0 is shifted to take in the border, which RDW_FRAME then
        // repaints.
        OffsetRect(&rect, corner.x, corner.y);
    }
    RedrawWindow(handle, &rect, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_NOCHILDREN | RDW_FRAME);
    // Many redraws share one queued update. If posting fails the flag stays false, and the next
    // redraw tries again.
    if (!updatePosted && immediateUpdate)
        updatePosted = threadInvoker.InvokeAsync(&updateCommand, 0);
    // Children that show what lies below (or all of them) repaint their part.
    std::unique_ptr<Containers::IConstIterator<IWidget>> children(GetChildren(false));
    for (children->Begin(); !children->IsAtEnd(); children->Next())
    {
        auto* child = const_cast<IWidget*>(children->Get());
        if (!(all || child->IsTransparent()) || !child->IsShown())
            continue;
        const Core::C2DRectangle place = GetWindowRectInParent(child->GetNativeHandle());
        const Core::C2DRectangle overlap = Intersect(place, r);
        if (IsEmpty(overlap))
            continue;
        // The overlap is turned into the child's own coordinates. For a child at 10, 10 and an
        // overlap at 30, 30 the child redraws from 20, 20, and it treats its own children the same
        // way.
        child->RedrawRect(Core::C2DRectangle(overlap.x - place.x, overlap.y - place.y, overlap.width, overlap.height),
                          all);
    }
}

void CWidgetBase::UpdateNow()
{
    // Cleared before painting, so that a redraw requested while painting can queue another update.
    updatePosted = false;
    if (handle)
        UpdateWindow(handle);
}

void CWidgetBase::Invalidate(const Core::C2DRectangle& area, bool all)
{
    if (!handle)
        return;
    const double sx = GetEffectiveScaleX(handle, size);
    const double sy = GetEffectiveScaleY(handle, size);
    RedrawRect(ScaleRectOutward(area, sx, sy), all);
    if (!IsShown())
        return;
    // Transparent widgets above this one, up the window tree, repaint where they cover it.
    IWidget* w = this;
    Core::C2DRectangle r = ScaleRectOutward(area, sx, sy);
    const POINT own = ComparableOrigin(handle);
    while (w)
    {
        const HWND window = w->GetNativeHandle();
        // The walk ends at a top-level window, where there are no sibling child windows to
        // repaint.
        if (!window || !IsChildWindow(window))
            break;
        const POINT origin = ComparableOrigin(window);
        // The area stays relative to this widget and is shifted anew for each ancestor. With
        // origins 300, 200 here and 250, 150 for the ancestor, 10, 10 becomes 60, 60.
        const Core::C2DRectangle inW(r.x + own.x - origin.x, r.y + own.y - origin.y, r.width, r.height);
        RedrawTransparentSiblingsAbove(*w, inW);
        // Only looks up an existing widget. The walk stops at a parent without one instead of
        // going on to GetParentWidget, which would bring in an adapter.
        if (!GetWidgetOfWindow(GetParent(window)))
            break;
        w = w->GetParentWidget();
    }
}

void CWidgetBase::RedrawTransparentSiblingsAbove(IWidget& widget, const Core::C2DRectangle& area)
{
    const Core::C2DRectangle own = GetWindowRectInParent(widget.GetNativeHandle());
    const Core::C2DRectangle inParent(area.x + own.x, area.y + own.y, area.width, area.height);
    // GW_HWNDPREV moves up the z-order, so only the siblings drawn over the widget are visited.
    for (HWND sibling = GetWindow(widget.GetNativeHandle(), GW_HWNDPREV); sibling;
         sibling = GetWindow(sibling, GW_HWNDPREV))
    {
        IWidget* other = GetWidgetOfWindow(sibling);
        // An opaque sibling hides what changed below it and needs no repaint.
        if (!other || !IsWindowVisible(sibling) || !other->IsTransparent())
            continue;
        const Core::C2DRectangle place = GetWindowRectInParent(sibling);
        const Core::C2DRectangle overlap = Intersect(place, inParent);
        if (!IsEmpty(overlap))
            other->RedrawRect(Core::C2DRectangle(overlap.x - place.x, overlap.y - place.y, overlap.width,
                                                 overlap.height),
                              false);
    }
}

void CWidgetBase::InvalidateAll()
{
    if (handle)
        Invalidate(Core::C2DRectangle(0, 0, size.width, size.height), false);
}

IWidget* CWidgetBase::GetParentWidget()
{
    if (!handle || !IsChildWindow(handle))
        return nullptr;
    // A foreign parent window is seen through its adapter.
    return GetWidgetFromWindow(GetParent(handle));
}

void CWidgetBase::Destroy()
{
    if (handle)
        DestroyWindow(handle);
    handle = nullptr;
}

Core::C2DSize CWidgetBase::GetClientSize() const
{
    if (!handle)
        return size;
    RECT frame{0, 0, 0, 0};
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(handle, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(handle, GWL_EXSTYLE));
    const BOOL menu = GetMenu(handle) ? TRUE : FALSE;
    // The frame is measured at 96 DPI to be in the same logical units as size. A child of 100 by
    // 20 with a border of 1 gives a frame of -1, -1, 1, 1 and a client size of 98 by 18.
    AdjustWindowRectExForDpi(&frame, style, menu, exStyle, 96);
    return Core::C2DSize(size.width - (frame.right - frame.left), size.height - (frame.bottom - frame.top));
}

Core::C2DRectangle CWidgetBase::GetClientRect() const
{
    if (!handle)
        return Core::C2DRectangle(0, 0, size.width, size.height);
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(GetWindowLongPtrW(handle, GWL_STYLE)), GetMenu(handle) ? TRUE : FALSE,
                             static_cast<DWORD>(GetWindowLongPtrW(handle, GWL_EXSTYLE)), 96);
    // The negated frame edges are the distance from the window's corner to its client area: a
    // frame starting at -1, -1 puts the client rectangle at 1, 1.
    return Core::C2DRectangle(Core::C2DPoint(-frame.left, -frame.top), GetClientSize());
}

double CWidgetBase::GetScaleFactor() const
{
    return handle ? GetWindowScaleFactor(handle) : 1.0;
}

void CWidgetBase::SendNativeEvent(INativeEvent& event)
{
    // The message goes through the window's procedure and so through the whole pipeline again.
    // Without a window the event keeps the result it came with.
    if (handle)
        event.SetResult(SendMessageW(handle, event.GetMessage(), event.GetWParam(), event.GetLParam()));
}

void CWidgetBase::SetParent(IWidget& parent)
{
    // The stored top-level window is not updated here; PreTranslateEvent notices the change on a
    // following message.
    if (handle && IsChildWindow(handle))
        Win32::SetParent(handle, parent.GetNativeHandle());
}

Containers::IConstIterator<IWidget>* CWidgetBase::GetChildren(bool allWindows)
{
    // The caller owns the iterator and must delete it, as RedrawRect does through a unique_ptr.
    return new CWidgetIterator(this, allWindows);
}

void CWidgetBase::MoveAbove(IWidget& other)
{
    // SetWindowPos places a window below the one it is given, so this passes the window just above
    // the other. If the other is topmost that is null, which equals HWND_TOP.
    SetWindowPos(handle, GetWindow(other.GetNativeHandle(), GW_HWNDPREV), 0, 0, 0, 0, kWidgetOrderFlags);
}

void CWidgetBase::SendToBack()
{
    SetWindowPos(handle, HWND_BOTTOM, 0, 0, 0, 0, kWidgetOrderFlags);
}

void CWidgetBase::MoveBelow(IWidget& other)
{
    SetWindowPos(handle, other.GetNativeHandle(), 0, 0, 0, 0, kWidgetOrderFlags);
}

bool CWidgetBase::IsTabStop() const
{
    return handle && IsTabStopWindow(handle);
}

void CWidgetBase::SetTabStop(bool tabStop)
{
    // The setting lives only in the window's style, so without a window the call changes nothing.
    if (handle)
        SetStyleBits(handle, WS_TABSTOP, tabStop);
}

Core::C2DPoint CWidgetBase::GetScreenPosition() const
{
    // With the thread made DPI unaware for this one call, the system reports coordinates scaled to
    // 96 DPI. The earlier context must be put back, since it applies to everything the thread does
    // afterwards.
    const DPI_AWARENESS_CONTEXT previous = SetThreadDpiAwareness(DPI_AWARENESS_CONTEXT_UNAWARE);
    RECT rect{};
    GetWindowRect(handle, &rect);
    if (previous)
        SetThreadDpiAwareness(previous);
    return Core::C2DPoint(rect.left, rect.top);
}

} // namespace Velmo::GUI
