// Menu handles, items and per-window system menus of the window layer.
#include "Platform/Win32/Menus.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Win32/GdiInternal.h"
#include "Platform/Win32/MenuOnScreen.h"
#include "Platform/Win32/ModalAnswers.h"
#include "Platform/Win32/WindowSystemState.h"

namespace Velmo::Win32
{
namespace
{
// One menu entry as the table keeps it. The defaults make a plain enabled string item, so a caller
// that fills in only some fields through a mask still gets a usable item.
struct MenuItemRecord
{
    // Holds the MFT_ bits alone. A sub-menu is marked by `subMenu` being set, not by a type bit.
    UINT type = MFT_STRING;
    UINT state = MFS_ENABLED;
    UINT id = 0;
    // A handle, not ownership by pointer: the sub-menu has its own record in the table and can be
    // destroyed on its own, so each use looks the handle up again and copes with finding nothing.
    HMENU subMenu = nullptr;
    // The raw label, with its "&" marks and the accelerator text after a tab, e.g.
    // "&Close\tAlt+F4".
    std::u16string text;
    ULONG_PTR data = 0;
    HBITMAP bitmap = nullptr;
};

// A menu's own settings and its items in display order; an item's position is its index in
// `items`.
struct MenuRecord
{
    bool popup = false;
    // Read when a choice is carried out: MNS_NOTIFYBYPOS here decides which message the owner gets
    // for an item held directly by this menu.
    DWORD style = 0;
    ULONG_PTR menuData = 0;
    std::vector<MenuItemRecord> items;
};

// Handles are never reused, so a destroyed handle stays invalid; they start far from window
// handles so that a window handle passed as a menu is refused too.
struct MenuTable
{
    // Guards the whole table, records and items included. It is not recursive: the functions
    // ending in Locked expect it to be held, while the public calls take it themselves and so must
    // not be called with it held.
    std::mutex mutex;
    // Records sit behind unique_ptr, so a MenuRecord pointer stays good when the map grows; it
    // dies only with its menu.
    std::unordered_map<uintptr_t, std::unique_ptr<MenuRecord>> menus;
    // Holds only windows whose system menu has been asked for. The records themselves live in
    // `menus`, so both maps have to be updated when such a menu goes.
    std::unordered_map<HWND, HMENU> systemMenus;
    uintptr_t nextHandle = 0x6D000001;
};

// The one table of the process, made on first use; menus are shared by all threads.
MenuTable& Menus()
{
    static MenuTable* table = new MenuTable; // never destroyed: windows may go away at exit
    return *table;
}

// Null for a handle that was never given out or is already destroyed, the null handle included.
// The pointer may be used only while the mutex stays held.
MenuRecord* FindMenuLocked(MenuTable& table, HMENU menu)
{
    auto found = table.menus.find(reinterpret_cast<uintptr_t>(menu));
    return found == table.menus.end() ? nullptr : found->second.get();
}

// Makes an empty menu and returns its new handle.
HMENU AddMenuLocked(MenuTable& table, bool popup)
{
    const uintptr_t value = table.nextHandle;
    // Steps by two, so handles run 0x6D000001, 0x6D000003 and so on: always odd, and an even value
    // never names a menu.
    table.nextHandle += 2;
    auto record = std::make_unique<MenuRecord>();
    record->popup = popup;
    table.menus.emplace(value, std::move(record));
    return reinterpret_cast<HMENU>(value);
}

// Removes a menu and its attached sub-menus; a sub-menu reached twice is destroyed once.
void DestroyMenuLocked(MenuTable& table, HMENU menu)
{
    auto found = table.menus.find(reinterpret_cast<uintptr_t>(menu));
    if (found == table.menus.end())
        return;
    // The record is taken out of the table before its items are walked. A menu met again further
    // down is then no longer found and the recursion stops there; the local pointer keeps the
    // items alive for the loop.
    std::unique_ptr<MenuRecord> record = std::move(found->second);
    table.menus.erase(found);
    for (const MenuItemRecord& item : record->items)
        if (item.subMenu)
            DestroyMenuLocked(table, item.subMenu);
}

// Where an item sits: the menu that directly holds it, which may be a sub-menu of the one
// searched, and its index there. Good only until that item list changes or the mutex is released.
struct ItemPlace
{
    MenuRecord* menu = nullptr;
    size_t position = 0;
};

// An item by position in `menu`, or by command identifier in `menu` and its sub-menus (depth
// first, as Windows searches); menu.menu is null when there is none.
ItemPlace FindItemLocked(MenuTable& table, MenuRecord& menu, UINT item, bool byPosition, int depth = 0)
{
    // A position counts in this menu alone and may name a separator; sub-menus are not entered.
    if (byPosition)
        return item < menu.items.size() ? ItemPlace{&menu, item} : ItemPlace{};
    // Bounds the recursion, so a very deep nesting ends as "not found" instead of using up the
    // stack.
    if (depth > 32)
        return {};
    for (size_t i = 0; i < menu.items.size(); ++i)
    {
        const MenuItemRecord& candidate = menu.items[i];
        if (candidate.subMenu)
        {
            // The sub-menu may have been destroyed on its own, leaving a stale handle in the item;
            // it is then passed over.
            if (MenuRecord* sub = FindMenuLocked(table, candidate.subMenu))
            {
                // The contents of a sub-menu are tried before the item that opens it and before
                // later siblings. With identifier 7 both inside the first item's sub-menu and on
                // the second item, the one in the sub-menu is found.
                ItemPlace inner = FindItemLocked(table, *sub, item, false, depth + 1);
                if (inner.menu)
                    return inner;
            }
        }
        // Separators are skipped because theirs is usually the default identifier 0, which would
        // otherwise match a search for 0. An item with a sub-menu can still be found by its own
        // identifier.
        if (!(candidate.type & MFT_SEPARATOR) && candidate.id == item)
            return {&menu, i};
    }
    return {};
}

// The item an API call names, for the calls that take a menu and an item: false, with the
// call's error set, when the menu or the item is unknown.
bool FindNamedItemLocked(MenuTable& table, HMENU menu, UINT item, bool byPosition, ItemPlace& place)
{
    MenuRecord* record = FindMenuLocked(table, menu);
    if (!record)
        return Detail::Fail(ERROR_INVALID_MENU_HANDLE, false);
    place = FindItemLocked(table, *record, item, byPosition);
    if (!place.menu)
        return Detail::Fail(ERROR_MENU_ITEM_NOT_FOUND, false);
    return true;
}

// True when `menu` is `candidate` or reachable from it through sub-menus: attaching
// `candidate` below `menu` would make a cycle.
bool ReachesLocked(MenuTable& table, HMENU candidate, HMENU menu, int depth = 0)
{
    // Also covers a menu being attached to itself.
    if (candidate == menu)
        return true;
    MenuRecord* record = FindMenuLocked(table, candidate);
    // Past the depth limit the answer is true, so a nesting too deep to check is refused rather
    // than accepted. A handle that names no menu reaches nothing.
    if (!record || depth > 32)
        return depth > 32;
    // Example: A already holds B, and A is now to go below B. The walk starts at A, finds B among
    // its items and returns true.
    for (const MenuItemRecord& item : record->items)
        if (item.subMenu && ReachesLocked(table, item.subMenu, menu, depth + 1))
            return true;
    return false;
}

// Copies the fields named by info.fMask into an item; false (nothing changed) for a sub-menu
// that is no menu or would make a cycle.
bool ApplyItemInfoLocked(MenuTable& table, HMENU menu, MenuItemRecord& item, const MENUITEMINFOW& info)
{
    // Tested before the first field is written, which is what leaves the item unchanged on
    // failure. A null hSubMenu passes and detaches the present sub-menu without destroying it.
    if ((info.fMask & MIIM_SUBMENU) && info.hSubMenu &&
        (!FindMenuLocked(table, info.hSubMenu) || ReachesLocked(table, info.hSubMenu, menu)))
        return Detail::Fail(ERROR_INVALID_MENU_HANDLE, false);
    if (info.fMask & MIIM_FTYPE)
        item.type = info.fType;
    if (info.fMask & MIIM_STATE)
        item.state = info.fState;
    if (info.fMask & MIIM_ID)
        item.id = info.wID;
    if (info.fMask & MIIM_SUBMENU)
        item.subMenu = info.hSubMenu;
    if (info.fMask & MIIM_DATA)
        item.data = info.dwItemData;
    // The text is read up to its terminating zero and `cch` is not looked at. A null pointer
    // clears the label.
    if (info.fMask & MIIM_STRING)
        item.text = info.dwTypeData ? std::u16string(info.dwTypeData) : std::u16string();
    if (info.fMask & MIIM_BITMAP)
        item.bitmap = info.hbmpItem;
    return true;
}

// Appends an enabled string item; `text` must not be null.
void AddStringItem(MenuRecord& menu, UINT id, const char16_t* text)
{
    MenuItemRecord item;
    item.id = id;
    item.text = text;
    menu.items.push_back(std::move(item));
}
} // namespace

HMENU CreateMenu()
{
    MenuTable& table = Menus();
    std::lock_guard<std::mutex> lock(table.mutex);
    return AddMenuLocked(table, false);
}

HMENU CreatePopupMenu()
{
    MenuTable& table = Menus();
    std::lock_guard<std::mutex> lock(table.mutex);
    return AddMenuLocked(table, true);
}

// Destroys the menu with its sub-menus, then drops its handle from the system menus, so that a
// later GetSystemMenu builds a new one instead of returning a dead handle.
BOOL DestroyMenu(HMENU menu)
{
    MenuTable& table = Menus();
    std::lock_guard<std::mutex> lock(table.mutex);
    if (!FindMenuLocked(table, menu))
        return Detail::Fail(ERROR_INVALID_MENU_HANDLE, FALSE);
    DestroyMenuLocked(table, menu);
    // erase gives the next iterator, which keeps the loop valid while entries are removed.
    for (auto it = table.systemMenus.begin(); it != table.systemMenus.end();)
        it = it->second == menu ? table.systemMenus.erase(it) : std::next(it);
    return TRUE;
}

// Builds a window's system menu on the first request and returns the same handle afterwards, so
// changes a caller makes to it last. Reverting destroys it and returns null; the next plain call
// starts again from the default items.
HMENU GetSystemMenu(HWND window, BOOL revert)
{
    if (!IsWindow(window))
        return nullptr;
    MenuTable& table = Menus();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.systemMenus.find(window);
    if (revert)
    {
        if (found != table.systemMenus.end())
        {
            DestroyMenuLocked(table, found->second);
            table.systemMenus.erase(found);
        }
        return nullptr;
    }
    if (found != table.systemMenus.end())
        return found->second;
    const HMENU menu = AddMenuLocked(table, true);
    // The menu was added just above under the same lock, so the lookup cannot fail, and the
    // reference holds while the items are appended.
    MenuRecord& record = *FindMenuLocked(table, menu);
    AddStringItem(record, static_cast<UINT>(SC_RESTORE), u"&Restore");
    AddStringItem(record, static_cast<UINT>(SC_MOVE), u"&Move");
    AddStringItem(record, static_cast<UINT>(SC_SIZE), u"&Size");
    AddStringItem(record, static_cast<UINT>(SC_MINIMIZE), u"Mi&nimize");
    AddStringItem(record, static_cast<UINT>(SC_MAXIMIZE), u"Ma&ximize");
    MenuItemRecord separator;
    separator.type = MFT_SEPARATOR;
    record.items.push_back(separator);
    AddStringItem(record, static_cast<UINT>(SC_CLOSE), u"&Close\tAlt+F4");
    table.systemMenus.emplace(window, menu);
    return menu;
}

// Returns the earlier greyed and disabled bits, or -1 for an unknown menu or item; 0 therefore
// means "was enabled", not failure.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags)
{
    MenuTable& table = Menus();
    std::lock_guard<std::mutex> lock(table.mutex);
    ItemPlace place;
    if (!FindNamedItemLocked(table, menu, item, (flags & MF_BYPOSITION) != 0, place))
        return -1;
    UINT& state = place.menu->items[place.position].state;
    const UINT previous = state & (MF_GRAYED | MF_DISABLED);
    // Only these two bits are replaced. Greying a checked item keeps its check mark and returns 0;
    // enabling it again returns MF_GRAYED.
    state = (state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return static_cast<BOOL>(previous);
}

// Works as EnableMenuItem does, but on the check bit alone: greying stays as it was, and the
// earlier check bit or -1 is returned.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags)
{
    MenuTable& table = Menus();
    std::lock_guard<std::mutex> lock(table.mutex);
    ItemPlace place;
    if (!FindNamedItemLocked(table, menu, item, (flags & MF_BYPOSITION) != 0, place))
        return static_cast<DWORD>(-1);
    UINT& state = place.menu->items[place.position].state;
    const UINT previous = state & MF_CHECKED;
    state = (state & ~MF_CHECKED) | (flags & MF_CHECKED);
    return previous;
}

// Inserts a new item before the one named. By position it goes into `menu` itself; by command it
// goes into whichever menu holds the found item, possibly a sub-menu.
BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info)
{
    if (!info || info->cbSize != sizeof(MENUITEMINFOW))
        return Detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    MenuTable& table = Menus();
    std::lock_guard<std::mutex> lock(table.mutex);
    MenuRecord* record = FindMenuLocked(table, menu);
    if (!record)
        return Detail::Fail(ERROR_INVALID_MENU_HANDLE, FALSE);
    MenuRecord* target = record;
    size_t position = record->items.size();
    // A position past the end is clamped and appends: with 3 items, both 10 and UINT(-1) give
    // position 3.
    if (byPosition)
        position = std::min<size_t>(item, record->items.size());
    else
    {
        const ItemPlace place = FindItemLocked(table, *record, item, false);
        if (!place.menu)
            return Detail::Fail(ERROR_MENU_ITEM_NOT_FOUND, FALSE);
        target = place.menu;
        position = place.position;
    }
    // Fields the mask leaves out keep the record's defaults: a string item, enabled, identifier 0,
    // no label.
    MenuItemRecord created;
    if (!ApplyItemInfoLocked(table, menu, created, *info))
        return FALSE;
    target->items.insert(target->items.begin() + static_cast<std::ptrdiff_t>(position), std::move(created));
    return TRUE;
}

// Fills in only the fields named by fMask and leaves the others as the caller set them.
BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, MENUITEMINFOW* info)
{
    if (!info || info->cbSize != sizeof(MENUITEMINFOW))
        return Detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    MenuTable& table = Menus();
    std::lock_guard<std::mutex> lock(table.mutex);
    ItemPlace place;
    if (!FindNamedItemLocked(table, menu, item, byPosition != FALSE, place))
        return FALSE;
    const MenuItemRecord& found = place.menu->items[place.position];
    if (info->fMask & MIIM_FTYPE)
        info->fType = found.type;
    if (info->fMask & MIIM_STATE)
        info->fState = found.state;
    if (info->fMask & MIIM_ID)
        info->wID = found.id;
    if (info->fMask & MIIM_SUBMENU)
        info->hSubMenu = found.subMenu;
    if (info->fMask & MIIM_DATA)
        info->dwItemData = found.data;
    if (info->fMask & MIIM_BITMAP)
        info->hbmpItem = found.bitmap;
    if (info->fMask & MIIM_STRING)
    {
        // On entry `cch` is the buffer size with room for the zero, on return the characters
        // copied without it. For "&Close\tAlt+F4" (13 characters) a buffer of 6 receives "&Clos"
        // and cch 5; with no buffer cch becomes 13, the way to ask for the size first.
        if (info->dwTypeData && info->cch > 0)
        {
            const size_t count = std::min<size_t>(found.text.size(), info->cch - 1);
            std::copy_n(found.text.data(), count, info->dwTypeData);
            info->dwTypeData[count] = 0;
            info->cch = static_cast<UINT>(count);
        }
        else
            info->cch = static_cast<UINT>(found.text.size());
    }
    return TRUE;
}

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, const MENUITEMINFOW* info)
{
    if (!info || info->cbSize != sizeof(MENUITEMINFOW))
        return Detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    MenuTable& table = Menus();
    std::lock_guard<std::mutex> lock(table.mutex);
    ItemPlace place;
    if (!FindNamedItemLocked(table, menu, item, byPosition != FALSE, place))
        return FALSE;
    // The changes are made on a copy that replaces the item only on success, so a refused call
    // leaves the menu as it was.
    MenuItemRecord changed = place.menu->items[place.position];
    if (!ApplyItemInfoLocked(table, menu, changed, *info))
        return FALSE;
    place.menu->items[place.position] = std::move(changed);
    return TRUE;
}

