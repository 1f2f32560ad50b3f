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

// The single-line "Edit" class: typed characters are appended, Backspace removes the last one;
// every change sends EN_CHANGE, gaining and losing the focus EN_SETFOCUS and EN_KILLFOCUS to
// the parent (WM_COMMAND, the edit as lParam). It asks the parent with WM_CTLCOLOREDIT for its
// background brush (white without one) and text colour.
inline constexpr char16_t kEditClassName[] = u"Edit";
constexpr WORD EN_SETFOCUS = 0x0100;
constexpr WORD EN_KILLFOCUS = 0x0200;
constexpr WORD EN_CHANGE = 0x0300;

// Registers "Button", "Static" and "Edit" unless done; false when registration failed.
bool RegisterSystemControlClasses();
} // namespace Velmo::Win32
