#pragma once

#include <cstdint>

#include "Velmo/Core/Command.h"
#include "Velmo/Core/DynamicVector.h"
#include "Velmo/Core/Ownership.h"
#include "Velmo/GUI/Menu.h"

namespace Velmo::GUI
{
// IMenu over a native menu handle made by the derived class. Every item but a separator
// carries a CItemData as its item data; choosing an item posts WM_MENUCOMMAND (the menus
// notify by position), which HandleMenuCommand turns into the action's execution and the
// item-executed events. Not copyable; GUI thread only.
class CMenuBase : public virtual IMenu
{
public:
    class CItemData;

    CMenuBase(const CMenuBase&) = delete;
    CMenuBase& operator=(const CMenuBase&) = delete;
    // Removes and releases every item, then destroys the native menu.
    ~CMenuBase() override;

    const char* GetName() const override;
    int AddTextItem(const char* text, const char* shortcut) override;
    int AddItem(DataModel::Objects::IConstAction* action, int ownership, const char* shortcut) override;
    int AddSeparator() override;
    int AddSubMenu(IMenu* menu, int ownership) override;
    void Clear(bool recursive) override;
    void DisconnectItems(bool recursive) override;
    int GetItemCount() override;
    void SetItemChecked(int position, bool checked) override;
    void SetItemEnabled(int position, bool enabled) override;
    Core::IEventProvider& GetItemExecutedEvent() override;
    Win32::HMENU GetNativeHandle() override;

    // A WM_MENUCOMMAND's item (wParam its position, lParam its menu): runs the item's action,
    // then notifies the item-executed event of the menu holding it. The position, or -1 when
    // the item carries no item data of a live framework menu.
    static int HandleMenuCommand(Win32::WPARAM wParam, Win32::LPARAM lParam);

protected:
    explicit CMenuBase(const char* name);
    // Takes the native menu (made by the derived class) and makes it notify by position.
    void AttachNativeMenu(Win32::HMENU menu);

private:
    // Inserts an item at the end with identifier position + 1; the new position or -1.
    int InsertItem(Win32::UINT mask, Win32::UINT type, const char* label, CItemData* data, Win32::HMENU subMenu);
    CItemData* GetItemData(int position);
    void NotifyItemExecuted();

    Core::CEventProvider m_itemExecutedEvent;
    Core::TDynamicVector<char, Core::CExpGrowthStrategy, Core::TMemoryCopier> m_name;
    Win32::HMENU m_menu = nullptr;
    // Registered on every sub-menu's item-executed event.
    Core::TCommand<CMenuBase> m_subMenuRelay;
};

// What a menu keeps of one item: the action and sub-menu with their ownership, and the
// relays that keep the item greyed with its action and pass a sub-menu's executions up.
class CMenuBase::CItemData
{
public:
    // Marks item data as the framework's own.
    static constexpr uint32_t TagValue = 0x564D4E49;

    // Registers the relays.
    CItemData(CMenuBase& menu, int position, DataModel::Objects::IConstAction* action, int actionOwnership,
              IMenu* subMenu, int subMenuOwnership);
    CItemData(const CItemData&) = delete;
    CItemData& operator=(const CItemData&) = delete;
    // Disconnects, then releases the sub-menu and the action (deleting them when owned).
    ~CItemData();

    // Unregisters the relays; the item keeps its last state.
    void Disconnect();
    // The live item data at `address`, or null: item data read from a menu is checked here
    // before it is used.
    static CItemData* FromItemData(uintptr_t address);

    uint32_t tag = TagValue;
    Core::TOwnership<DataModel::Objects::IConstAction> action;
    Core::TOwnership<IMenu> subMenu;
    Core::TCommand<CItemData> enableRelay;
    int position = 0;
    CMenuBase* menu = nullptr;
    bool connected = false;

private:
    void OnActionEnableChanged();
};

// A menu-bar menu; its name is its label when it is added as a sub-menu.
class CMenu : public CMenuBase
{
public:
    explicit CMenu(const char* name);
};
} // namespace Velmo::GUI
