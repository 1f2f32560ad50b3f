#pragma once

#include "Platform/Win32/Win32.h"

// The system control classes "Button" (push buttons, default push buttons, automatic check
// boxes, also push-like) and "Static" (text), registered once per process with instance null, painted with
// the layer's GDI. Buttons tell their parent of a click with WM_COMMAND (BN_CLICKED in the
// high word, the identifier in the low word, the button as lParam); disabled buttons ignore
// mouse, keys and BM_CLICK. Statics are transparent to the mouse and ask their parent with
// WM_CTLCOLORSTATIC for a background brush (and colours set on the DC).
namespace Velmo::Win32
{
inline constexpr char16_t kButtonClassName[] = u"Button";
inline constexpr char16_t kStaticClassName[] = u"Static";
// Atoms of the predefined classes in dialog templates.
constexpr WORD kButtonClassAtom = 0x0080;
constexpr WORD kStaticClassAtom = 0x0082;

// Button styles.
constexpr DWORD BS_PUSHBUTTON = 0x0000;
constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
constexpr DWORD BS_AUTOCHECKBOX = 0x0003;
constexpr DWORD BS_TYPEMASK = 0x000F;
// A check box drawn as a push button that stays pushed while checked.
constexpr DWORD BS_PUSHLIKE = 0x1000;
// Static styles.
constexpr DWORD SS_LEFT = 0x0000;
constexpr DWORD SS_CENTER = 0x0001;
constexpr DWORD SS_RIGHT = 0x0002;
constexpr DWORD SS_NOPREFIX = 0x0080;

constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_SETSTYLE = 0x00F4;
constexpr UINT BM_CLICK = 0x00F5;
constexpr UINT BST_UNCHECKED = 0x0000;
constexpr UINT BST_CHECKED = 0x0001;
constexpr WORD BN_CLICKED = 0;

// The single-line "Edit" class: a text field with a caret and a selection. Typing replaces the
// selection; Left and Right move the caret a character (a surrogate pair is one), Home and End
// to either end, with Shift extending the selection; Backspace and Delete remove the selection
// or the character beside the caret; Ctrl+A selects everything, Ctrl+C, Ctrl+X and Ctrl+V copy,
// cut and paste the clipboard's text (one line: control characters are left out); a click
// places the caret and a drag selects. The text scrolls sideways to keep the caret in view, and
// caret and selection show while the field has the keyboard. A text set from outside puts the
// caret at its end (unless it is the text already there). Every edit sends EN_CHANGE, gaining
// and losing the focus EN_SETFOCUS and EN_KILLFOCUS to the parent (WM_COMMAND, the edit as
// lParam). It asks the parent with WM_CTLCOLOREDIT for its background brush (white without one)
// and text colour. Return, Escape and Tab are left to the window around it.
inline constexpr char16_t kEditClassName[] = u"Edit";
constexpr WORD EN_SETFOCUS = 0x0100;
constexpr WORD EN_KILLFOCUS = 0x0200;
constexpr WORD EN_CHANGE = 0x0300;
// The keys that move an edit's caret to either end.
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
// Edit styles.
constexpr DWORD ES_READONLY = 0x0800;
// Edit messages. Positions count UTF-16 units.
constexpr UINT EM_GETSEL = 0x00B0;     // wParam, lParam: DWORD* start and end (may be null); answers MAKELPARAM(start, end)
constexpr UINT EM_SETSEL = 0x00B1;     // anchor, caret; (0, -1) selects all, anchor -1 drops the selection
constexpr UINT EM_REPLACESEL = 0x00C2; // lParam: the text that replaces the selection
constexpr UINT EM_SETLIMITTEXT = 0x00C5;
constexpr UINT EM_GETLIMITTEXT = 0x00D5;
constexpr UINT EM_SETCARETINDEX = 0x1511;
constexpr UINT EM_GETCARETINDEX = 0x1512;
constexpr UINT WM_CUT = 0x0300;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;

namespace Detail
{
// The window procedure of the "Edit" class.
LRESULT EditControlProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
} // namespace Detail

// Registers "Button", "Static" and "Edit" unless done; false when registration failed.
bool RegisterSystemControlClasses();
} // namespace Velmo::Win32
