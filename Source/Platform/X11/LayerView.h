#pragma once

#include "Platform/Win32/Win32.h"

#include <string>

// What the X11 presenter reads of a window of the layer before it takes its own lock.
namespace Velmo::Platform::X11::Detail
{
// What the layer says about one window, read without the presenter's lock.
struct LayerView
{
    bool exists = false;
    bool child = false;
    bool visible = false;
    Win32::HWND root = nullptr;
    // Client area: in screen coordinates for a top-level window, in its root's client
    // coordinates for a child.
    int x = 0, y = 0, width = 1, height = 1;
    std::string title;
    // A top-level window without caption (a menu, a tip): shown without decoration, placed
    // and stacked by the layer alone. Others are managed by the window manager.
    bool bare = false;
    // A managed window the user may size (a sizing frame).
    bool resizable = false;
    // Its minimize and maximize boxes (a maximize box counts only on a sizing frame).
    bool minimizable = false;
    bool maximizable = false;
    Win32::HWND owner = nullptr;
};

// The layer's view of `hwnd` now; `exists` false for a window that is gone.
LayerView ReadLayer(Win32::HWND hwnd);
} // namespace Velmo::Platform::X11::Detail