// Takes the item out of the menu that holds it. An attached sub-menu is not destroyed: its handle
// stays valid, and whoever holds it has to destroy it or attach it elsewhere.
BOOL RemoveMenu(HMENU menu, UINT item, UINT flags)
{
    MenuTable& table = Menus();
    std::lock_guard<std::mutex> lock(table.mutex);
    ItemPlace place;
    if (!FindNamedItemLocked(table, menu, item, (flags & MF_BYPOSITION) != 0, place))
        return FALSE;
    place.menu->items.erase(place.menu->items.begin() + static_cast<std::ptrdiff_t>(place.position));
    return TRUE;
}

// The -1 for an unknown handle also serves TrackPopupMenu as its test of whether the menu still
// exists; an empty menu gives 0.
int GetMenuItemCount(HMENU menu)
{
    MenuTable& table = Menus();
    std::lock_guard<std::mutex> lock(table.mutex);
    MenuRecord* record = FindMenuLocked(table, menu);
    return record ? static_cast<int>(record->items.size()) : Detail::Fail(ERROR_INVALID_MENU_HANDLE, -1);
}

BOOL SetMenuInfo(HMENU menu, const MENUINFO* info)
{
    if (!info || info->cbSize != sizeof(MENUINFO))
        return Detail::Fail(ERROR_INVALID_PARAMETER, FALSE);
    MenuTable& table = Menus();
    std::lock_guard<std::mutex> lock(table.mutex);
    MenuRecord* record = FindMenuLocked(table, menu);
    if (!record)
        return Detail::Fail(ERROR_INVALID_MENU_HANDLE, FALSE);
    // Affects this menu only; sub-menus keep their own style.
    if (info->fMask & MIM_STYLE)
        record->style = info->dwStyle;
    if (info->fMask & MIM_MENUDATA)
        record->menuData = info->dwMenuData;
    return TRUE;
}

