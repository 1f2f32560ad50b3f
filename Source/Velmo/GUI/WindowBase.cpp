/*
 * Ties a native window to a CWindowBase object for as long as both exist. Creation registers a
 * class with CreationWindowProc, which on WM_CREATE applies the stored state, attaches the object
 * and swaps in TopLevelWindowProc. From then on each message passes through PreTranslateEvent, the
 * virtual DispatchEvent and ProcessEvent, which raises the events. Position, size, title, opacity
 * and the shown and enabled flags are kept in members, so they can be set before a window exists.
 * WM_NCDESTROY detaches the object again, after which it can create another window.
 */
#include "Velmo/GUI/WindowBase.h"

#include "Platform/Win32/ModalAnswers.h"
#include "Velmo/Core/Command.h"
#include "Velmo/GUI/WidgetAdapter.h"
#include "Velmo/GUI/WidgetRoot.h"
#include "Velmo/GUI/Win32Events.h"
#include "Velmo/GUI/Win32WindowClassManager.h"
#include "Velmo/GUI/WindowFunctions.h"
#include "Velmo/GUI/WindowHelpers.h"

#include <algorithm>
#include <string>

namespace Velmo::GUI
{
using namespace Win32;

namespace
{
// Limits SetWindowPos to the Z order: the zero position and size passed with these flags are
// ignored, and the window is not activated.
constexpr UINT kWindowOrderFlags = SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE;

// A Win32 call posted through the window's own invoker (owned by the invoker).
template <class F>
class CCallCommand : public Core::ICommand
{
public:
    explicit CCallCommand(F call) : call(call) {}
    void Execute() override { call(); }

private:
    F call;
};

// The call is copied into the command and may run after the caller has returned, so it must
// capture values, not references to locals.
template <class F>
void PostCall(System::IThreadInvoker& invoker, F call)
{
    invoker.InvokeAsync(new CCallCommand<F>(call), 1);
}

std::u16string Utf16Name(const CText& name)
{
    std::u16string wide;
    // Each byte becomes one UTF-16 unit; nothing is decoded as UTF-8. The unsigned cast prevents
    // sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
    for (const char* c = name.GetCString(); *c; ++c)
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*c)));
    return wide;
}

// The system's message-only parent has the class name "Message". A longer name is cut to 15
// characters in the buffer and so cannot match by accident.
bool IsMessageOnlyParent(HWND parent)
{
    WCHAR name[16] = {};
    return GetClassNameW(parent, name, 16) > 0 && std::u16string(name) == u"Message";
}

// The adapter sitting on a window's handle, if any.
IWidget* AdapterOn(HWND window)
{
    if (!IsWidgetWindow(window))
        return nullptr;
    return dynamic_cast<CWidgetAdapter*>(GetWidgetFromWindow(window));
}
} // namespace

CWindowBase::CWindowBase() : timerProvider(this)
{
}

CWindowBase::~CWindowBase()
{
    modalLoopRunning = false;
    // The owner is enabled before the window goes, so that Windows can activate it next instead of
    // some other window.
    if (modal && handle)
        if (HWND owner = GetWindow(handle, GW_OWNER))
            EnableWindow(owner, TRUE);
    if (const HWND saved = handle)
    {
        // Detaching first keeps the messages of DestroyWindow away from an object that is half
        // destroyed. It also means that destroyedEvent is not raised on this path and that pending
        // commands are dropped.
        DetachWindow();
        DestroyWindow(saved);
    }
    if (contentSubscribed && content.object)
        content.object->GetSizeChangedEvent().RemoveListener(contentSizeCommand);
    contentSubscribed = false;
    WatchContent(nullptr);
    content.Set(nullptr, 0);
}

CWindowBase* CWindowBase::FromWindow(HWND window)
{
    // The property holds a void pointer, so it must have been stored as a CWindowBase pointer, as
    // AttachWindow does.
    return static_cast<CWindowBase*>(GetWindowProperty(window));
}

