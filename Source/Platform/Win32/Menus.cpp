// Menu handles, items and per-window system menus of the window layer.
#include "Platform/Win32/Menus.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Win32/WindowSystemState.h"

namespace Velmo::Win32
{
namespace
{
struct MenuItemRecord
{
    UINT type = MFT_STRING;
    UINT state = MFS_ENABLED;
    UINT id = 0;
    HMENU subMenu = nullptr;
    std::u16string text;
    ULONG_PTR data = 0;
    HBITMAP bitmap = nullptr;
};

struct MenuRecord
{
    bool popup = false;
    DWORD style = 0;
    ULONG_PTR menuData = 0;
    std::vector<MenuItemRecord> items;
};

// Handles are never reused, so a destroyed handle stays invalid; they start far from window
// handles so that a window handle passed as a menu is refused too.
struct MenuTable
{
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::unique_ptr<MenuRecord>> menus;
    std::unordered_map<HWND, HMENU> systemMenus;
    uintptr_t nextHandle = 0x6D000001;
};

MenuTable& Menus()
{
    static MenuTable* table = new MenuTable; // never destroyed: windows may go away at exit
    return *table;
}

MenuRecord* FindMenuLocked(MenuTable& table, HMENU menu)
{
    auto found = table.menus.find(reinterpret_cast<uintptr_t>(menu));
    return found == table.menus.end() ? nullptr : found->second.get();
}

HMENU AddMenuLocked(MenuTable& table, bool popup)
{
    const uintptr_t value = table.nextHandle;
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
    std::unique_ptr<MenuRecord> record = std::move(found->second);
    table.menus.erase(found);
    for (const MenuItemRecord& item : record->items)
        if (item.subMenu)
            DestroyMenuLocked(table, item.subMenu);
}

struct ItemPlace
{
    MenuRecord* menu = nullptr;
    size_t position = 0;
};

// An item by position in `menu`, or by command identifier in `menu` and its sub-menus (depth
// first, as Windows searches); menu.menu is null when there is none.
ItemPlace FindItemLocked(MenuTable& table, MenuRecord& menu, UINT item, bool byPosition, int depth = 0)
{
    if (byPosition)
        return item < menu.items.size() ? ItemPlace{&menu, item} : ItemPlace{};
    if (depth > 32)
        return {};
    for (size_t i = 0; i < menu.items.size(); ++i)
    {
        const MenuItemRecord& candidate = menu.items[i];
        if (candidate.subMenu)
        {
            if (MenuRecord* sub = FindMenuLocked(table, candidate.subMenu))
            {
                ItemPlace inner = FindItemLocked(table, *sub, item, false, depth + 1);
                if (inner.menu)
                    return inner;
            }
        }
        if (!(candidate.type & MFT_SEPARATOR) && candidate.id == item)
            return {&menu, i};
    }
    return {};
}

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

BOOL DestroyMenu(HMENU menu)
{
    MenuTable& table = Menus();
    std::lock_guard<std::mutex> lock(table.mutex);
    if (!FindMenuLocked(table, menu))
        return Detail::Fail(ERROR_INVALID_MENU_HANDLE, FALSE);
    DestroyMenuLocked(table, menu);
    for (auto it = table.systemMenus.begin(); it != table.systemMenus.end();)
        it = it->second == menu ? table.systemMenus.erase(it) : std::next(it);
    return TRUE;
}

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

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags)
{
    MenuTable& table = Menus();
    std::lock_guard<std::mutex> lock(table.mutex);
    MenuRecord* record = FindMenuLocked(table, menu);
    if (!record)
        return Detail::Fail(ERROR_INVALID_MENU_HANDLE, -1);
    const ItemPlace place = FindItemLocked(table, *record, item, (flags & MF_BYPOSITION) != 0);
    if (!place.menu)
        return -1;
    UINT& state = place.menu->items[place.position].state;
    const UINT previous = state & (MF_GRAYED | MF_DISABLED);
    state = (state & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
    return static_cast<BOOL>(previous);
}
} // namespace Velmo::Win32

namespace Velmo::Win32::Detail
{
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