namespace
{
// Set while this thread runs a pop-up menu. Messages are dispatched meanwhile, so a handler may
// call TrackPopupMenu again; the flag makes that inner call fail. Other threads are not held back.
thread_local bool t_trackingPopup = false;

// Appends one line per item, indented two spaces per level, sub-menu items right below their
// parent. An item "File" over a greyed "Open" gives "File" and then "  Open (greyed)".
void DescribeMenuLocked(MenuTable& table, const MenuRecord& menu, int depth, std::string& text)
{
    if (depth > 32)
        return;
    for (const MenuItemRecord& item : menu.items)
    {
        if (!text.empty())
            text += '\n';
        text.append(static_cast<size_t>(depth) * 2, ' ');
        if (item.type & MFT_SEPARATOR)
        {
            text += '-';
            continue;
        }
        text += Detail::ToUtf8(item.text.data(), static_cast<int>(item.text.size()));
        if (item.state & (MF_GRAYED | MF_DISABLED))
            text += " (greyed)";
        if (item.subMenu)
            if (const MenuRecord* sub = FindMenuLocked(table, item.subMenu))
                DescribeMenuLocked(table, *sub, depth + 1, text);
    }
}

// The menu as text for the answerer; empty when the menu is gone. It takes the lock itself and
// releases it before returning, so no lock is held while the answerer is asked.
std::string DescribeMenu(HMENU menu)
{
    MenuTable& table = Menus();
    std::lock_guard<std::mutex> lock(table.mutex);
    std::string text;
    if (const MenuRecord* record = FindMenuLocked(table, menu))
        DescribeMenuLocked(table, *record, 0, text);
    return text;
}

// Positions joined for the log line: {2, 0} becomes "2/0".
std::string MenuPathText(const std::vector<int>& path)
{
    std::string text;
    for (int position : path)
        text += (text.empty() ? "" : "/") + std::to_string(position);
    return text.empty() ? "(empty)" : text;
}

// The item a path ends at, copied out so that it can be used after the lock is released. A null
// `menu` means there is none; `position` counts within `menu`, the innermost one.
struct ChosenItem
{
    HMENU menu = nullptr;
    int position = -1;
    UINT id = 0;
    bool notifyByPosition = false;
};

// The items of a menu as the on-screen form shows them, read through the public calls as any
// caller would.
std::vector<Detail::MenuItemView> ReadItemsForScreen(HMENU menu)
{
    std::vector<Detail::MenuItemView> items;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i)
    {
        MENUITEMINFOW info{};
        info.cbSize = sizeof(info);
        info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_SUBMENU | MIIM_STRING;
        // The first call has no text buffer and so yields the label's length. Each call locks on
        // its own, so the menu may shrink between them; the list then ends at the first item that
        // is gone.
        if (!GetMenuItemInfoW(menu, UINT(i), TRUE, &info))
            break;
        std::u16string text(info.cch + 1, u'\0');
        info.dwTypeData = text.data();
        info.cch = UINT(text.size());
        GetMenuItemInfoW(menu, UINT(i), TRUE, &info);
        // The label may also have changed between the two calls. The buffer has one place more
        // than the first length, for the zero, so a label that has grown is cut to the old length
        // and one that has shrunk sets the smaller size.
        text.resize(std::min<size_t>(info.cch, text.size() - 1));
        Detail::MenuItemView item;
        item.separator = (info.fType & MFT_SEPARATOR) != 0;
        item.greyed = (info.fState & (MF_GRAYED | MF_DISABLED)) != 0;
        item.checked = (info.fState & MFS_CHECKED) != 0;
        item.radio = (info.fType & MFT_RADIOCHECK) != 0;
        item.subMenu = info.hSubMenu;
        item.text = std::move(text);
        items.push_back(std::move(item));
    }
    return items;
}