LRESULT CWindowBase::TopLevelWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CWindowBase* window = FromWindow(hwnd);
    if (window)
    {
        CWin32NativeEvent event(hwnd, message, wParam, lParam);
        window->HandleNativeEvent(event);
        return event.GetResult();
    }
    // Reached once the property has been cleared, for example while the destructor destroys the
    // window.
    return CallWindowProcW(&DefWindowProcW, hwnd, message, wParam, lParam);
}

// Serves a window until its object is attached, and afterwards as the previous procedure that
// DefWindowProc calls. Messages sent before WM_CREATE have no object yet and get default
// processing.
LRESULT CWindowBase::CreationWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
    {
        // Non-client scaling can be turned on only while WM_NCCREATE is being handled.
        EnableWindowNonClientDpiScaling(hwnd);
    }
    else if (message == WM_CREATE)
    {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* window = create ? static_cast<CWindowBase*>(create->lpCreateParams) : nullptr;
        // Default processing of WM_CREATE comes back here through previousProcedure. By then the
        // window is attached, so the test fails and the message goes to DefWindowProcW instead of
        // recursing.
        if (window && FromWindow(hwnd) != window)
        {
            // Position, title and opacity are applied before attaching, so the messages they cause
            // do not reach the object or raise its events.
            SetWindowScreenPosition(hwnd, window->position);
            SetWindowTextUtf8(hwnd, window->title.GetCString());
            if (window->opacity < 1.0f)
                SetNativeOpacity(hwnd, window->opacity);
            window->AttachWindow(hwnd);
            CWin32NativeEvent event(hwnd, message, wParam, lParam);
            window->HandleNativeEvent(event);
            // Showing waits until WM_CREATE has been handled, and is skipped when the handler
            // refused with -1, since the window is then about to be destroyed.
            if (window->shown && event.GetResult() != -1)
                ShowWindow(hwnd, SW_SHOW);
            return event.GetResult();
        }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

bool CWindowBase::CreateWithClass(HWND parent, const char* suffix, UINT classStyle, int colorIndex, DWORD style,
                                  DWORD exStyle)
{
    // Cleared before an existing window is destroyed, so that its WM_DESTROY does not raise
    // closedByUserEvent.
    closedByUser = false;
    if (handle)
        Destroy();
    if (parent && IsNullWindow(parent))
        return false;
    // A child of the message-only window would never be visible, so such a parent is replaced by
    // none.
    if (parent && IsMessageOnlyParent(parent))
        parent = nullptr;
    const std::u16string className = Utf16Name(GetModulePrefixedName(suffix));
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = classStyle;
    windowClass.lpfnWndProc = &CreationWindowProc;
    windowClass.hInstance = GetModuleInstance();
    // The host executable's icon has no counterpart here: the class has none.
    windowClass.hbrBackground = GetSysColorBrush(colorIndex);
    windowClass.lpszClassName = className.c_str();
    CWin32WindowClassManager::Instance().Register(windowClass);
    // The cast matters: CreationWindowProc turns the void pointer back into a CWindowBase pointer,
    // and the address must be that of this base. The class name string must stay alive until this
    // call is done.
    const HWND window = CreateWindowExW(exStyle, className.c_str(), nullptr, style, 0, 0, size.width, size.height,
                                        parent, nullptr, GetModuleInstance(), static_cast<CWindowBase*>(this));
    // The handle is set by AttachWindow during WM_CREATE. Comparing it also catches a window that
    // was created but is not attached to this object.
    return window != nullptr && handle == window;
}

bool CWindowBase::CreateWithDialogClass(HWND parent, DWORD style)
{
    style |= WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    // Enable only stores its value while there is no window, so the stored state is carried into
    // the creation style here.
    if (!enabled)
        style |= WS_DISABLED;
    return CreateWithClass(parent, "::_Velmo_GUI_DialogWindowClass64_", 0, COLOR_BTNFACE, style, 0);
}

bool CWindowBase::CreateWithFrameClass(HWND parent, DWORD style, DWORD exStyle)
{
    style |= WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    if (!enabled)
        style |= WS_DISABLED;
    return CreateWithClass(parent, "::_Velmo_GUI_FrameWindowClass_", 0, COLOR_WINDOW, style, exStyle);
}

// Bits 0x08 and 0x20 work in reverse: setting them removes the border and the popup style. For
// example, flags 0x23 give the closable class with WS_CLIPCHILDREN, WS_SYSMENU, WS_MINIMIZEBOX and
// WS_BORDER, while flags 0 give a bordered popup of the no-close class.
bool CWindowBase::CreateWithGenericClass(HWND parent, int flags)
{
    DWORD style = WS_CLIPCHILDREN;
    DWORD exStyle = 0;
    if (flags & 0x02)
        style |= WS_SYSMENU | WS_MINIMIZEBOX;
    if (flags & 0x04)
        style |= WS_SYSMENU | WS_MAXIMIZEBOX;
    if (!(flags & 0x08))
        style |= WS_BORDER;
    if (flags & 0x10)
        style |= WS_SYSMENU;
    if (!(flags & 0x20))
        style |= WS_POPUP;
    if (flags & 0x40)
        exStyle |= WS_EX_TOOLWINDOW;
    if (flags & 0x80)
        style |= WS_THICKFRAME;
    if (!enabled)
        style |= WS_DISABLED;
    // CS_NOCLOSE belongs to the class, not to the window, so the two variants need separate class
    // names.
    const bool closable = (flags & 0x01) != 0;
    return CreateWithClass(parent,
                           closable ? "::_Velmo_GUI_GenericWindowClass_" : "::_Velmo_GUI_GenericWindowClass_NoClose",
                           closable ? 0 : CS_NOCLOSE, COLOR_BTNFACE, style, exStyle);
}

bool CWindowBase::CreateAsChildOfWidget(IWidgetBase& parent)
{
    IWidget* widget = parent.GetParentWidget();
    // A parent without a widget leads to a null parent handle.
    return Create(widget ? widget->GetNativeHandle() : nullptr);
}

bool CWindowBase::CreateAsChild(IWidget& parent)
{
    return Create(parent.GetNativeHandle());
}

void CWindowBase::AttachWindow(HWND window)
{
    // This runs before the handle is set, so SetContentWidget just stores and watches the adapter;
    // it neither reparents it nor listens to its size.
    if (!content.object)
        if (IWidget* adapter = AdapterOn(window))
            SetContentWidget(adapter, false);
    const auto previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TopLevelWindowProc)));
    SetWindowProperty(window, this);
    // Attaching the same window twice finds our own procedure installed. Storing that as the
    // previous one would make default processing call itself without end.
    if (previous != &TopLevelWindowProc)
        previousProcedure = previous;
    handle = window;
    threadInvoker.AttachWindow(window);
}

