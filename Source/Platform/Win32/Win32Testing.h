#pragma once

#include "Platform/Win32/Win32.h"

#include <cstdint>
#include <vector>

// Test controls of the in-process window system.
namespace Velmo::Win32::Testing
{
// Switches GetTickCount and the timers to a clock that moves only through
// AdvanceVirtualClock (starting from the current tick count), or back to the
// real clock. Switch before setting timers: due times are kept in the clock
// that was in use when they were set.
void SetVirtualClock(bool enabled);
// Moves the virtual clock on and wakes every thread waiting in WaitMessage so
// that timers now due are delivered.
void AdvanceVirtualClock(DWORD milliseconds);
// Posted messages waiting in a thread's queue (0 for a thread without one).
int GetPostedMessageCount(DWORD threadId);
// Messages sent by other threads that a thread has not taken yet.
int GetSentMessageCount(DWORD threadId);
// Key messages dropped since ResetInput because no window had the focus or was active.
int GetDroppedKeyCount();

// Injected input. Mouse messages are posted to the capture window, else to the
// window under the point (WindowFromPoint). Key messages queue in arrival order
// with the mouse's and go to the focus window, else the active window, as of
// when the thread takes them (after the click before them has moved the focus).
// Key and button states change at once.
// Screen coordinates.
void MoveMouse(int x, int y);
// Button 0 left, 1 right, 2 middle, at the current mouse position. A second
// press within the double-click time on a window of a CS_DBLCLKS class gives
// the double-click message.
// `displayTime`: when the press happened by the display's clock (ms, wrapping; 0 unknown):
// two presses that both have one are judged by them, so a press read late (a busy program)
// still makes the double click that the person made.
void PressMouseButton(int button, bool down, uint32_t displayTime = 0);
// Posted to the focus window (else the window under the mouse); 120 per notch.
void TurnMouseWheel(int delta);
// Delivers the WM_MOUSEHOVER that TrackMouseEvent(TME_HOVER) asked for.
void HoverMouse();
// WM_KEYDOWN / WM_KEYUP (WM_SYS* while Alt is down without Control).
void PressKey(int virtualKey, bool down);
// WM_CHAR with one UTF-16 unit.
void TypeCharacter(char16_t character);
// Forgets focus, capture, active window, tracking, cursor and key states.
void ResetInput();

// The pixels (0xAARRGGBB, premultiplied, rows top-down) of a window's client
// area as its top-level window's backing store holds them; `width` and
// `height` receive the client size. Empty for a dead or message-only window.
std::vector<uint32_t> ReadWindowPixels(HWND window, int* width = nullptr, int* height = nullptr);
// Writes a window's client area as a PNG file; false on any failure.
bool WriteWindowPNG(HWND window, const char* path);

// The monitor's DPI (96 at start); per-monitor aware top-level windows get
// WM_DPICHANGED (and, for per-monitor v2, their descendants
// WM_DPICHANGED_AFTERPARENT).
void SetSystemDpi(UINT dpi);
void SetScreenSize(int width, int height);
// Whether "SHCore.dll" counts as loaded for GetModuleHandleA.
void SetShcoreLoaded(bool loaded);
// The calling thread and the process go back to the default (unaware) context.
void ResetDpiAwareness();
} // namespace Velmo::Win32::Testing
