/*
 * Keeps one X connection and one window in file-level state; opening closes any earlier window
 * first, so at most one exists.
 */
#include "TestEditorWindow.h"

#include <X11/Xlib.h>

namespace VelmoTestModules
{
namespace
{
::Display* g_display = nullptr;
::Window g_window = 0;
} // namespace

bool OpenEditorWindow(std::uintptr_t parent, int width, int height, std::uint32_t rgb)
{
    CloseEditorWindow();
    g_display = XOpenDisplay(nullptr);
    if (!g_display)
        return false;
    g_window = XCreateSimpleWindow(g_display, ::Window(parent), 0, 0, unsigned(width), unsigned(height), 0, 0, rgb);
    XMapWindow(g_display, g_window);
    // Waits until the server has handled the requests, so the window exists when the call returns.
    XSync(g_display, False);
    return true;
}

void CloseEditorWindow()
{
    if (!g_display)
        return;
    XDestroyWindow(g_display, g_window);
    XCloseDisplay(g_display);
    g_display = nullptr;
    g_window = 0;
}
} // namespace VelmoTestModules
