#pragma once

#include "Platform/Win32/Win32.h"

#include <functional>
#include <vector>

// The dialog keyboard of every dialog-like window of the layer (template dialogs, message boxes,
// the GUI's modal windows, the common dialogs' forms): which key means what is read here once;
// each window only acts on the meaning, on its own controls or painted parts. GUI thread only.
namespace Velmo::Win32
{
enum class DialogKey
{
    None,
    Next,     // Tab
    Previous, // Shift+Tab
    Accept,   // Return
    Cancel,   // Escape
};

// What `msg` means to a dialog: a WM_KEYDOWN of Tab, Return or Escape, or the WM_CHAR those
// keys type ('\t', '\r', 0x1B); None for any other message. `wants` is what the control the
// key goes to answers to WM_GETDLGCODE (0 for a window without controls): a control that wants
// all keys keeps them, one that wants Tab keeps Tab.
DialogKey ReadDialogKey(const MSG& msg, LRESULT wants);
// As above, asking the message's own window for its WM_GETDLGCODE answer.
DialogKey ReadDialogKey(const MSG& msg);

// The control after the one with the keyboard in `controls` (in tab order; before it when
// `backwards`), wrapping around, that `takes` accepts; the first one that does when the
// keyboard is in none of them. Null when none does.
HWND NextDialogControl(const std::vector<HWND>& controls, bool backwards, const std::function<bool(HWND)>& takes);
} // namespace Velmo::Win32