// Walks the answer's positions from `menu` through sub-menus; the item at the end must be an
// enabled command (no separator, no sub-menu). Gives the reason of a refusal in `refusal`.
ChosenItem FollowMenuPath(HMENU menu, const std::vector<int>& path, const char*& refusal)
{
    MenuTable& table = Menus();
    // Held for the whole walk, so every step sees the same state of the menus.
    std::lock_guard<std::mutex> lock(table.mutex);
    auto refuse = [&refusal](const char* reason) {
        refusal = reason;
        return ChosenItem{};
    };
    // The reason that stands for the plain `return {}` exits: a position out of range, a sub-menu
    // that is gone, a path running on past a command, or an empty path.
    refusal = "no such item";
    HMENU current = menu;
    for (size_t step = 0; step < path.size(); ++step)
    {
        MenuRecord* record = FindMenuLocked(table, current);
        if (!record || path[step] < 0 || static_cast<size_t>(path[step]) >= record->items.size())
            return {};
        const MenuItemRecord& item = record->items[static_cast<size_t>(path[step])];
        if (item.type & MFT_SEPARATOR)
            return refuse("a separator");
        if (item.state & (MF_GRAYED | MF_DISABLED))
            return refuse("a greyed item");
        // For {2, 0}, item 2 of `menu` must open a sub-menu, and item 0 of that sub-menu must be a
        // command.
        const bool last = step + 1 == path.size();
        if (item.subMenu && last)
            return refuse("a sub-menu");
        if (!item.subMenu && !last)
            return {};
        if (last)
            return ChosenItem{current, path[step], item.id, (record->style & MNS_NOTIFYBYPOS) != 0};
        current = item.subMenu;
    }
    return {};
}
} // namespace

