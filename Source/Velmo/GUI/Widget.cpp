/*
 * Runs a child window from creation to painting: messages are sorted to event, mouse and keyboard
 * targets, and drawing goes straight to the window or through a back buffer. DispatchEvent is the
 * entry for messages, and a system control is attached after it exists, while the toolkit's own
 * window class attaches the widget during WM_CREATE. With buffering on, RedrawRect and WM_SIZE add
 * to pendingRegion, and OnPaint repaints just that part of the buffer before copying it to the
 * screen. A transparent widget has its parent and lower siblings painted first. Drawing into a
 * surface takes a separate path, DrawWindowTree, which walks the native windows.
 */
#include "Velmo/GUI/Widget.h"

#include "Velmo/GUI/WidgetAdapter.h"

#include "Velmo/GUI/Cursor.h"
#include "Velmo/GUI/Win32Events.h"
#include "Velmo/GUI/Win32WindowClassManager.h"
#include "Velmo/GUI/WindowFunctions.h"
#include "Velmo/GUI/WindowHelpers.h"
#include "Velmo/Graphics/2DGraphics.h"
#include "Velmo/Graphics/AdaptedCairoSurface.h"
#include "Velmo/Graphics/AdaptedDrawSurface.h"
#include "Velmo/Graphics/CairoSurfaces.h"
#include "Velmo/Graphics/DrawSurface.h"
#include "Velmo/Graphics/DrawTransform.h"
#include "Velmo/Graphics/DrawingHelpers.h"
#include "Velmo/Graphics/Offscreen.h"
#include "Velmo/Graphics/SharedBitmap.h"
#include "Velmo/System/Utf16Converter.h"

#include <cmath>
#include <string>
#include <vector>

