#pragma once

#include "Platform/Win32/Win32.h"
#include "Velmo/Core/2DPoint.h"
#include "Velmo/Core/2DRectangle.h"
#include "Velmo/Core/2DSize.h"
#include "Velmo/Core/Color.h"
#include "Velmo/GUI/WindowHelpers.h"

// Free functions over window handles that the widget and window classes and
// the rest of the plug-in call. Logical coordinates are the framework's;
// functions marked unaware run with the thread switched to the unaware DPI
// context and switched back afterwards. GUI thread only.
namespace Velmo::GUI
{
class INativeEvent;

// Window properties and marks.
Win32::BOOL SetWindowProperty(Win32::HWND window, void* object);
void* GetWindowProperty(Win32::HWND window);
// The null-window mark (no module prefix: every copy of the module sees it).
void SetNullWindowMark(Win32::HWND window, bool marked);
bool IsNullWindow(Win32::HWND window);

// Z-order.
void BringToFront(Win32::HWND window);
// Directly below `other`.
void PlaceAfter(Win32::HWND window, Win32::HWND other);

// Position and size.
Core::C2DPoint GetWindowScreenOrigin(Win32::HWND window);        // unaware
// The window rectangle relative to its parent's window rectangle, in device pixels.
Core::C2DRectangle GetWindowRectInParent(Win32::HWND window);
Core::C2DSize GetWindowRectSizeLogical(Win32::HWND window);
Core::C2DSize GetClientSizeLogical(Win32::HWND window);
Core::C2DRectangle GetClientRectInWindow(Win32::HWND window);
void MoveWindowBy(Win32::HWND window, const Core::C2DPoint& delta);
void SetWindowScreenPosition(Win32::HWND window, const Core::C2DPoint& position); // unaware
// Centres a top-level window on its owner as CenterWindowOnOwner does a window object.
void CenterWindowOnOwner(Win32::HWND window);
void SetWindowSize(Win32::HWND window, const Core::C2DSize& physical);
void SetWindowSizeLogical(Win32::HWND window, const Core::C2DSize& size);
void SetWindowRectSizeLogical(Win32::HWND window, const Core::C2DSize& size);
Core::C2DPoint GetCursorPosition(); // unaware

// Other window operations.
Win32::HWND GetTopLevelWindow(Win32::HWND window);
void SetParentIfChild(Win32::HWND child, Win32::HWND parent);
bool HasKeyboardFocus(Win32::HWND window);
// Alpha = (int)(opacity x 255); above 254 the window leaves layered mode.
void SetNativeOpacity(Win32::HWND window, float opacity);
void SendNativeEvent(Win32::HWND window, INativeEvent& event);
// 0 window text, 1 to 3 window background; black otherwise.
Core::CColor GetSystemColor(int index);

// Input state. Buttons: 0 primary, 1 secondary, 2 middle, 3 and 4 the X buttons.
bool IsMouseButtonDown(int index);
void SetAsyncAltKeyState(bool on);

// The cursor.
void SetNativeCursor(Win32::HCURSOR cursor);

// Object-first variants: the framework object when the window carries one.
void SetParentWindow(Win32::HWND child, Win32::HWND parent);

} // namespace Velmo::GUI