// Checks the menu, the owner and the thread's flag, runs the on-screen form until it ends, then
// turns the chosen path into a return value or a message posted to the owner.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect)
{
    if (GetMenuItemCount(menu) < 0)
        return FALSE;
    if (!IsWindow(owner))
        return Detail::Fail(ERROR_INVALID_WINDOW_HANDLE, FALSE);
    if (t_trackingPopup)
        return Detail::Fail(ERROR_POPUP_ALREADY_ACTIVE, FALSE);
    t_trackingPopup = true;
    // Clears the flag on every way out, exceptions included; a flag left set would make each later
    // pop-up on this thread fail.
    struct TrackingEnd
    {
        ~TrackingEnd() { t_trackingPopup = false; }
    } trackingEnd;

    // What a menu closed without a choice returns: 0 as "no command" under TPM_RETURNCMD,
    // otherwise TRUE, since the menu was shown.
    const BOOL dismissed = (flags & TPM_RETURNCMD) ? FALSE : TRUE;
    // The menu runs its form whoever plays the user: a person in front of a presenter, or the
    // answerer, asked afresh each time (the menu may change while messages run) and carried
    // out with the form's keys. The thread's other windows keep running; the menu leaves its
    // owner as it is, and closes when the owner or the menu goes meanwhile.
    ModalRequest request;
    request.kind = ModalKind::Menu;
    request.window = owner;
    Detail::MenuSource source;
    source.readItems = &ReadItemsForScreen;
    source.exists = [menu] { return GetMenuItemCount(menu) >= 0; };
    // Describes the menu anew on each call, because handlers may have changed it since the last
    // one. It captures `request` by reference, so `source` must not outlive this call.
    source.ask = [&] {
        request.text = DescribeMenu(menu);
        return AskModalAnswer(request);
    };
    const Detail::MenuOnScreenEnd end =
        Detail::RunPopupMenuOnScreen(menu, x, y, owner, (flags & TPM_RIGHTBUTTON) != 0, source);
    // A refused choice does not leave here but goes on to be logged below.
    if (end.answer.action != ModalAnswer::Action::Choose && !end.refused)
        return dismissed;
    const char* refusal = nullptr;
    // The form reports positions only, so they are looked up in the menu as it is now. If it
    // changed or was destroyed meanwhile, the walk refuses instead of using old data.
    const ChosenItem chosen = FollowMenuPath(menu, end.answer.menuPath, refusal);
    if (!chosen.menu || end.refused)
    {
        // A choice the menu's keys could not make is refused even where the path names an
        // item: one deeper than the levels the form opens.
        const std::string line = "Menu choice " + MenuPathText(end.answer.menuPath) +
                                 " refused: " + (chosen.menu ? "out of the menu's reach" : refusal);
        LogModalLine(line.c_str());
        return dismissed;
    }
    // No message is posted in this case. An item with identifier 0 gives the same result as a
    // dismissal.
    if (flags & TPM_RETURNCMD)
        return static_cast<BOOL>(chosen.id);
    // WM_MENUCOMMAND carries the position and the menu that directly holds the item. WM_COMMAND
    // has room for 16 bits of identifier: 0x12345 arrives as 0x2345, with the high word 0 that
    // marks a menu as the sender.
    if (chosen.notifyByPosition)
        PostMessageW(owner, WM_MENUCOMMAND, static_cast<WPARAM>(chosen.position), reinterpret_cast<LPARAM>(chosen.menu));
    else
        PostMessageW(owner, WM_COMMAND, chosen.id & 0xFFFF, 0);
    return TRUE;
}
} // namespace Velmo::Win32

namespace Velmo::Win32::Detail
{
// Only looks, and never builds the menu: a window whose system menu was not asked for counts as
// not disabled, and so does one whose close item has been removed.
bool IsSystemCloseDisabled(HWND window)
{
    MenuTable& table = Menus();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.systemMenus.find(window);
    if (found == table.systemMenus.end())
        return false;
    MenuRecord* record = FindMenuLocked(table, found->second);
    if (!record)
        return false;
    const ItemPlace place = FindItemLocked(table, *record, static_cast<UINT>(SC_CLOSE), false);
    return place.menu && (place.menu->items[place.position].state & (MF_GRAYED | MF_DISABLED)) != 0;
}

// To be called when a window goes away. The table is never destroyed, so without this the menu's
// records would stay until the process ends, and a new window given the same handle value would
// inherit the old menu.
void ForgetSystemMenu(HWND window)
{
    MenuTable& table = Menus();
    std::lock_guard<std::mutex> lock(table.mutex);
    auto found = table.systemMenus.find(window);
    if (found == table.systemMenus.end())
        return;
    DestroyMenuLocked(table, found->second);
    table.systemMenus.erase(found);
}
} // namespace Velmo::Win32::Detail