namespace Velmo::GUI
{
using namespace Win32;

namespace
{
// With these flags SetWindowPos changes nothing but the z-order: size, position, activation and
// pixels stay as they are, and the request does not wait for the window's thread.
constexpr UINT kTopFlags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_NOCOPYBITS |
                           SWP_NOOWNERZORDER | SWP_DEFERERASE | SWP_ASYNCWINDOWPOS;

// A null text counts as empty. The result is copied into a string of its own because the converter
// ends with this function.
std::u16string Utf16(const char* text)
{
    System::CUtf16Converter converter;
    const char16_t* wide = converter.ToUtf16(text ? text : "");
    return std::u16string(wide ? wide : u"");
}

// The window's top-left corner relative to its parent's window rectangle.
POINT OriginInParent(HWND window)
{
    const Core::C2DRectangle place = GetWindowRectInParent(window);
    return POINT{place.x, place.y};
}

// A copy of a region moved by (dx, dy) and cut to a rectangle; null region: empty.
HRGN MovedCopy(HRGN region, int dx, int dy, const RECT* cut)
{
    // The caller owns the returned region and must delete it. The cut comes after the move, so its
    // rectangle is in target coordinates: x 10..30 moved by -5 is 5..25, and a cut to 0..20 leaves
    // 5..20.
    HRGN copy = CreateRectRgn(0, 0, 0, 0);
    if (region)
        CombineRgn(copy, region, nullptr, RGN_COPY);
    OffsetRgn(copy, dx, dy);
    if (cut)
    {
        HRGN bound = CreateRectRgnIndirect(cut);
        CombineRgn(copy, copy, bound, RGN_AND);
        DeleteObject(bound);
    }
    return copy;
}

// GetRgnBox answers ERROR, not NULLREGION, for an invalid handle, so a null region does not count
// as empty here.
bool IsEmptyRegion(HRGN region)
{
    RECT box{};
    return GetRgnBox(region, &box) == NULLREGION;
}

// Children of a window from the bottom of the z-order up.
std::vector<HWND> ChildrenBottomUp(HWND window)
{
    // GW_CHILD gives the topmost child and GW_HWNDNEXT goes down from it, so inserting at the
    // front reverses the order. The list is a snapshot: windows created while a caller walks it
    // are not in it.
    std::vector<HWND> children;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        children.insert(children.begin(), child);
    return children;
}

// Clips the DC to a region given in the DC's logical coordinates.
void ClipToRegion(HDC hdc, HRGN region)
{
    // Clip regions are in device coordinates and ignore the viewport origin. With the origin at
    // 10, a region of 0..5 must be selected as 10..15. The shift is undone afterwards because the
    // caller goes on using the region.
    POINT viewport{0, 0};
    GetViewportOrgEx(hdc, &viewport);
    OffsetRgn(region, viewport.x, viewport.y);
    ExtSelectClipRgn(hdc, region, RGN_AND);
    OffsetRgn(region, -viewport.x, -viewport.y);
}
} // namespace

CWidget::CWidget()
    : nativeMouseTarget(*this), nativeKeyboardTarget(*this), widgetDrawer(*this), recursiveDrawer(*this)
{
    widgetDrawer.Listen();
    // Every new widget shows the arrow until told otherwise.
    cursor.reset(CCursor::CreateSystemCursor(CCursor::kArrow));
}

// The buffers would go by themselves, but pendingRegion is a raw GDI handle and has to be deleted
// by hand.
CWidget::~CWidget()
{
    dibBuffer.reset();
    deviceBuffer.reset();
    DeletePendingRegion();
}

// May be called with no region present. The null it leaves means that no part of the back buffer
// waits to be repainted.
void CWidget::DeletePendingRegion()
{
    if (pendingRegion)
        DeleteObject(pendingRegion);
    pendingRegion = nullptr;
}

// The widget is attached while CreateWindowExW is still running, through ChildWindowClassProc, so
// OnCreate has already been called when the window handle comes back. An existing native window is
// destroyed first.
bool CWidget::CreateChildWindow(HWND parent, bool clipChildren, bool doubleClicks, UINT classStyle)
{
    if (handle)
        Destroy();
    const CText name =
        GetModulePrefixedName(doubleClicks ? "::_Velmo_GUI_DoubleClickChildWindowClass64_" : "::_Velmo_GUI_ChildWindowClass64_");
    const std::u16string className = Utf16(name.GetCString());
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    // Windows sends double-click messages just to windows whose class has CS_DBLCLKS. The style
    // belongs to the class and not to the window, hence the two class names.
    windowClass.style = classStyle | (doubleClicks ? CS_DBLCLKS : 0u);
    windowClass.lpfnWndProc = &ChildWindowClassProc;
    windowClass.hInstance = GetModuleInstance();
    windowClass.lpszClassName = className.c_str();
    CWin32WindowClassManager::Instance().Register(windowClass);

    DWORD style = WS_CHILD | WS_CLIPSIBLINGS;
    if (clipChildren)
        style |= WS_CLIPCHILDREN;
    if (shown)
        style |= WS_VISIBLE;
    if (!enabled)
        style |= WS_DISABLED;
    const Core::C2DPoint devicePosition = ToPhysical(parent, GetAbsolutePosition());
    const Core::C2DSize deviceSize = ToPhysical(parent, size);
    // The pointer travels as void*, so it must be passed as exactly the type that
    // ChildWindowClassProc casts it back to. With virtual bases in the hierarchy, a CWidget* could
    // hold a different address.
    const HWND window = CreateWindowExW(0, className.c_str(), u"", style, devicePosition.x, devicePosition.y,
                                        deviceSize.width, deviceSize.height, parent, nullptr, GetModuleInstance(),
                                        static_cast<CWidgetBase*>(this));
    // When OnCreate refuses, WM_CREATE answers -1, Windows destroys the window and CreateWindowExW
    // returns null. The check of handle also catches a window that was made without the widget
    // being attached.
    if (!window || !handle)
        return false;
    // Position and size are read back from the window, so that the fields agree with what it
    // really got after the conversion to device pixels.
    const Core::C2DPoint mapped = MapPosition(ReadLogicalPosition());
    if (mapped != position)
        position = mapped;
    const Core::C2DSize logical = ReadLogicalSize();
    if (logical != size)
        size = logical;
    return true;
}

// The control's class has its own window procedure, so the widget is attached after creation and
// the messages sent during creation do not pass through DispatchEvent. WS_CHILD is not added here:
// a caller who wants a child window must pass it in the style.
bool CWidget::CreateNativeWindow(DWORD exStyle, const char* className, const char* text, DWORD style, IWidget* parent)
{
    if (handle)
        Destroy();
    const HWND parentWindow = parent ? parent->GetNativeHandle() : nullptr;
    if (shown)
        style |= WS_VISIBLE;
    if (!enabled)
        style |= WS_DISABLED;
    const Core::C2DPoint devicePosition = ToPhysical(parentWindow, GetAbsolutePosition());
    const Core::C2DSize deviceSize = ToPhysical(parentWindow, size);
    const HWND window = CreateWindowExW(exStyle, Utf16(className).c_str(), Utf16(text).c_str(), style, devicePosition.x,
                                        devicePosition.y, deviceSize.width, deviceSize.height, parentWindow, nullptr,
                                        nullptr, nullptr);
    if (!window)
        return false;
    AttachWindow(window);
    position = MapPosition(ReadLogicalPosition());
    size = ReadLogicalSize();
    // Brings a child to the front of its siblings. Paint relies on the z-order to find what lies
    // below a transparent widget.
    if (IsChildWindow(window))
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, kTopFlags);
    return true;
}

