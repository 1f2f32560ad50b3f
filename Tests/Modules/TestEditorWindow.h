#pragma once

// A plug-in editor's own X window for the test modules: made with a connection of its own
// (DISPLAY) inside the host's window, filled with one colour, mapped, and destroyed again.
// Kept apart so that Xlib's macros stay out of the modules' other code.

#include <cstdint>

namespace VelmoTestModules
{
// Opens the display and maps a `width` x `height` window of `rgb` inside `parent`; false
// (nothing made) without a display.
bool OpenEditorWindow(std::uintptr_t parent, int width, int height, std::uint32_t rgb);
// Destroys the window made last and closes its display connection.
void CloseEditorWindow();
} // namespace VelmoTestModules
