#pragma once

// How the X11 presenter reads the display's resource database (the RESOURCE_MANAGER text that
// xrdb leaves on the root window).
namespace Velmo::Platform::X11::Detail
{
// The "Xft.dpi" entry of `resources`, rounded to whole dots per inch; 0 when the text has no
// such entry or its value is no positive number. Read in the C locale, whatever the process
// locale is.
unsigned XftDpi(const char* resources);
} // namespace Velmo::Platform::X11::Detail
