#pragma once

#include "Platform/Win32/Win32.h"

// The system combo box class of the window layer, in its drop-down list form
// (CBS_DROPDOWNLIST): a closed box showing the current item's text, a list of
// items with item data, and the notifications Windows sends to the parent
// (WM_COMMAND with the control id and a CBN_ code, lParam the combo box).
//
// The closed box fills the whole window. A click or F4 / Alt+Down opens the
// list: a "ComboLBox" pop-up window below the box (at most 8 rows, scrolled to
// the current item) that does not take the focus; the box captures the mouse
// while it is open, a release over an item chooses it and a press elsewhere
// closes it without a choice. Up/Down choose, Enter accepts and Escape cancels
// from the keyboard; losing the focus cancels. Up and Down on the focused
// closed box step the selection; typed letters make the next item that starts
// with them current. Under a presenter the open list holds the display's input,
// so a press anywhere outside it closes it. CB_SETCURSEL notifies nothing, as on Windows.
// WM_SETFONT (0x0030) and WM_GETFONT (0x0031) set and read the font (null: the
// default GUI font). The test API is in ComboBoxTesting.h.
namespace Velmo::Win32
{
// The class name of CreateWindowExW (instance null).
inline const LPCWSTR WC_COMBOBOXW = u"ComboBox";

constexpr DWORD CBS_SIMPLE = 0x0001;
constexpr DWORD CBS_DROPDOWN = 0x0002;
constexpr DWORD CBS_DROPDOWNLIST = 0x0003;

constexpr LRESULT CB_OKAY = 0;
constexpr LRESULT CB_ERR = -1;
constexpr LRESULT CB_ERRSPACE = -2;

// Messages: wParam and lParam as on Windows; texts are UTF-16.
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
// The caller's buffer must hold CB_GETLBTEXTLEN + 1 units.
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_INSERTSTRING = 0x014A;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_SHOWDROPDOWN = 0x014F;
constexpr UINT CB_GETITEMDATA = 0x0150;
constexpr UINT CB_SETITEMDATA = 0x0151;
constexpr UINT CB_GETDROPPEDSTATE = 0x0157;
// Case-insensitive whole-text search after wParam (-1: from the start), wrapping round.
constexpr UINT CB_FINDSTRINGEXACT = 0x0158;

// Notification codes (high word of WM_COMMAND's wParam).
constexpr WORD CBN_SELCHANGE = 1;
constexpr WORD CBN_SETFOCUS = 3;
constexpr WORD CBN_KILLFOCUS = 4;
constexpr WORD CBN_DROPDOWN = 7;
constexpr WORD CBN_CLOSEUP = 8;
constexpr WORD CBN_SELENDOK = 9;
constexpr WORD CBN_SELENDCANCEL = 10;

// Registers the class on first call (once per process); true when it is registered.
bool EnsureComboBoxClass();
} // namespace Velmo::Win32
