#pragma once

#include "Platform/Win32/Win32.h"

#include <cstdint>
#include <vector>

// An optional presenter shows the in-process windows somewhere outside the process (a
// display server). Without one the layer is headless. The layer calls the presenter with
// no lock of its own held, on the thread that made the change; the presenter feeds the
// display's input back through the entry points below, from any thread.
namespace Velmo::Win32
{
class IWindowPresenter
{
public:
    // A window appeared or changed place, size, visibility, z-order, parent or title.
    virtual void WindowChanged(HWND window) = 0;
    // A window is about to go away (still valid while this runs).
    virtual void WindowDestroyed(HWND window) = 0;
    // Pixels of a window changed in its top-level window's backing store; on the thread
    // that painted.
    virtual void WindowPainted(HWND window) = 0;
    // Only `area` (client coordinates of `window`) may have changed; by default the whole
    // window is taken as painted.
    virtual void WindowAreaPainted(HWND window, const RECT& area) { WindowPainted(window); }
    // A native window that covers the client area of `window` and follows it, for foreign
    // code to draw into (a plug-in editor); 0 when there is none.
    virtual std::uintptr_t GetNativeWindow(HWND window) = 0;
    // While a pop-up (a menu) is up, all of the display's pointer and keyboard input comes to
    // the layer, presses outside the program's windows included (given at the pointer's screen
    // place); false when the display refuses. Released by ReleaseInputGrab.
    virtual bool GrabInputFor(HWND window) { return false; }
    // Before a pop-up (still hidden) shows: all of the display's keys come to the layer from now
    // on, as keys of `window`, so that keys typed while it reaches the display are not lost;
    // GrabInputFor then adds the pointer. False when the display refuses. Released by
    // ReleaseInputGrab.
    virtual bool GrabKeyboardFor(HWND window) { return false; }
    virtual void ReleaseInputGrab() {}
    virtual ~IWindowPresenter() = default;
};

// Installs (or, with null, removes) the presenter; the caller keeps it alive until removed.
void SetWindowPresenter(IWindowPresenter* presenter);
IWindowPresenter* GetWindowPresenter();
// The presenter's native window for `window`; 0 when headless or when it has none.
std::uintptr_t GetNativeWindow(HWND window);

// What a presenter needs of the layer: input from the display, turned into the layer's
// messages as for a real user, the display's figures, and the pixels to show.
namespace DisplayBridge
{
// Screen coordinates; WM_MOUSEMOVE to the window under the point (or the capture).
void MoveMouse(int x, int y);
// Button 0 left, 1 right, 2 middle, at the current mouse position.
// `displayTime`: when it happened by the display's clock (ms; 0 unknown), for double clicks.
void PressMouseButton(int button, bool down, uint32_t displayTime = 0);
// 120 per notch away from the user.
void TurnMouseWheel(int delta);
void PressKey(int virtualKey, bool down);
void TypeCharacter(char16_t character);
// The display's pixel density and size.
void SetSystemDpi(UINT dpi);
void SetScreenSize(int width, int height);
// The pixels (0xAARRGGBB, premultiplied, rows top-down) of a window's client area in its
// top-level window's backing store; on the thread that paints the window.
std::vector<uint32_t> ReadClientPixels(HWND window, int* width, int* height);
// The same for `area` of the client area, which is first clipped to it (rows of
// area.right - area.left pixels); empty when nothing of it is inside.
std::vector<uint32_t> ReadClientAreaPixels(HWND window, RECT& area);
} // namespace DisplayBridge

namespace Detail
{
// Calls of the layer into the presenter; nothing when headless.
void PresentChanged(HWND window);
void PresentDestroyed(HWND window);
// `area`, when given, bounds what was painted (client coordinates).
void PresentPainted(HWND window, const RECT* area = nullptr);
// The presenter's input grab for a pop-up; false when headless or refused.
bool PresentGrabInput(HWND window);
// The keyboard alone, taken before the pop-up shows; false when headless or refused.
bool PresentGrabKeyboard(HWND window);
void PresentReleaseGrab();
} // namespace Detail
} // namespace Velmo::Win32
