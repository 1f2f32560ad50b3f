#pragma once

#include "Platform/Win32/Win32.h"

// Menus of the window layer: menu handles with items (strings, separators, sub-menus),
// per-window system menus, and a pop-up menu that runs its own modal loop, answered by a person
// on screen or played through its keys by the modal answerer (ModalAnswers.h). Handles live in a table: a
// destroyed or foreign handle fails with ERROR_INVALID_MENU_HANDLE instead of reaching freed
// memory. Any thread may use a menu; calls are serialised by the table's lock.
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

// MENUITEMINFOW::fMask.
constexpr UINT MIIM_STATE = 0x00000001;
constexpr UINT MIIM_ID = 0x00000002;
constexpr UINT MIIM_SUBMENU = 0x00000004;
constexpr UINT MIIM_DATA = 0x00000020;
constexpr UINT MIIM_STRING = 0x00000040;
constexpr UINT MIIM_BITMAP = 0x00000080;
constexpr UINT MIIM_FTYPE = 0x00000100;

// MENUINFO::fMask and styles.
constexpr DWORD MIM_MENUDATA = 0x00000008;
constexpr DWORD MIM_STYLE = 0x00000010;
constexpr DWORD MNS_NOTIFYBYPOS = 0x08000000;

// TrackPopupMenu flags.
constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;

// A chosen item of a menu with MNS_NOTIFYBYPOS: wParam its position, lParam its HMENU.
constexpr UINT WM_MENUCOMMAND = 0x0126;

constexpr DWORD ERROR_POPUP_ALREADY_ACTIVE = 1446;

struct MENUITEMINFOW
{
    UINT cbSize;
    UINT fMask;
    UINT fType;
    UINT fState;
    UINT wID;
    HMENU hSubMenu;
    HBITMAP hbmpChecked;
    HBITMAP hbmpUnchecked;
    ULONG_PTR dwItemData;
    WCHAR* dwTypeData;
    UINT cch;
    HBITMAP hbmpItem;
};

struct MENUINFO
{
    DWORD cbSize;
    DWORD fMask;
    DWORD dwStyle;
    UINT cyMax;
    HBRUSH hbrBack;
    DWORD dwContextHelpID;
    ULONG_PTR dwMenuData;
};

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
// Sets or clears MF_CHECKED; the previous MF_CHECKED bit, or -1 when there is no such item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);

// Inserts an item before the one at `item` (a position, or a command identifier without
// `byPosition`); a position at or past the end appends. The fields named by fMask are taken;
// an attached sub-menu must be a menu that does not hold `menu` already.
BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info);
// Fills the fields named by fMask. MIIM_STRING copies at most cch - 1 characters and a NUL
// into dwTypeData and sets cch to the text's length; without a buffer only cch is set.
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info);
// Changes the fields named by fMask; a replaced sub-menu is left alive.
BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info);
// Removes an item (MF_BYCOMMAND or MF_BYPOSITION); its sub-menu stays alive.
BOOL RemoveMenu(HMENU menu, UINT item, UINT flags);
// -1 for a handle that is no menu.
int GetMenuItemCount(HMENU menu);
BOOL SetMenuInfo(HMENU menu, const MENUINFO* info);

// Runs the menu modally on the calling thread: its form (MenuOnScreen.h) is shown at (x, y),
// on the display when a presenter shows the windows, and answered by a person there or by the
// modal answerer (kind Menu, window `owner`), whose choice the form carries out with a person's
// keys. The answerer reads the labels, one line an item ("-" a separator, " (greyed)" after an
// item that cannot be chosen, sub-menu items indented by two spaces a level) and answers with
// the positions from `menu` down to the chosen item. A chosen item posts WM_MENUCOMMAND to
// `owner` when its own menu has MNS_NOTIFYBYPOS, else WM_COMMAND with its identifier; with
// TPM_RETURNCMD the identifier is returned and nothing is posted. A path the keys cannot
// choose (to nothing, a separator, a greyed item or a sub-menu) chooses nothing and is logged.
// Gives 0 when the menu cannot be shown (bad handles, another pop-up menu of the thread still
// running) and when TPM_RETURNCMD was given and nothing was chosen, else non-zero.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
} // namespace Velmo::Win32

namespace Velmo::Win32::Detail
{
// True when the window's system menu greys or disables SC_CLOSE: DefWindowProcW then refuses
// to close it with WM_SYSCOMMAND.
bool IsSystemCloseDisabled(HWND window);
// Destroys a window's system menu; called when the window goes away.
void ForgetSystemMenu(HWND window);
} // namespace Velmo::Win32::Detail
