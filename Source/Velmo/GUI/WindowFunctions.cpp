/*
 * Operations on raw window handles that put the right coordinate rule around a few Win32 calls.
 * Logical sizes and offsets pass through ToPhysical or ToLogical, while screen positions and the
 * cursor are handled inside a CUnawareScope, so those values share one coordinate space. Object
 * pointers and marks live in window properties named by atoms, written and read through
 * SetWindowObject and GetWindowObject.
 */
#include "Velmo/GUI/WindowFunctions.h"

#include <string_view>

#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/Win32Events.h"

#include <algorithm>
#include <mutex>

namespace Velmo::GUI
{
using namespace Win32;

namespace
{
// The zero coordinates passed along with these flags are ignored, so a call changes the Z-order
// alone and does not activate the window.
constexpr UINT kOrderFlags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER;
constexpr UINT kMoveFlags = 0x21D; // SWP_NOSIZE | SWP_NOZORDER | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_NOOWNERZORDER
constexpr UINT kSizeFlags = SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER;

ATOM WindowPropertyAtom()
{
    static const ATOM atom = GetModulePropertyAtom("::_CWindowBase::Ptr_");
    return atom;
}

ATOM NullWindowAtom()
{
    static const ATOM atom = GlobalAddAtomA("_Velmo::GUI::IWindow::IsNullWindow_");
    return atom;
}

RECT WindowRect(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

} // namespace

// The pointer comes back from GetWindowProperty as void*, so a reader must cast it to the exact
// type stored here; another base of the same object can have another address.
BOOL SetWindowProperty(HWND window, void* object)
{
    return SetWindowObject(window, WindowPropertyAtom(), object);
}

void* GetWindowProperty(HWND window)
{
    return GetWindowObject(window, WindowPropertyAtom());
}

void SetNullWindowMark(HWND window, bool marked)
{
    // Only the address of marker matters: it is a non-null value to store, and storing null
    // removes the mark.
    static int marker = 0;
    SetWindowObject(window, NullWindowAtom(), marked ? &marker : nullptr);
}

bool IsNullWindow(HWND window)
{
    return GetWindowObject(window, NullWindowAtom()) != nullptr;
}

void BringToFront(HWND window)
{
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, kOrderFlags);
}

void PlaceAfter(HWND window, HWND other)
{
    SetWindowPos(window, other, 0, 0, 0, 0, kOrderFlags);
}

Core::C2DPoint GetWindowScreenOrigin(HWND window)
{
    CUnawareScope unaware;
    const RECT rect = WindowRect(window);
    return Core::C2DPoint(rect.left, rect.top);
}

Core::C2DRectangle GetWindowRectInParent(HWND window)
{
    const RECT own = WindowRect(window);
    // Stays zero without a parent, which makes the result plain screen coordinates. For an owned
    // popup GetParent answers the owner, so the result is then relative to the owner.
    RECT parent{};
    if (HWND p = GetParent(window))
        GetWindowRect(p, &parent);
    return Core::C2DRectangle(own.left - parent.left, own.top - parent.top, own.right - own.left,
                              own.bottom - own.top);
}

Core::C2DSize GetWindowRectSizeLogical(HWND window)
{
    const RECT rect = WindowRect(window);
    return ToLogical(window, Core::C2DSize(rect.right - rect.left, rect.bottom - rect.top));
}

Core::C2DSize GetClientSizeLogical(HWND window)
{
    RECT rect{};
    GetClientRect(window, &rect);
    return ToLogical(window, Core::C2DSize(rect.right, rect.bottom));
}

Core::C2DRectangle GetClientRectInWindow(HWND window)
{
    if (!window)
        return Core::C2DRectangle();
    // The client origin is taken to screen coordinates and the window's corner subtracted: a
    // corner at (100, 100) and a client origin at (108, 131) give (8, 31) before scaling.
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    const RECT rect = WindowRect(window);
    RECT client{};
    GetClientRect(window, &client);
    return Core::C2DRectangle(ToLogical(window, Core::C2DPoint(origin.x - rect.left, origin.y - rect.top)),
                              ToLogical(window, Core::C2DSize(client.right, client.bottom)));
}

void MoveWindowBy(HWND window, const Core::C2DPoint& delta)
{
    if (!window || (delta.x == 0 && delta.y == 0))
        return;
    // The delta is logical but the rectangle is in device pixels, so the delta is scaled first: at
    // 144 DPI a delta of 10 moves the window by 15 pixels.
    const RECT rect = WindowRect(window);
    const Core::C2DPoint device = ToPhysical(window, delta);
    SetWindowPos(window, nullptr, rect.left + device.x, rect.top + device.y, 0, 0, kMoveFlags);
}

void SetWindowScreenPosition(HWND window, const Core::C2DPoint& position)
{
    CUnawareScope unaware;
    SetWindowPos(window, nullptr, position.x, position.y, 0, 0, kMoveFlags);
}

void CenterWindowOnOwner(HWND window)
{
    for (int pass = 0; pass < 2; ++pass)
    {
        const Core::C2DSize size = GetWindowRectSizeLogical(window);
        SetWindowScreenPosition(window, CenteredOnOwner(GetWindow(window, GW_OWNER), size));
        // Moved to a screen of another scale, it has another size: centred again.
        if (GetWindowRectSizeLogical(window) == size)
            break;
    }
}

void SetWindowSize(HWND window, const Core::C2DSize& physical)
{
    // The size asked for is the client area. A top-level window is enlarged by its frame, so the
    // left and top edges turn negative and the differences below give the outer size; a child gets
    // the size unchanged.
    RECT rect{0, 0, physical.width, physical.height};
    if (!IsChildWindow(window))
        AdjustWindowRectForDpi(window, rect, 0);
    SetWindowPos(window, nullptr, 0, 0, rect.right - rect.left, rect.bottom - rect.top, kSizeFlags);
}

void SetWindowSizeLogical(HWND window, const Core::C2DSize& size)
{
    SetWindowSize(window, ToPhysical(window, size));
}

void SetWindowRectSizeLogical(HWND window, const Core::C2DSize& size)
{
    const Core::C2DSize device = ToPhysical(window, size);
    SetWindowPos(window, nullptr, 0, 0, device.width, device.height, kSizeFlags);
}

Core::C2DPoint GetCursorPosition()
{
    CUnawareScope unaware;
    POINT p{0, 0};
    GetCursorPos(&p);
    return Core::C2DPoint(p.x, p.y);
}

HWND GetTopLevelWindow(HWND window)
{
    // The climb stops at the first window without WS_CHILD, because GetParent would lead from an
    // owned popup on to its owner.
    while (window && IsChildWindow(window))
        window = GetParent(window);
    return window;
}

void SetParentIfChild(HWND child, HWND parent)
{
    if (child && IsChildWindow(child))
        SetParent(child, parent);
}

bool HasKeyboardFocus(HWND window)
{
    return window && GetFocus() == window;
}

void SetNativeOpacity(HWND window, float opacity)
{
    // The cast truncates: 0.5 gives 127, and 0.999 gives 254, which is still layered. A negative
    // opacity is clamped to 0 below.
    const int alpha = static_cast<int>(opacity * 255);
    if (alpha > 254)
    {
        SetExStyleBits(window, WS_EX_LAYERED, false);
        return;
    }
    SetExStyleBits(window, WS_EX_LAYERED, true);
    SetLayeredWindowAttributes(window, 0, static_cast<BYTE>(std::clamp(alpha, 0, 255)), LWA_ALPHA);
}

void SendNativeEvent(HWND window, INativeEvent& event)
{
    if (window)
        event.SetResult(SendMessageW(window, event.GetMessage(), event.GetWParam(), event.GetLParam()));
}

Core::CColor GetSystemColor(int index)
{
    if (index == 0)
        return Core::CColor(0, 0, 0);
    if (index >= 1 && index <= 3)
        return Core::CColor(255, 255, 255);
    return Core::CColor(0, 0, 0);
}

bool IsMouseButtonDown(int index)
{
    static const int keys[] = {VK_LBUTTON, VK_RBUTTON, VK_MBUTTON, 0x05, 0x06};
    if (index < 0 || index > 4)
        return false;
    // The sign bit tells that the button is down now; the low bit, a press since an earlier call,
    // is ignored.
    return GetAsyncKeyState(keys[index]) < 0;
}

void SetAsyncAltKeyState(bool on)
{
    SetAltFromAsyncKeyState(on);
}

void SetNativeCursor(HCURSOR cursor)
{
    if (GetCursor() != cursor)
        SetCursor(cursor);
}

void SetParentWindow(HWND child, HWND parent)
{
    // Both handles must carry a widget for the change to go through the widget's own SetParent;
    // otherwise the handle is reparented directly, and only if it is a child window.
    IWidget* childWidget = GetWidgetOfWindow(child);
    IWidget* parentWidget = GetWidgetOfWindow(parent);
    if (childWidget && parentWidget)
        childWidget->SetParent(*parentWidget);
    else
        SetParentIfChild(child, parent);
}

} // namespace Velmo::GUI