void CWindowBase::WatchContent(IWidget* widget)
{
    if (watchedContent)
        watchedContent->GetDeletedEvent().RemoveListener(contentDeletedCommand);
    // Content that is not a CWidgetRoot, null included, leaves nothing watched. Such content must
    // be taken out of the window before it is deleted.
    watchedContent = dynamic_cast<CWidgetRoot*>(widget);
    if (watchedContent)
        watchedContent->GetDeletedEvent().AddListener(contentDeletedCommand);
}

void CWindowBase::OnContentDeleted()
{
    // Raised from the content's destructor: only its own providers are still there.
    if (contentSubscribed && content.object)
        content.object->GetSizeChangedEvent().RemoveListener(contentSizeCommand);
    contentSubscribed = false;
    WatchContent(nullptr);
    content.Set(content.object, 0); // going already: released, never deleted here
    content.Set(nullptr, 0);
}

void CWindowBase::DetachContent()
{
    if (contentSubscribed && content.object)
        content.object->GetSizeChangedEvent().RemoveListener(contentSizeCommand);
    contentSubscribed = false;
    // Content that shares the window's handle goes with the window. Other content stays set and
    // only loses its size listener.
    if (content.object && handle && content.object->GetNativeHandle() == handle)
    {
        WatchContent(nullptr);
        content.Set(nullptr, 0);
    }
}

