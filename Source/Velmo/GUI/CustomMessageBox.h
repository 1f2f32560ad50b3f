#pragma once

#include "Platform/Win32/Win32.h"
#include "Velmo/GUI/MessageBoxParams.h"

// The GUI's own message box, built as a dialog from a template: custom button captions, a
// check box that asks not to be shown again, a countdown on the default button, a time-out, a
// time during which the buttons are disabled, Help and Report buttons and colours. Modal on
// the calling GUI thread; texts are UTF-8.
namespace Velmo::GUI::Dialogs
{
// Shows the box and answers the identifier of the button that ended it, with the check box's
// flag (0x01000000, 0x02000000 or 0x04000000) when it was checked and kBoxCountdownFlag when
// the countdown ran out; -1 for the time-out; for Cancel, Escape and the close box 2 with a
// Cancel button, 1 for the OK set, else -1. 0 when the box could not be shown (logged).
// Flags with both 0x1000 and 0x10 show the system message box instead. `text` and `caption`
// below 0x10000 are string-resource identifiers.
int ShowCustomMessageBox(Win32::HWND owner, const char* text, const char* caption, Win32::UINT flags,
                         const MessageBoxParams* params);
} // namespace Velmo::GUI::Dialogs