// Creation data reaches the window with WM_CREATE; earlier messages such as WM_NCCREATE get the
// default processing. This WM_CREATE was already on its way here when the widget was attached, so
// it is handed to the widget directly, and the widget's result decides whether creation goes on
// (0) or is cancelled (-1).
LRESULT CWidget::ChildWindowClassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE)
    {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        auto* widget = create ? static_cast<CWidgetBase*>(create->lpCreateParams) : nullptr;
        // Once attached, this procedure is only the widget's default processing.
        if (widget && FromWindow(hwnd) != widget)
        {
            widget->AttachWindow(hwnd);
            CWin32NativeEvent event(hwnd, message, wParam, lParam);
            widget->HandleNativeEvent(event);
            if (IsChildWindow(hwnd))
                SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, kTopFlags);
            return event.GetResult();
        }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// The window gets the widget as content after the native child exists, so a failed creation leaves
// the window's content untouched.
bool CWidget::CreateInWindow(IWindow& window)
{
    const HWND windowHandle = window.GetNativeHandle();
    IWidget* host = windowHandle ? GetWidgetFromWindow(windowHandle) : nullptr;
    if (!host || !CreateAsChild(*host))
        return false;
    window.SetContentWidget(this, false);
    return true;
}

bool CWidget::CreateAsChildOfWidget(IWidgetBase& parent)
{
    IWidget* host = parent.GetParentWidget();
    if (!host)
        return false;
    // The reference is set before CreateAsChild runs, so it is in place during creation. It stays
    // set when creation fails.
    referenceWidget = &parent;
    return CreateAsChild(*host);
}

// A widget without a native window, or with one that is not a child, counts as opaque, whatever
// its opacity.
bool CWidget::IsTransparent() const
{
    if (!handle || !IsChildWindow(handle))
        return false;
    // Written as a negated comparison so that a NaN opacity also counts as transparent.
    if (!(opacity >= 1.0f))
        return true;
    auto* graphics = const_cast<CWidget*>(this)->GetGraphics();
    return graphics && graphics->IsTransparent();
}

// Without a native window no WM_SIZE will arrive to pass the size on, so the graphics are told
// here. With one, the WM_SIZE case does it.
void CWidget::SetSize(const Core::C2DSize& newSize)
{
    if (!handle)
        if (Graphics::I2DGraphics* graphics = GetGraphics())
            graphics->SetSize(newSize);
    CWidgetBase::SetSize(newSize);
}

// Answers false when there are no graphics or when they cannot apply the opacity.
bool CWidget::ApplyOpacity()
{
    Graphics::I2DGraphics* graphics = GetGraphics();
    return graphics && graphics->SetOpacity(opacity);
}

// Mode 0 frees the buffers at once. For modes 1 and 2 the buffer is made by EnsureBackBuffer at
// the next paint.
void CWidget::SetDoubleBuffered(int mode)
{
    bufferingMode = mode;
    if (mode == 0)
    {
        dibBuffer.reset();
        deviceBuffer.reset();
        DeletePendingRegion();
    }
}

// At most one of the two buffers exists afterwards: a bitmap compatible with the window's DC in
// mode 1, a 24-bit DIB in mode 2. A buffer of another size is dropped, not stretched; WM_SIZE has
// marked the whole client area as pending by then, so the new one gets filled. An empty client
// area gets no buffer.
void CWidget::EnsureBackBuffer(const Core::C2DSize& clientSize)
{
    const bool empty = clientSize.width <= 0 || clientSize.height <= 0;
    if (bufferingMode == 1)
    {
        dibBuffer.reset();
        if (deviceBuffer && deviceBuffer->GetSize() != clientSize)
            deviceBuffer.reset();
        if (!deviceBuffer && !empty)
        {
            const HDC windowDC = GetDC(handle);
            deviceBuffer = std::make_unique<Graphics::COffscreen>();
            deviceBuffer->SetHBITMAP(CreateCompatibleBitmap(windowDC, clientSize.width, clientSize.height));
            ReleaseDC(handle, windowDC);
        }
    }
    else if (bufferingMode == 2)
    {
        deviceBuffer.reset();
        if (dibBuffer && dibBuffer->GetSize() != clientSize)
            dibBuffer.reset();
        if (!dibBuffer && !empty)
            dibBuffer = std::make_unique<Graphics::CDIBBitmap>(clientSize, 24);
    }
    else
    {
        dibBuffer.reset();
        deviceBuffer.reset();
        DeletePendingRegion();
    }
}

// With buffering on, the area is also added to pendingRegion. Without that, OnPaint would copy the
// old pixels from the buffer, as an update region alone does not make it repaint.
void CWidget::RedrawRect(const Core::C2DRectangle& area, bool all)
{
    CWidgetBase::RedrawRect(area, all);
    if (area.width <= 0 || area.height <= 0 || bufferingMode == 0)
        return;
    HRGN added = CreateRectRgn(area.x, area.y, area.x + area.width, area.y + area.height);
    if (!pendingRegion)
        pendingRegion = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(pendingRegion, pendingRegion, added, RGN_OR);
    DeleteObject(added);
}

Core::C2DSize CWidget::WindowDeviceSize() const
{
    RECT rect{};
    GetWindowRect(handle, &rect);
    return Core::C2DSize(rect.right - rect.left, rect.bottom - rect.top);
}