void CWindowBase::DetachWindow()
{
    DetachContent();
    if (handle)
    {
        // A procedure subclassed over ours (an adapter's) stays in place, so
        // that it still sees the window's last messages.
        const auto current = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(handle, GWLP_WNDPROC));
        if (previousProcedure && current == &TopLevelWindowProc)
            SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProcedure));
        SetWindowProperty(handle, nullptr);
    }
    handle = nullptr;
    threadInvoker.AttachWindow(nullptr);
    // On WM_DESTROY the pending commands have already run in PreTranslateEvent. A direct detach
    // destroys them here unrun, since they may hold the old handle.
    threadInvoker.DropPending();
}

// A false answer from PreTranslateEvent skips DispatchEvent but not ProcessEvent, so listeners
// still hear of consumed messages. The object must outlive the whole call, because members are
// used after dispatch.
void CWindowBase::HandleNativeEvent(INativeEvent& event)
{
    Core::CEventProvider* raiseAfter = nullptr;
    if (PreTranslateEvent(event, raiseAfter))
        DispatchEvent(event);
    ProcessEvent(event, raiseAfter);
}

bool CWindowBase::PreTranslateEvent(INativeEvent& event, Core::CEventProvider*& raiseAfter)
{
    switch (event.GetMessage())
    {
    // Pending commands run now, while the window they refer to still exists.
    case WM_DESTROY: threadInvoker.DetachWindow(); return true;
    case WM_MOVE: position = GetPosition(); return true;
    case WM_SIZE:
        size = GetSize();
        // Content that is the window itself is left out, as resizing it would resize the window
        // again.
        if (content.object && content.object->GetNativeHandle() != handle)
            content.object->SetSize(GetClientSizeLogical(handle));
        return true;
    case WM_ENABLE:
    {
        const bool now = event.GetWParam() == 1;
        // Enable stores the new value and notifies before its posted call runs, so the WM_ENABLE
        // it causes finds no difference and the event is not raised twice. A change made from
        // outside does differ, and is announced after dispatch.
        if (now != enabled)
        {
            enabled = now;
            raiseAfter = &enableChangedEvent;
        }
        return true;
    }
    case WM_NCDESTROY:
        // The owner is looked up through the handle, so this must happen before DispatchEvent
        // detaches the window.
        SetModal(false);
        DetachContent();
        return true;
    case WM_KEYDOWN:
    {
        const int key = KeyCodeFromVirtualKey(static_cast<unsigned>(event.GetWParam()));
        if (key == kKeyEnter && defaultButtons.GetDefaultButton())
        {
            defaultButtons.GetDefaultButton()->Click();
            return false;
        }
        if (key == kKeyEsc && closeOnEscape)
        {
            // Set before Destroy, because WM_DESTROY is handled inside that call and reads the
            // flag.
            closedByUser = true;
            Destroy();
            return false;
        }
        return true;
    }
    // Windows uses the low four bits of the command itself: 0xF063 masks to 0xF060, which is
    // SC_CLOSE. Any other system command clears the flag.
    case WM_SYSCOMMAND: closedByUser = (event.GetWParam() & 0xFFF0) == SC_CLOSE; return true;
    case WM_TIMER: timerProvider.OnTimer(event.GetWParam()); return true;
    case CWin32ThreadInvokerBase::kInvokerMessage:
        // When GetThreadInvoker returns a different invoker, the message is not ours and goes on
        // to DispatchEvent. wParam carries the holder, lParam the tag and sequence number.
        if (&GetThreadInvoker() == &threadInvoker &&
            threadInvoker.ExecutePosted(reinterpret_cast<CPendingCommand*>(event.GetWParam()), event.GetLParam()))
        {
            event.SetResult(0);
            return false;
        }
        return true;
    default: return true;
    }
}

void CWindowBase::DispatchEvent(INativeEvent& event)
{
    const UINT message = event.GetMessage();
    if (message == WM_NCDESTROY)
    {
        // The handle and procedure are saved first, because DetachWindow clears the handle and
        // DefWindowProc would then answer 0 without calling anything.
        const HWND window = event.GetNativeHandle();
        const WNDPROC procedure = previousProcedure ? previousProcedure : &DefWindowProcW;
        DetachWindow();
        event.SetResult(CallWindowProcW(procedure, window, message, event.GetWParam(), event.GetLParam()));
        previousProcedure = nullptr;
        return;
    }
    DefWindowProc(event);
    // Resizing in OnDpiChanged can bring another WM_DPICHANGED. One nested change is still
    // handled; at depth 2 the recursion stops.
    if (message == WM_DPICHANGED && dpiDepth < 2)
    {
        ++dpiDepth;
        OnDpiChanged(event);
        --dpiDepth;
    }
    else if (message == WM_GETDPISCALEDSIZE && IsThreadDpiAware())
    {
        OnGetDpiScaledSize(event);
    }
}

