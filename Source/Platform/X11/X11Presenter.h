#pragma once

// Shows the in-process window layer on an X display: every top-level window of the layer
// becomes an X window that is shown, moved, sized, raised and destroyed with it and painted
// from its backing store; the display's mouse, wheel, keyboard, focus, enter/leave and close
// events come back as the layer's messages, and the display gives the layer its DPI and
// screen size. A child window can ask for a native X window over its client area, for a
// plug-in editor to embed in.
//
// Started explicitly by a program that wants its windows seen (a host opening an editor);
// without it, or without a display, the layer stays headless. While it runs, the framework's
// message box and drop-down choice (Platform/Shell/Dialogs.h) are windows of the layer. One presenter per process.
// Threads: its own thread reads the display; paints are put on the display on the thread
// that painted; X errors anywhere in the process are logged, never fatal.

#include <cstdint>

#include "Platform/Win32/Win32.h"

namespace Velmo::Platform::X11
{
// Receives the presenter's log lines (X errors included); null restores stderr.
using LogSink = void (*)(const char* line);
void SetLogSink(LogSink sink);

// Whether the environment switches the display off: VELMO_HEADLESS set and not "0".
bool IsDisplaySwitchedOff();
// Opens `displayName` (null: $DISPLAY) and presents the layer's windows made or changed from
// now on. False, and the layer stays headless, when the display is switched off or cannot be
// opened, or a presenter already runs.
bool StartPresenter(const char* displayName = nullptr);
// Takes every presented window off the display and closes it; the layer goes headless. On a
// thread of the layer that may be asked for messages meanwhile (it serves them while it waits).
void StopPresenter();
bool IsPresenting();
// The X window that shows a layer window (a top-level one, or a child that handed one out);
// 0 when there is none.
std::uintptr_t GetXWindow(Win32::HWND window);
// Takes the display's pointer and keyboard for a shown top-level window of the layer (a pop-up
// menu), so that clicks and keys anywhere on the screen reach the layer while it runs: outside
// the program's windows they arrive at `window` with coordinates outside its client area.
// False when no presenter runs, the window is not shown, or another client holds a grab.
// Another grab of this process is given up first.
bool GrabInputFor(Win32::HWND window);
// Gives a grab taken by GrabInputFor back; nothing when none is held.
void ReleaseInputGrab();
} // namespace Velmo::Platform::X11
