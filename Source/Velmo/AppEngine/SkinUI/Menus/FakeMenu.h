#pragma once

// A menu that only records the items given to it, to be copied into a real menu later (and
// again after every rebuild of that menu). The records keep their checked and enabled states
// across copies. GUI thread only; not copyable.

#include <string>
#include <vector>

#include "Velmo/Core/EventProvider.h"
#include "Velmo/GUI/Menu.h"

namespace Velmo::AppEngine
{

class CFakeMenu : public GUI::IMenu
{
public:
    CFakeMenu() = default;
    CFakeMenu(const CFakeMenu&) = delete;
    CFakeMenu& operator=(const CFakeMenu&) = delete;
    // Destroys the sub-menus and actions that records own.
    ~CFakeMenu() override { Clear(false); }

    const char* GetName() const override { return nullptr; }
    int AddTextItem(const char* text, const char* shortcut) override;
    int AddItem(DataModel::Objects::IConstAction* action, int ownership, const char* shortcut) override;
    int AddSeparator() override;
    int AddSubMenu(GUI::IMenu* menu, int ownership) override;
    void Clear(bool recursive) override;
    void DisconnectItems(bool recursive) override;
    int GetItemCount() override { return static_cast<int>(records.size()); }
    // Also applied to the item's last copy.
    void SetItemChecked(int index, bool checked) override;
    void SetItemEnabled(int index, bool enabled) override;
    // Never notified by the fake menu itself.
    Core::IEventProvider& GetItemExecutedEvent() override { return itemEvent; }
    Win32::HMENU GetNativeHandle() override { return nullptr; }

    // Adds every record, in order, to `menu` (which owns none of them) with its checked and
    // disabled states, and remembers where each went.
    void CopyTo(GUI::IMenu& menu);
    // Forgets the copies (their menu was emptied).
    void ResetCopies();

private:
    enum EKind
    {
        KindSubMenu = 0,
        KindSeparator = 1,
        KindItem = 2
    };
    struct SRecord
    {
        int kind = KindItem;
        bool checked = false;
        bool enabled = true;
        GUI::IMenu* subMenu = nullptr;
        DataModel::Objects::IConstAction* action = nullptr;
        int ownership = 0;
        std::string text;
        std::string shortcut;
        GUI::IMenu* copyMenu = nullptr;
        int copyIndex = -1;
    };
    int Add(SRecord record);
    void Release(SRecord& record);

    std::vector<SRecord> records;
    Core::CEventProvider itemEvent;
};

} // namespace Velmo::AppEngine
