#pragma once

#include "Platform/Win32/Win32.h"

// Menus of the window layer: menu handles with items (strings, separators, sub-menus),
// per-window system menus, and a pop-up menu that runs its own modal loop and is played by
// the modal answerer (ModalAnswers.h). Handles live in a table: a destroyed or foreign
// handle fails with ERROR_INVALID_MENU_HANDLE instead of reaching freed memory. Any thread
// may use a menu; calls are serialised by the table's lock.
namespace Velmo::Win32
{
constexpr DWORD ERROR_INVALID_MENU_HANDLE = 1401;
constexpr DWORD ERROR_MENU_ITEM_NOT_FOUND = 1456;

// Flags of EnableMenuItem, CheckMenuItem and RemoveMenu.
constexpr UINT MF_BYCOMMAND = 0x00000000;
constexpr UINT MF_BYPOSITION = 0x00000400;
constexpr UINT MF_ENABLED = 0x00000000;
constexpr UINT MF_GRAYED = 0x00000001;
constexpr UINT MF_DISABLED = 0x00000002;
constexpr UINT MF_UNCHECKED = 0x00000000;
constexpr UINT MF_CHECKED = 0x00000008;

// Item types (MENUITEMINFOW::fType).
constexpr UINT MFT_STRING = 0x00000000;
constexpr UINT MFT_BITMAP = 0x00000004;
constexpr UINT MFT_RADIOCHECK = 0x00000200;
constexpr UINT MFT_SEPARATOR = 0x00000800;
// Item states (MENUITEMINFOW::fState).
constexpr UINT MFS_ENABLED = 0x00000000;
constexpr UINT MFS_GRAYED = 0x00000003;
constexpr UINT MFS_DISABLED = MFS_GRAYED;
constexpr UINT MFS_UNCHECKED = 0x00000000;
constexpr UINT MFS_CHECKED = 0x00000008;
constexpr UINT MFS_HILITE = 0x00000080;
constexpr UINT MFS_DEFAULT = 0x00001000;

// System commands beside SC_CLOSE (Win32.h).
constexpr WPARAM SC_SIZE = 0xF000;
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_RESTORE = 0xF120;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys a menu and, as Windows does, every sub-menu attached to its items.
BOOL DestroyMenu(HMENU menu);

// The window's own copy of the system menu (Restore, Move, Size, Minimize, Maximize, a
// separator, Close with SC_CLOSE), made on first use and destroyed with the window.
// `revert` destroys the copy and gives null; the next call makes a fresh one.
HMENU GetSystemMenu(HWND window, BOOL revert);

// Sets an item's MF_GRAYED/MF_DISABLED bits; the item is found by its command identifier
// (MF_BYCOMMAND, searched through sub-menus too) or its position (MF_BYPOSITION). Gives the
// previous MF_GRAYED/MF_DISABLED bits, or -1 when there is no such item.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
} // namespace Velmo::Win32

namespace Velmo::Win32::Detail
{
// True when the window's system menu greys or disables SC_CLOSE: DefWindowProcW then refuses
// to close it with WM_SYSCOMMAND.
bool IsSystemCloseDisabled(HWND window);
// Destroys a window's system menu; called when the window goes away.
void ForgetSystemMenu(HWND window);
} // namespace Velmo::Win32::Detail