// Growing an empty rectangle yields the frame at 96 DPI alone. With a frame of {-8, -31, 8, 8}, a
// stored size of 416 by 339 gives a client of 400 by 300.
Core::C2DSize CWindowBase::LogicalClientOfStoredSize() const
{
    RECT frame{0, 0, 0, 0};
    AdjustWindowRectForDpi(handle, frame, 96);
    return Core::C2DSize(size.width - (frame.right - frame.left), size.height - (frame.bottom - frame.top));
}

void CWindowBase::OnDpiChanged(INativeEvent& event)
{
    const DPI_AWARENESS_CONTEXT context = GetThreadDpiAwarenessContext();
    if (!IsThreadDpiAware() || AreDpiAwarenessContextsEqual(context, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2))
        if (const auto* suggested = reinterpret_cast<const RECT*>(event.GetLParam()))
            SetWindowPos(handle, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                         suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
    const Core::C2DSize client = LogicalClientOfStoredSize();
    SetWindowSizeLogical(handle, client);
    // The reverse of LogicalClientOfStoredSize: 400 by 300 with the same frame gives 416 by 339.
    // It replaces what WM_SIZE may have stored during the resize.
    RECT window96{0, 0, client.width, client.height};
    AdjustWindowRectForDpi(handle, window96, 96);
    size = Core::C2DSize(window96.right - window96.left, window96.bottom - window96.top);
}

void CWindowBase::OnGetDpiScaledSize(INativeEvent& event)
{
    const Core::C2DSize client = LogicalClientOfStoredSize();
    // wParam is the new DPI: 144 gives 1.5, so a 400 by 300 client becomes 600 by 450 before the
    // frame for that DPI is added. Only the client is scaled, as frames do not grow in proportion.
    const double scale = static_cast<double>(event.GetWParam()) / 96.0;
    RECT rect{0, 0, RoundHalfAway(client.width * scale), RoundHalfAway(client.height * scale)};
    AdjustWindowRectExForDpi(&rect, static_cast<DWORD>(GetWindowLongPtrW(handle, GWL_STYLE)), FALSE,
                             static_cast<DWORD>(GetWindowLongPtrW(handle, GWL_EXSTYLE)),
                             static_cast<UINT>(event.GetWParam()));
    if (auto* out = reinterpret_cast<SIZE*>(event.GetLParam()))
    {
        out->cx = rect.right - rect.left;
        out->cy = rect.bottom - rect.top;
    }
    // A nonzero result makes Windows use this size instead of its own linear scaling.
    event.SetResult(1);
}

void CWindowBase::ProcessEvent(INativeEvent& event, Core::CEventProvider* raiseAfter)
{
    // Raised after dispatch, so listeners find the message already processed.
    if (raiseAfter)
        raiseAfter->Notify();
    switch (event.GetMessage())
    {
    case WM_CREATE:
        timerProvider.StartTimers();
        createdEvent.Notify();
        break;
    case WM_DESTROY:
        // The user's close is announced before the destruction itself, and the flag is then
        // cleared for the next window.
        if (closedByUser)
            closedByUserEvent.Notify();
        destroyedEvent.Notify();
        closedByUser = false;
        break;
    case WM_MOVE: movedEvent.Notify(); break;
    case WM_SIZE: sizeChangedEvent.Notify(); break;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: focusEvent.Notify(); break;
    case WM_CLOSE:
        // Default processing destroys the window inside WM_CLOSE, so the flag has been used by
        // now. If a handler kept the window open with result 0, clearing it stops a later Destroy
        // from passing as the user's close.
        if (event.GetResult() == 0)
            closedByUser = false;
        break;
    default: break;
    }
    if (auto* typed = dynamic_cast<IEvent*>(&event))
    {
        nativeEventEvent.Notify(*typed);
    }
    else
    {
        CWin32NativeEvent copy(event);
        nativeEventEvent.Notify(copy);
    }
}

void CWindowBase::DefWindowProc(INativeEvent& event)
{
    // CallWindowProcW is needed because a replaced procedure may be a handle rather than a plain
    // address. Events of other windows get 0.
    if (handle && event.GetNativeHandle() == handle)
        event.SetResult(CallWindowProcW(previousProcedure ? previousProcedure : &DefWindowProcW, handle,
                                        event.GetMessage(), event.GetWParam(), event.GetLParam()));
    else
        event.SetResult(0);
}

void CWindowBase::SetTopMost()
{
    SetWindowPos(handle, HWND_TOPMOST, 0, 0, 0, 0, kWindowOrderFlags);
}

void CWindowBase::SetTitle(const char* newTitle)
{
    title.Assign(newTitle ? newTitle : "", true);
    if (handle)
        SetWindowTextUtf8(handle, title.GetCString());
}

const char* CWindowBase::GetTitle()
{
    if (handle)
        GetWindowTextUtf8(handle, title);
    // The pointer refers to the title member, so it may become invalid at the next GetTitle or
    // SetTitle.
    return title.GetCString();
}

void CWindowBase::SetContentWidget(IWidget* widget, bool owned)
{
    // Both listeners are removed before content.Set, which may delete the old content if it was
    // owned.
    if (contentSubscribed && content.object)
        content.object->GetSizeChangedEvent().RemoveListener(contentSizeCommand);
    contentSubscribed = false;
    WatchContent(nullptr);
    content.Set(widget, owned ? 1 : 0);
    WatchContent(widget);
    if (!handle || !widget)
        return;
    if (IWidget* adapter = AdapterOn(handle); adapter && adapter != widget)
    {
        widget->SetParent(*adapter);
        OnContentSizeChanged();
    }
    // Listening to content that is the window itself would let each size change resize the window
    // again.
    if (widget->GetNativeHandle() == handle)
        return;
    widget->GetSizeChangedEvent().AddListener(contentSizeCommand);
    contentSubscribed = true;
}

void CWindowBase::OnContentSizeChanged()
{
    if (content.object && handle)
        SetWindowSizeLogical(handle, content.object->GetSize());
}

void CWindowBase::SetOwner(HWND owner)
{
    // For a top-level window this index sets the owner, despite its name.
    SetWindowLongPtrW(handle, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
}

void CWindowBase::DoModal()
{
    // Must be set before the run starts, since the run's condition reads it. EndModal clears it to
    // end the run, and a changed handle ends it too.
    modalLoopRunning = true;
    const HWND window = handle;
    CText title;
    if (window != nullptr)
        GetWindowTextUtf8(window, title);
    // The layer's modal run: it holds the owner (disabled meanwhile, enabled and given the
    // keyboard after); a quit message ends it and is posted again for the thread's own loop;
    // whoever plays the user answers through its keys (Escape, its buttons); a window that
    // refuses the answer, or that nobody is there to answer, is closed as by the close box.
    const Win32::ModalWindowEnd end =
        window == nullptr ? Win32::ModalWindowEnd::Finished
                          : Win32::RunModalWindow(window, title.GetCString(),
                                                  [this, window] { return handle == window && modalLoopRunning; });
    if (end == Win32::ModalWindowEnd::Dismissed && handle == window)
        SendMessageW(handle, WM_SYSCOMMAND, SC_CLOSE, 0);
    // A window that refuses to close (no close command) still leaves its modal loop.
    modalLoopRunning = false;
}

// Only ends the loop; the window stays open until it is destroyed separately.
void CWindowBase::EndModal()
{
    if (modalLoopRunning)
        modalLoopRunning = false;
}

void CWindowBase::SetModal(bool newModal)
{
    if (newModal == modal)
        return;
    modal = newModal;
    if (handle)
        if (HWND owner = GetWindow(handle, GW_OWNER))
            EnableWindow(owner, !modal);
}

HWND CWindowBase::GetTopLevelWindow()
{
    // This is the owner of the window, not the window itself; null without a window or an owner.
    return handle ? GetWindow(handle, GW_OWNER) : nullptr;
}

void CWindowBase::Show(bool show)
{
    if (show == shown)
        return;
    shown = show;
    if (handle)
    {
        // The command captures the handle, not the object, and runs later on the window's thread.
        // shownChangedEvent is therefore raised before the window has really changed; IsVisible
        // asks Windows and can lag behind.
        const HWND window = handle;
        PostCall(threadInvoker, [window, show] { ShowWindow(window, show ? SW_SHOW : SW_HIDE); });
    }
    shownChangedEvent.Notify();
}

bool CWindowBase::IsVisible() const
{
    return handle && IsWindowVisible(handle) == 1;
}

void CWindowBase::SetPosition(const Core::C2DPoint& newPosition)
{
    // GetPosition overwrites the member with the live position, so it must be called before the
    // new value is stored.
    const Core::C2DPoint current = GetPosition();
    position = newPosition;
    if (handle && newPosition != current)
        SetWindowScreenPosition(handle, newPosition);
}

void CWindowBase::MoveBy(const Core::C2DPoint& delta)
{
    if (handle)
        MoveWindowBy(handle, delta);
    else
        position += delta;
}

Core::C2DPoint CWindowBase::GetPosition() const
{
    // Refreshing the member in a const getter keeps the last known position for the time after the
    // window is gone.
    if (handle)
        const_cast<CWindowBase*>(this)->position = GetWindowScreenOrigin(handle);
    return position;
}

void CWindowBase::BringToFront()
{
    SetWindowPos(handle, HWND_TOP, 0, 0, 0, 0, kWindowOrderFlags);
}

bool CWindowBase::IsTransparent() const
{
    return handle && (GetWindowLongPtrW(handle, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
}

void CWindowBase::SetFocus(bool focus)
{
    if (focus)
        Win32::SetFocus(handle);
    else if (HasKeyboardFocus(handle))
        Win32::SetFocus(nullptr);
}

bool CWindowBase::HasFocus() const
{
    return HasKeyboardFocus(handle);
}

void CWindowBase::SetOpacity(float value)
{
    // Clamping comes before the comparison, so setting 1.7 on an opaque window changes nothing and
    // raises no event.
    value = std::clamp(value, 0.0f, 1.0f);
    if (value == opacity)
        return;
    opacity = value;
    if (handle)
        SetNativeOpacity(handle, opacity);
    opacityChangedEvent.Notify();
}

void CWindowBase::Enable(bool enable)
{
    if (enable == enabled)
        return;
    enabled = enable;
    if (handle)
    {
        const HWND window = handle;
        PostCall(threadInvoker, [window, enable] { EnableWindow(window, enable ? TRUE : FALSE); });
    }
    enableChangedEvent.Notify();
}

void CWindowBase::SetSize(const Core::C2DSize& newSize)
{
    // Read before storing, because GetSize overwrites the member while a window exists.
    const Core::C2DSize current = GetSize();
    size = newSize;
    if (handle && newSize != current)
        SetWindowRectSizeLogical(handle, newSize);
}

Core::C2DSize CWindowBase::GetSize() const
{
    if (handle)
        const_cast<CWindowBase*>(this)->size = GetWindowRectSizeLogical(handle);
    return size;
}

void CWindowBase::Destroy()
{
    if (handle)
        DestroyWindow(handle);
}

Core::C2DSize CWindowBase::GetClientSize() const
{
    return handle ? GetClientSizeLogical(handle) : Core::C2DSize();
}

Core::C2DRectangle CWindowBase::GetClientRect() const
{
    return GetClientRectInWindow(handle);
}

double CWindowBase::GetScaleFactor() const
{
    return handle ? GetWindowScaleFactor(handle) : 1.0;
}

void CWindowBase::SendNativeEvent(INativeEvent& event)
{
    // The message passes through the window procedure like any other, and just its result is
    // copied back. Without a window the event keeps its result.
    if (handle)
        event.SetResult(SendMessageW(handle, event.GetMessage(), event.GetWParam(), event.GetLParam()));
}

} // namespace Velmo::GUI
