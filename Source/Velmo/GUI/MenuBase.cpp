/*
 * Builds a native Win32 menu whose items, separators excepted, each carry the address of a
 * heap-allocated CItemData. The add operations create that data and InsertItem stores it in the
 * item; HandleMenuCommand later reads it back, executes the action and notifies. A set shared by
 * all menus records which addresses are alive, and it is accessed under its lock. Notifications
 * climb from sub-menu to parent through m_subMenuRelay. AttachNativeMenu has to run before items
 * are added.
 */
#include "Velmo/GUI/MenuBase.h"

#include <mutex>
#include <string>
#include <unordered_set>

#include "Velmo/Core/Enable.h"
#include "Velmo/DataModel/Objects/Action.h"
#include "Velmo/GUI/MenuHelpers.h"

namespace Velmo::GUI
{
using namespace Win32;
using DataModel::Objects::IConstAction;

namespace
{
constexpr UINT kTextItemMask = MIIM_FTYPE | MIIM_STRING | MIIM_DATA | MIIM_ID;
constexpr UINT kActionItemMask = kTextItemMask | MIIM_BITMAP;
constexpr UINT kSeparatorMask = MIIM_FTYPE | MIIM_DATA;
constexpr UINT kSubMenuItemMask = kActionItemMask | MIIM_SUBMENU;

// Item data a menu handed out and has not deleted yet. Anybody can post WM_MENUCOMMAND or
// set an item's data, so an address read from a menu is looked up here before the tag is read.
std::mutex liveItemDataLock;
std::unordered_set<uintptr_t>& LiveItemData()
{
    // Never deleted, so that item data destroyed during static destruction can still be erased
    // from it. Callers hold liveItemDataLock.
    static auto* live = new std::unordered_set<uintptr_t>;
    return *live;
}

// "&" is shown as itself, never as a mnemonic marker.
std::string MenuLabel(const char* text)
{
    std::string label;
    for (const char* c = text ? text : ""; *c; ++c)
    {
        label += *c;
        // Windows shows a doubled marker as one character, so "Cut & Paste" is stored as "Cut &&
        // Paste".
        if (*c == '&')
            label += '&';
    }
    return label;
}

Core::IConstEnable* EnableOf(IConstAction* action)
{
    // A null action gives null, as does an action without the interface; AddItem treats both as
    // enabled.
    return dynamic_cast<Core::IConstEnable*>(action);
}

MENUITEMINFOW MenuItemInfo(UINT mask)
{
    MENUITEMINFOW info{};
    // Win32 checks the size field, so it must be set before any call with the structure.
    info.cbSize = sizeof(info);
    info.fMask = mask;
    return info;
}
} // namespace

CMenuBase::CItemData::CItemData(CMenuBase& menu, int position, IConstAction* action, int actionOwnership,
                                IMenu* subMenu, int subMenuOwnership)
    : action(action, actionOwnership), subMenu(subMenu, subMenuOwnership),
      enableRelay(this, &CItemData::OnActionEnableChanged), position(position), menu(&menu)
{
    if (Core::IConstEnable* enable = EnableOf(action))
        enable->GetEnableChangedEvent().AddListener(enableRelay);
    if (subMenu)
        subMenu->GetItemExecutedEvent().AddListener(menu.m_subMenuRelay);
    connected = true;
    // Registered last, when the data is complete and may be found by FromItemData.
    std::lock_guard<std::mutex> lock(liveItemDataLock);
    LiveItemData().insert(reinterpret_cast<uintptr_t>(this));
}

CMenuBase::CItemData::~CItemData()
{
    {
        // Erased first, so the address is no longer accepted. Disconnect then has to run before
        // the action and sub-menu holders are destroyed, as it still uses their objects.
        std::lock_guard<std::mutex> lock(liveItemDataLock);
        LiveItemData().erase(reinterpret_cast<uintptr_t>(this));
    }
    Disconnect();
    tag = 0;
}

void CMenuBase::CItemData::Disconnect()
{
    // After DisconnectItems the action may already be gone, so the later call from the destructor
    // must not touch it.
    if (!connected)
        return;
    if (Core::IConstEnable* enable = EnableOf(action.object))
        enable->GetEnableChangedEvent().RemoveListener(enableRelay);
    if (subMenu.object)
        subMenu.object->GetItemExecutedEvent().RemoveListener(menu->m_subMenuRelay);
    connected = false;
}

// Looks the address up before reading through it, so an arbitrary number from a message or a menu
// gives null.
CMenuBase::CItemData* CMenuBase::CItemData::FromItemData(uintptr_t address)
{
    {
        std::lock_guard<std::mutex> lock(liveItemDataLock);
        if (address == 0 || LiveItemData().count(address) == 0)
            return nullptr;
    }
    auto* data = reinterpret_cast<CItemData*>(address);
    return data->tag == TagValue ? data : nullptr;
}

void CMenuBase::CItemData::OnActionEnableChanged()
{
    // The position recorded at creation stays right because items are only appended, and Clear
    // removes all of them.
    if (Core::IConstEnable* enable = EnableOf(action.object))
        menu->SetItemEnabled(position, enable->IsEnabled());
}

CMenuBase::CMenuBase(const char* name) : m_subMenuRelay(this, &CMenuBase::NotifyItemExecuted)
{
    m_name = name;
}

CMenuBase::~CMenuBase()
{
    // Going from last to first keeps the remaining positions valid. RemoveMenu detaches a sub-menu
    // without destroying it, whereas DestroyMenu would also destroy sub-menus still attached,
    // including those not owned here.
    for (int position = GetItemCount() - 1; position >= 0; --position)
    {
        delete GetItemData(position);
        RemoveMenu(m_menu, static_cast<UINT>(position), MF_BYPOSITION);
    }
    if (m_menu)
        DestroyMenu(m_menu);
}

void CMenuBase::AttachNativeMenu(HMENU menu)
{
    m_menu = menu;
    MENUINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = MIM_STYLE;
    // With this style Windows sends WM_MENUCOMMAND with a position and a menu handle instead of
    // WM_COMMAND with an identifier; HandleMenuCommand relies on that.
    info.dwStyle = MNS_NOTIFYBYPOS;
    SetMenuInfo(m_menu, &info);
}

const char* CMenuBase::GetName() const
{
    return m_name.GetCString();
}

// Takes over the data: on failure it is deleted and the result is -1, so callers must not use it
// afterwards.
int CMenuBase::InsertItem(UINT mask, UINT type, const char* label, CItemData* data, HMENU subMenu)
{
    const int position = GetItemCount();
    MENUITEMINFOW info = MenuItemInfo(mask);
    info.fType = type;
    info.wID = static_cast<UINT>(position + 1);
    info.dwItemData = reinterpret_cast<ULONG_PTR>(data);
    info.hSubMenu = subMenu;
    if (position < 0 || !InsertMenuItemUtf8(m_menu, static_cast<UINT>(position), TRUE, info, label))
    {
        delete data;
        return -1;
    }
    return position;
}

int CMenuBase::AddTextItem(const char* text, const char* shortcut)
{
    std::string label = MenuLabel(text);
    // "Save" with the shortcut "S" becomes "Save", a tab and "Ctrl+S"; the tab puts the shortcut
    // in its own column.
    if (shortcut && *shortcut)
        label += std::string("\tCtrl+") + shortcut;
    const int position = GetItemCount();
    return InsertItem(kTextItemMask, MFT_STRING, label.c_str(), new CItemData(*this, position, nullptr, 0, nullptr, 0),
                      nullptr);
}

int CMenuBase::AddItem(IConstAction* action, int ownership, const char* shortcut)
{
    const std::string label = MenuLabel(action ? action->GetInfo().GetName() : "");
    const int position = GetItemCount();
    auto* data = new CItemData(*this, position, action, ownership, nullptr, 0);
    const int added = InsertItem(kActionItemMask, MFT_STRING, label.c_str(), data, nullptr);
    // A failed insertion has deleted the data, and an owned action with it, so the action is
    // examined only on success. Later changes arrive through OnActionEnableChanged.
    if (added >= 0)
    {
        const Core::IConstEnable* enable = EnableOf(action);
        SetItemEnabled(added, !enable || enable->IsEnabled());
    }
    return added;
}

int CMenuBase::AddSeparator()
{
    // Separators carry no data, so GetItemData gives null for them and its callers have to allow
    // for that.
    return InsertItem(kSeparatorMask, MFT_SEPARATOR, nullptr, nullptr, nullptr);
}

int CMenuBase::AddSubMenu(IMenu* menu, int ownership)
{
    const std::string label = MenuLabel(menu ? menu->GetName() : "");
    const int position = GetItemCount();
    auto* data = new CItemData(*this, position, nullptr, 0, menu, ownership);
    return InsertItem(kSubMenuItemMask, MFT_STRING, label.c_str(), data, menu ? menu->GetNativeHandle() : nullptr);
}

void CMenuBase::Clear(bool recursive)
{
    for (int position = GetItemCount() - 1; position >= 0; --position)
    {
        if (CItemData* data = GetItemData(position))
        {
            // Must precede the deletion below, which also deletes an owned sub-menu.
            if (recursive && data->subMenu.object)
                data->subMenu.object->Clear(true);
            delete data;
        }
        RemoveMenu(m_menu, static_cast<UINT>(position), MF_BYPOSITION);
    }
}

void CMenuBase::DisconnectItems(bool recursive)
{
    for (int position = GetItemCount() - 1; position >= 0; --position)
    {
        CItemData* data = GetItemData(position);
        if (!data)
            continue;
        if (recursive && data->subMenu.object)
            data->subMenu.object->DisconnectItems(true);
        // Only the listeners go: the item and its data stay, but choices in a sub-menu no longer
        // notify this menu.
        data->Disconnect();
    }
}

int CMenuBase::GetItemCount()
{
    // Win32 answers -1 for an invalid handle; InsertItem treats that as failure, and the loops
    // over positions do not run.
    return GetMenuItemCount(m_menu);
}

void CMenuBase::SetItemChecked(int position, bool checked)
{
    // The current state is read first so that changing one flag keeps the others, such as greyed;
    // SetItemEnabled does the same.
    MENUITEMINFOW info = MenuItemInfo(MIIM_STATE);
    if (!GetMenuItemInfoW(m_menu, static_cast<UINT>(position), TRUE, &info))
        return;
    info.fState = checked ? (info.fState | MFS_CHECKED) : (info.fState & ~MFS_CHECKED);
    SetMenuItemInfoW(m_menu, static_cast<UINT>(position), TRUE, &info);
}

void CMenuBase::SetItemEnabled(int position, bool enabled)
{
    MENUITEMINFOW info = MenuItemInfo(MIIM_STATE);
    if (!GetMenuItemInfoW(m_menu, static_cast<UINT>(position), TRUE, &info))
        return;
    info.fState = enabled ? (info.fState & ~MFS_GRAYED) : (info.fState | MFS_GRAYED);
    SetMenuItemInfoW(m_menu, static_cast<UINT>(position), TRUE, &info);
}

Core::IEventProvider& CMenuBase::GetItemExecutedEvent()
{
    return m_itemExecutedEvent;
}

HMENU CMenuBase::GetNativeHandle()
{
    return m_menu;
}

CMenuBase::CItemData* CMenuBase::GetItemData(int position)
{
    MENUITEMINFOW info = MenuItemInfo(MIIM_DATA);
    if (position < 0 || !GetMenuItemInfoW(m_menu, static_cast<UINT>(position), TRUE, &info))
        return nullptr;
    return CItemData::FromItemData(info.dwItemData);
}

void CMenuBase::NotifyItemExecuted()
{
    // Runs for each connected sub-menu, so a choice two levels down notifies the middle menu and
    // then the outer one.
    m_itemExecutedEvent.Notify();
}

// Handles WM_MENUCOMMAND, where wParam is the position and lParam the menu. Gives the position, or
// -1 when the item is not one of ours.
int CMenuBase::HandleMenuCommand(WPARAM wParam, LPARAM lParam)
{
    const auto position = static_cast<UINT>(wParam);
    MENUITEMINFOW info = MenuItemInfo(MIIM_DATA);
    if (!GetMenuItemInfoW(reinterpret_cast<HMENU>(lParam), position, TRUE, &info))
        return -1;
    // The item data must also belong to the menu the message names.
    CItemData* data = CItemData::FromItemData(info.dwItemData);
    if (!data || data->menu->m_menu != reinterpret_cast<HMENU>(lParam))
        return -1;
    // Read before Execute, since the action may clear the menu and thereby delete the data. The
    // menu itself must survive the action, because it is notified afterwards.
    CMenuBase* holder = data->menu;
    // Plain text items, and actions that are not commands, execute nothing but still notify.
    if (auto* command = dynamic_cast<Core::ICommand*>(data->action.object))
        command->Execute();
    holder->m_itemExecutedEvent.Notify();
    return static_cast<int>(position);
}

CMenu::CMenu(const char* name) : CMenuBase(name)
{
    AttachNativeMenu(CreateMenu());
}
} // namespace Velmo::GUI