// The parent must repaint the place the widget left, which is why lastRectangle is used before it
// is overwritten. For a widget 20 wide going from x 10 to x 50, the parent repaints 10..30 and
// lastRectangle becomes 50..70. It is updated for hidden widgets too, so that the next move starts
// from the right place.
void CWidget::InvalidateAfterPlacement(const Core::C2DSize& newSize, bool shownOnly)
{
    if (!IsChildWindow(handle))
        return;
    if (!shownOnly || IsShown())
        Invalidate(Core::C2DRectangle(0, 0, newSize.width, newSize.height), true);
    if (IsShown())
        if (IWidget* parent = GetWidgetOfWindow(GetParent(handle)))
            parent->Invalidate(lastRectangle, true);
    lastRectangle = Core::C2DRectangle(GetAbsolutePosition(), newSize);
}

void CWidget::DispatchEvent(INativeEvent& event)
{
    const UINT message = event.GetMessage();
    Graphics::I2DGraphics* graphics = GetGraphics();
    // A case either deals with the message itself or sets this flag, and the default processing
    // then runs once at the end. WM_DPICHANGED_AFTERPARENT calls it directly, because its counter
    // must be up during the call.
    bool defaultProcessing = false;
    switch (message)
    {
    case WM_CREATE:
        // The scale is set before OnCreate, so a target that measures or draws there already finds
        // the window's DPI.
        if (graphics)
            graphics->SetScaleFactor(GetWindowScaleFactor(handle));
        if (GetEventsTarget().OnCreate(CWin32OpenEvent(event)))
        {
            // Areas collected for an earlier native window mean nothing to this one.
            DeletePendingRegion();
            event.SetResult(0);
        }
        else
            event.SetResult(-1);
        break;
    case WM_DESTROY:
        GetEventsTarget().OnDestroy(Private::CEvent(event));
        DeletePendingRegion();
        break;
    case WM_MOVE:
        GetEventsTarget().OnMove(CWin32PositionEvent(event));
        InvalidateAfterPlacement(size, true);
        break;
    case WM_SIZE:
    {
        if (graphics)
            graphics->SetSize(size);
        if (bufferingMode != 0)
        {
            RECT client{};
            Win32::GetClientRect(handle, &client);
            // The buffer for the old size is about to be replaced, so the whole client area
            // replaces whatever was pending.
            DeletePendingRegion();
            pendingRegion = CreateRectRgnIndirect(&client);
        }
        CWin32SizeEvent sizeEvent(event);
        GetEventsTarget().OnSize(sizeEvent);
        InvalidateAfterPlacement(size, false);
        break;
    }
    case WM_SETFOCUS: GetKeyboardTarget().OnSetFocus(Private::CEvent(event)); break;
    case WM_KILLFOCUS: GetKeyboardTarget().OnKillFocus(Private::CEvent(event)); break;
    case WM_ENABLE: GetEventsTarget().OnEnable(CWin32EnableEvent(event)); break;
    case WM_PAINT:
        // OnPaint calls BeginPaint and so validates the window. A system control that is opaque
        // and has no graphics must get the message itself to do its own painting.
        if (graphics || IsTransparent())
            OnPaint();
        else
            defaultProcessing = true;
        break;
    case WM_ERASEBKGND:
        if (!graphics)
        {
            defaultProcessing = true;
            break;
        }
        if (drawOnErase)
        {
            // Cleared while Paint runs, so that an erase message arriving during it does not start
            // another Paint.
            drawOnErase = false;
            const HDC hdc = reinterpret_cast<HDC>(event.GetWParam());
            HRGN region = CreateRectRgn(0, 0, 0, 0);
            if (GetClipRgn(hdc, region) == 1)
            {
                POINT viewport{0, 0};
                GetViewportOrgEx(hdc, &viewport);
                // GetClipRgn answers in device coordinates while Paint expects logical ones, so
                // the viewport origin is subtracted. With the origin at 10, a clip of 10..15
                // becomes 0..5.
                OffsetRgn(region, -viewport.x, -viewport.y);
                const int saved = SaveDC(hdc);
                Paint(hdc, region);
                RestoreDC(hdc, saved);
            }
            DeleteObject(region);
            drawOnErase = true;
        }
        // Tells Windows that the background is done, even when nothing was drawn, so it is not
        // filled before WM_PAINT.
        event.SetResult(1);
        break;
    case WM_NCHITTEST:
    {
        // Screen coordinates are negative on a monitor left of or above the primary one. The cast
        // to SHORT keeps the sign: 0xFFF6 is -10, not 65526.
        POINT point{static_cast<SHORT>(LOWORD(static_cast<uintptr_t>(event.GetLParam()))),
                    static_cast<SHORT>(HIWORD(static_cast<uintptr_t>(event.GetLParam())))};
        ScreenToClient(handle, &point);
        if (AcceptsMouseAt(ToLogical(handle, Core::C2DPoint(point.x, point.y))))
            defaultProcessing = true;
        else
            event.SetResult(HTTRANSPARENT);
        break;
    }
    case WM_GETDLGCODE:
        // A keyboard target other than the native one wants keys such as Tab and the arrows, which
        // dialog navigation would otherwise take. The targets are compared by address.
        if (&GetKeyboardTarget() != &nativeKeyboardTarget)
            event.SetResult(DLGC_WANTALLKEYS);
        else
            defaultProcessing = true;
        break;
    case WM_KEYDOWN:
    case WM_CHAR:
    case WM_SYSKEYDOWN: OnKey(event, true); break;
    case WM_KEYUP:
    case WM_SYSKEYUP: OnKey(event, false); break;
    case WM_CAPTURECHANGED: break;
    case WM_DPICHANGED_AFTERPARENT:
        if (DPIDepth() >= 2)
            break;
        ++dpiDepth;
        if (graphics)
            graphics->SetScaleFactor(GetWindowScaleFactor(handle));
        DefWindowProc(event);
        --dpiDepth;
        break;
    case WM_HOTKEY: GetKeyboardTarget().OnHotKey(CWin32HotKeyEvent(event)); break;
    case WM_PRINTCLIENT:
    {
        if (!graphics)
        {
            defaultProcessing = true;
            break;
        }
        const HDC hdc = reinterpret_cast<HDC>(event.GetWParam());
        HRGN clip = CreateRectRgn(0, 0, 0, 0);
        if (GetClipRgn(hdc, clip) == 1 && !IsEmptyRegion(clip))
            PaintToDC(hdc);
        DeleteObject(clip);
        break;
    }
    default:
        // WM_MOUSEHOVER and WM_MOUSELEAVE have numbers outside the WM_MOUSEFIRST to WM_MOUSELAST
        // range and are therefore tested separately.
        if ((message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_MOUSEHOVER ||
            message == WM_MOUSELEAVE)
            OnMouse(event);
        else
            defaultProcessing = handle != nullptr;
        break;
    }
    if (defaultProcessing)
        DefWindowProc(event);
}

// A key is offered to the keyboard target, then to the event filters, and at last posted to the
// parent. Acceptance by the target ends the search, whatever it does with the key.
void CWidget::OnKey(INativeEvent& event, bool down)
{
    const UINT message = event.GetMessage();
    CWin32KeyEvent key(event);
    bool handled;
    if (GetKeyboardTarget().AcceptsKeyEvent(key))
    {
        if (down)
            GetKeyboardTarget().OnKeyDown(key);
        else
            GetKeyboardTarget().OnKeyUp(key);
        handled = true;
    }
    else
        handled = down ? keyDownEvents.Filter(key) : keyUpEvents.Filter(key);
    // A handler may have destroyed the native window, so handle is tested again. WM_CHAR and the
    // system keys are not passed up to the parent.
    const HWND parent = handle ? GetParent(handle) : nullptr;
    if (handled || !parent || (message != WM_KEYDOWN && message != WM_KEYUP))
        return;
    if (message == WM_KEYDOWN)
    {
        // A key that gives a character is offered as that character first.
        BYTE state[256];
        GetKeyboardState(state);
        WCHAR buffer[4] = {};
        // Bits 16 to 23 of lParam hold the scan code: 0x001E0001 gives 0x1E.
        const UINT scanCode = (static_cast<UINT>(event.GetLParam()) >> 16) & 0xFF;
        // ToUnicode answers 0 for a key without a character, such as an arrow, and a negative
        // number for a dead key; neither is offered as a character.
        if (ToUnicode(static_cast<UINT>(event.GetWParam()), scanCode, state, buffer, 4, 0) > 0)
        {
            CWin32NativeEvent character(handle, WM_CHAR, buffer[0], event.GetLParam());
            CWin32KeyEvent characterKey(character);
            // The target's answer just decides whether the character is offered at all. Whether
            // the key counts as handled is up to the filter.
            if (GetKeyboardTarget().AcceptsKeyEvent(characterKey))
                handled = keyDownEvents.Filter(characterKey);
        }
    }
    // Keys nobody wants travel up the window tree to the host.
    if (!handled)
        PostMessageW(parent, message, event.GetWParam(), event.GetLParam());
}

// Reports one entry per stay: mouseInside remains set until WM_MOUSELEAVE. Button presses call
// this too, since a press can arrive before any move.
void CWidget::Enter(const IMouseEvent& event)
{
    if (mouseInside)
        return;
    mouseInside = true;
    GetMouseTarget().OnMouseEnter(event);
    mouseInsideEvent.Notify();
}

void CWidget::Capture()
{
    if (mouseSensitive && acceptFocus)
        SetFocus(true);
    // The mouse is captured so that moves and the release still arrive when the pointer leaves the
    // widget during a press. With the native mouse target in place, capture is left alone here and
    // in Release.
    if (&GetMouseTarget() != &nativeMouseTarget)
        SetCapture(handle);
}

// Callers clear their button flag first. The capture is kept while another button is down: with
// left and right pressed, letting go of left changes nothing, and letting go of right releases it.
void CWidget::Release()
{
    releasingCapture = true;
    if (&GetMouseTarget() != &nativeMouseTarget && !leftButtonDown && !rightButtonDown && !middleButtonDown)
        ReleaseCapture();
    releasingCapture = false;
}

void CWidget::OnMouse(INativeEvent& event)
{
    IMouseTarget& target = GetMouseTarget();
    CWin32MouseEvent mouse(event);
    switch (event.GetMessage())
    {
    case WM_MOUSEMOVE:
        Enter(mouse);
        // The order of the tests below matters: the target sees a drag just while a button is
        // down, and a source is asked to start one after the target has declined.
        target.OnMouseMove(mouse);
        // A drag the target leaves unhandled may start an OLE drag from a source.
        if ((leftButtonDown || rightButtonDown || middleButtonDown) && !target.OnMouseDrag(mouse) &&
            dragDropHelper.TryStartDrag(mouse))
        {
            // The drag loop took the release: the press is over.
            leftButtonDown = false;
            Release();
        }
        break;
    case WM_LBUTTONDOWN:
        leftButtonDown = true;
        Enter(mouse);
        Capture();
        target.OnLButtonDown(mouse);
        dragDropHelper.OnMouseDown(mouse);
        break;
    case WM_LBUTTONUP:
    {
        // A click needs a press that was seen here; a release whose press began elsewhere gives
        // OnLButtonUp alone. With a double-click class the messages are down, up, double click,
        // up. As the double click does not set the flag, this gives one OnLButtonClick and one
        // OnLButtonDoubleClick.
        const bool seen = leftButtonDown;
        leftButtonDown = false;
        dragDropHelper.ClearCurrentSource();
        Release();
        target.OnLButtonUp(mouse);
        if (seen)
            target.OnLButtonClick(mouse);
        break;
    }
    case WM_LBUTTONDBLCLK: target.OnLButtonDoubleClick(mouse); break;
    case WM_RBUTTONDOWN:
        rightButtonDown = true;
        Enter(mouse);
        Capture();
        target.OnRButtonDown(mouse);
        break;
    case WM_RBUTTONUP:
    {
        const bool seen = rightButtonDown;
        rightButtonDown = false;
        Release();
        target.OnRButtonUp(mouse);
        if (seen)
            target.OnRButtonClick(mouse);
        break;
    }
    case WM_RBUTTONDBLCLK: target.OnRButtonDoubleClick(mouse); break;
    // The middle button takes part in entering, capture and drag detection, but its press and
    // release are not reported to the target.
    case WM_MBUTTONDOWN:
        middleButtonDown = true;
        Enter(mouse);
        Capture();
        break;
    case WM_MBUTTONUP:
        middleButtonDown = false;
        Release();
        break;
    case WM_MOUSEWHEEL: target.OnMouseWheel(CWin32MouseWheelEvent(event)); break;
    case WM_MOUSEHOVER: target.OnMouseHover(mouse); break;
    case WM_MOUSELEAVE:
        mouseInside = false;
        target.OnMouseLeave(mouse);
        break;
    default: break;
    }
}

bool CWidget::AcceptsMouseAt(const Core::C2DPoint& point)
{
    if (!mouseSensitive)
        return false;
    if (IsTransparent())
    {
        // During a capture the mouse belongs to the widget even over its transparent parts;
        // otherwise a drag would be cut off at the edge of the drawn shape.
        if (HasMouseCapture())
            return true;
        Graphics::I2DGraphics* graphics = GetGraphics();
        // The point is in logical units. Without graphics there is no shape to test, so the whole
        // widget takes the mouse.
        return !graphics || graphics->HitTest(point);
    }
    return true;
}

void CWidget::OnPaint()
{
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    // Must come before BeginPaint, which validates the window and so empties the update region.
    GetUpdateRgn(handle, update, FALSE);
    PAINTSTRUCT paint{};
    const HDC hdc = BeginPaint(handle, &paint);
    HRGN paintArea = CreateRectRgnIndirect(&paint.rcPaint);
    CombineRgn(update, update, paintArea, RGN_AND);
    DeleteObject(paintArea);
    if (hdc && !IsEmptyRegion(update))
    {
        if (bufferingMode != 0)
        {
            RECT client{};
            Win32::GetClientRect(handle, &client);
            EnsureBackBuffer(Core::C2DSize(client.right, client.bottom));
            // Null when the client area is empty; then nothing is painted or copied.
            const HBITMAP buffer = dibBuffer ? dibBuffer->GetHBITMAP() : deviceBuffer ? deviceBuffer->GetHBITMAP() : nullptr;
            HDC memory = nullptr;
            HGDIOBJ old = nullptr;
            if (buffer)
            {
                memory = CreateCompatibleDC(hdc);
                old = SelectObject(memory, buffer);
            }
            if (pendingRegion)
            {
                HRGN due = CreateRectRgn(0, 0, 0, 0);
                // The due part is where the update and pending regions meet. CombineRgn has to
                // stay left of the && because its result is needed below even without a buffer.
                // With 0..100 pending and an update of 0..40, 0..40 is painted now and 40..100
                // stays pending until it is uncovered.
                if (CombineRgn(due, update, pendingRegion, RGN_AND) != NULLREGION && memory)
                {
                    const int saved = SaveDC(memory);
                    ClipToRegion(memory, due);
                    Paint(memory, due);
                    RestoreDC(memory, saved);
                }
                CombineRgn(pendingRegion, pendingRegion, due, RGN_DIFF);
                DeleteObject(due);
                if (IsEmptyRegion(pendingRegion))
                    DeletePendingRegion();
            }
            if (memory)
            {
                // Uncovered areas that were not marked come from the buffer unchanged.
                RECT box{};
                // BitBlt copies the bounding box, and the clip set from the update region keeps
                // the copy from touching valid pixels between separate parts.
                GetRgnBox(update, &box);
                const int saved = SaveDC(hdc);
                ClipToRegion(hdc, update);
                BitBlt(hdc, box.left, box.top, box.right - box.left, box.bottom - box.top, memory, box.left, box.top,
                       SRCCOPY);
                RestoreDC(hdc, saved);
                // The buffer has to leave the memory DC before that is deleted, since the bitmap
                // lives on and will be selected into another DC at the next paint.
                SelectObject(memory, old);
                DeleteDC(memory);
            }
        }
        else
        {
            const int saved = SaveDC(hdc);
            ClipToRegion(hdc, update);
            Paint(hdc, update);
            RestoreDC(hdc, saved);
        }
    }
    // Each BeginPaint needs its EndPaint, so this runs even when there was nothing to paint.
    EndPaint(handle, &paint);
    DeleteObject(update);
}

// The parent's Paint may in turn need its own parent, so the recursion climbs until it meets an
// opaque widget, and drawing then comes back down to this one. A parent that is not a CWidget is
// not painted.
void CWidget::Paint(HDC hdc, HRGN region)
{
    CWidget* parent = nullptr;
    if (IsTransparent() && IsChildWindow(handle))
        parent = dynamic_cast<CWidget*>(GetWidgetOfWindow(GetParent(handle)));
    if (parent)
    {
        const POINT origin = OriginInParent(handle);
        const int saved = SaveDC(hdc);
        POINT viewport{0, 0};
        // The origin is moved relative to its present place, so nested calls add up. For a child
        // at (30, 20) it goes back by that much, and x 0..10 of the child becomes x 30..40 in the
        // parent's coordinates.
        OffsetViewportOrgEx(hdc, -origin.x, -origin.y, &viewport);
        HRGN inParent = MovedCopy(region, origin.x, origin.y, nullptr);
        parent->Paint(hdc, inParent);
        // Siblings below this widget, from the bottom up.
        for (HWND sibling : ChildrenBottomUp(parent->GetNativeHandle()))
        {
            // Siblings from here on lie above this widget and do not show through it.
            if (sibling == handle)
                break;
            PaintChildTree(hdc, sibling, inParent);
        }
        DeleteObject(inParent);
        SetViewportOrgEx(hdc, viewport.x, viewport.y, nullptr);
        RestoreDC(hdc, saved);
    }
    widgetDrawer.Draw(hdc);
}

// Does not ask for what lies below, as the caller has already painted that; calling Paint here
// would draw the parents again for each transparent child.
void CWidget::PaintTree(HDC hdc, HRGN region)
{
    widgetDrawer.Draw(hdc);
    for (HWND child : ChildrenBottomUp(handle))
        PaintChildTree(hdc, child, region);
}

void CWidget::PaintChildTree(HDC hdc, HWND window, HRGN region)
{
    auto* widget = dynamic_cast<CWidget*>(GetWidgetOfWindow(window));
    if (!widget || !widget->IsShown())
        return;
    const POINT at = OriginInParent(window);
    const Core::C2DSize extent = widget->WindowDeviceSize();
    const RECT cut{0, 0, extent.width, extent.height};
    // The region moves into the child's coordinates and is cut to its window. For x 0..100 and a
    // child at 80 with width 50, it becomes -80..20 and then 0..20. An empty result skips the
    // child and its descendants.
    HRGN inChild = MovedCopy(region, -at.x, -at.y, &cut);
    if (!IsEmptyRegion(inChild))
    {
        const int saved = SaveDC(hdc);
        OffsetViewportOrgEx(hdc, at.x, at.y, nullptr);
        widget->PaintTree(hdc, inChild);
        RestoreDC(hdc, saved);
    }
    DeleteObject(inChild);
}

void CWidget::PaintToDC(HDC hdc)
{
    Graphics::I2DGraphics* graphics = GetGraphics();
    if (!graphics)
    {
        CWidgetBase::PaintToDC(hdc);
        return;
    }
    // Graphics that cannot apply the opacity are set back to fully opaque before drawing.
    if (!graphics->SetOpacity(opacity))
        graphics->SetOpacity(1.0);
    std::unique_ptr<Graphics::IDrawSurface> surface(Graphics::CreateDrawSurfaceForDC(hdc));
    if (!surface)
        return;
    const Core::C2DSize logical = graphics->GetSize();
    if (logical.width == 0 && logical.height == 0)
        return;
    const double sx = GetEffectiveScaleX(handle, logical);
    const double sy = GetEffectiveScaleY(handle, logical);
    // The scale is set before drawing, so the graphics can work in logical units while the DC is
    // in device pixels.
    surface->GetTransform().Scale(sx, sy);
    graphics->Draw(*surface);
    surface->Flush();
}

void CWidget::DrawToSurface(Graphics::IDrawSurface& surface)
{
    Graphics::I2DGraphics* graphics = GetGraphics();
    if (!graphics)
    {
        // The window prints itself into the surface's device context.
        const auto hdc = static_cast<HDC>(surface.GetInterface(Graphics::DeviceContextInterfaceId));
        if (!hdc)
            return;
        // Drawing still held by the surface must reach the DC before GDI writes to the same
        // pixels, and MarkDirty afterwards tells the surface that they were changed behind its
        // back.
        surface.Flush();
        const int saved = SaveDC(hdc);
        if (auto* context = static_cast<cairo_t*>(surface.GetInterface(Graphics::CairoContextInterfaceId)))
        {
            // The Cairo context keeps its own offset and clip, which GDI knows nothing about, so
            // both are carried over to the DC within SaveDC and RestoreDC.
            Graphics::OffsetViewportToContext(context, hdc);
            Graphics::SelectContextClipIntoDC(context, hdc);
        }
        widgetDrawer.Draw(hdc);
        RestoreDC(hdc, saved);
        surface.MarkDirty();
        return;
    }
    if (!graphics->SetOpacity(opacity))
        graphics->SetOpacity(1.0);
    graphics->Draw(surface);
}

// Coordinates are relative to the window being drawn. A CWidget draws itself, and another window
// is asked to print itself into the surface's DC, which requires that the surface has one.
void CWidget::DrawWindowTree(HWND window, Graphics::IDrawSurface& surface)
{
    if (auto* widget = dynamic_cast<CWidget*>(GetWidgetOfWindow(window)))
        widget->DrawToSurface(surface);
    else if (const auto hdc = static_cast<HDC>(surface.GetInterface(Graphics::DeviceContextInterfaceId)))
    {
        surface.Flush();
        const int saved = SaveDC(hdc);
        if (auto* context = static_cast<cairo_t*>(surface.GetInterface(Graphics::CairoContextInterfaceId)))
        {
            Graphics::OffsetViewportToContext(context, hdc);
            Graphics::SelectContextClipIntoDC(context, hdc);
        }
        SendMessageW(window, WM_PRINT, reinterpret_cast<WPARAM>(hdc),
                     PRF_CHECKVISIBLE | PRF_NONCLIENT | PRF_CLIENT | PRF_ERASEBKGND | PRF_CHILDREN);
        RestoreDC(hdc, saved);
        surface.MarkDirty();
    }
    for (HWND child : ChildrenBottomUp(window))
    {
        // Tests the child's own style bit. IsWindowVisible would also look at the ancestors and
        // skip the children of a hidden host.
        if (!(GetWindowLongPtrW(child, GWL_STYLE) & WS_VISIBLE))
            continue;
        RECT rect{};
        GetWindowRect(child, &rect);
        const POINT at = OriginInParent(child);
        surface.SaveState();
        // The rectangle is in the parent's coordinates, so the clip must be set before the
        // translation. Clips nest through the recursion, and a child left with an empty one is
        // skipped with its whole subtree.
        Graphics::ClipRectangle(surface, Core::C2DRectangle(at.x, at.y, rect.right - rect.left, rect.bottom - rect.top));
        if (!Graphics::IsClipEmpty(surface))
        {
            surface.GetTransform().Translate(at.x, at.y);
            DrawWindowTree(child, surface);
        }
        surface.RestoreState();
    }
}

void CRecursiveWidgetDrawer::Draw(Graphics::IDrawSurface& surface)
{
    CWidget::DrawWindowTree(widget.GetNativeHandle(), surface);
}

// Asks the widget's own drawer alone; child windows that Draw includes are not tested.
bool CRecursiveWidgetDrawer::HitTest(const Core::C2DPoint& point) const
{
    return widget.GetWidgetDrawer().HitTest(point);
}

} // namespace Velmo::GUI
