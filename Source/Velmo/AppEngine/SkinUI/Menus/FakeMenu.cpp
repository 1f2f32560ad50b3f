/*
 * Stores menu items as records and replays them into a real menu on demand. CopyTo notes in each
 * record which menu and index its copy got, and later changes of the checked or enabled state are
 * kept in the record and passed on to that copy. Once the real menu has been emptied, ResetCopies
 * must cut these links before any state changes again.
 */
#include "Velmo/AppEngine/SkinUI/Menus/FakeMenu.h"

#include "Velmo/DataModel/Objects/Action.h"

namespace Velmo::AppEngine
{

// The returned index is the position in records. Single records are not removed, so it stays valid
// until Clear.
int CFakeMenu::Add(SRecord record)
{
    records.push_back(std::move(record));
    return static_cast<int>(records.size()) - 1;
}

int CFakeMenu::AddTextItem(const char* text, const char* shortcut)
{
    SRecord record;
    record.text = text != nullptr ? text : "";
    record.shortcut = shortcut != nullptr ? shortcut : "";
    return Add(std::move(record));
}

int CFakeMenu::AddItem(DataModel::Objects::IConstAction* action, int ownership, const char* shortcut)
{
    SRecord record;
    record.action = action;
    record.ownership = ownership;
    record.shortcut = shortcut != nullptr ? shortcut : "";
    return Add(std::move(record));
}

int CFakeMenu::AddSeparator()
{
    SRecord record;
    record.kind = KindSeparator;
    return Add(std::move(record));
}

int CFakeMenu::AddSubMenu(GUI::IMenu* menu, int ownership)
{
    SRecord record;
    record.kind = KindSubMenu;
    record.subMenu = menu;
    record.ownership = ownership;
    return Add(std::move(record));
}

// Ownership 1 means that this menu deletes the object. A record holds a sub-menu or an action, and
// deleting the null one does nothing.
void CFakeMenu::Release(SRecord& record)
{
    if (record.ownership == 1)
    {
        delete record.subMenu;
        delete record.action;
    }
    record.subMenu = nullptr;
    record.action = nullptr;
}

void CFakeMenu::Clear(bool recursive)
{
    // Sub-menus are cleared before the release below, which may delete them.
    if (recursive)
        for (SRecord& record : records)
            if (record.subMenu != nullptr)
                record.subMenu->Clear(true);
    // A copied sub-menu or action may still sit in the real menu: that menu never owns them,
    // and its owner empties it before this menu goes.
    for (SRecord& record : records)
        Release(record);
    records.clear();
}

void CFakeMenu::DisconnectItems(bool recursive)
{
    if (!recursive)
        return;
    for (SRecord& record : records)
        if (record.subMenu != nullptr)
            record.subMenu->DisconnectItems(true);
}

void CFakeMenu::SetItemChecked(int index, bool checked)
{
    if (index < 0 || index >= GetItemCount())
        return;
    // The state is stored even without a copy, and CopyTo applies it later.
    SRecord& record = records[std::size_t(index)];
    record.checked = checked;
    if (record.copyMenu != nullptr && record.copyIndex >= 0)
        record.copyMenu->SetItemChecked(record.copyIndex, checked);
}

void CFakeMenu::SetItemEnabled(int index, bool enabled)
{
    if (index < 0 || index >= GetItemCount())
        return;
    SRecord& record = records[std::size_t(index)];
    record.enabled = enabled;
    if (record.copyMenu != nullptr && record.copyIndex >= 0)
        record.copyMenu->SetItemEnabled(record.copyIndex, enabled);
}

// Sub-menus and actions are passed with ownership 0, so they stay with this menu and can be copied
// again at the next refresh. A second call replaces the links of the first, so just the latest
// copy follows state changes.
void CFakeMenu::CopyTo(GUI::IMenu& menu)
{
    for (SRecord& record : records)
    {
        int index = -1;
        const char* shortcut = record.shortcut.empty() ? nullptr : record.shortcut.c_str();
        if (record.kind == KindSubMenu)
            index = record.subMenu != nullptr ? menu.AddSubMenu(record.subMenu, 0) : -1;
        else if (record.kind == KindSeparator)
            index = menu.AddSeparator();
        else if (record.action != nullptr)
            index = menu.AddItem(record.action, 0, shortcut);
        else
            index = menu.AddTextItem(record.text.c_str(), shortcut);
        // A failed add or a null sub-menu leaves -1, which also makes the setters skip the copy.
        // Only a checked or disabled state is passed on, as a new item is taken to be unchecked
        // and enabled.
        if (index >= 0)
        {
            if (record.checked)
                menu.SetItemChecked(index, true);
            if (!record.enabled)
                menu.SetItemEnabled(index, false);
        }
        record.copyMenu = &menu;
        record.copyIndex = index;
    }
}

// The records and their states stay; only the links to the copies go.
void CFakeMenu::ResetCopies()
{
    for (SRecord& record : records)
    {
        record.copyMenu = nullptr;
        record.copyIndex = -1;
    }
}

} // namespace Velmo::AppEngine
