#pragma once

#include "Platform/Win32/Menus.h"
#include "Velmo/Core/EventProvider.h"

namespace Velmo::DataModel::Objects
{
class IConstAction;
}

namespace Velmo::GUI
{
// A native menu: plain text items, items bound to actions (enabled and greyed with the
// action, executing it when chosen), separators and sub-menus. Items are addressed by their
// zero-based position; the add operations give the new item's position. An ownership of 1
// hands the action or sub-menu over to the menu, which deletes it with the item. Labels are
// UTF-8 and shown as given: an "&" is never a mnemonic marker. GUI thread only.
class IMenu
{
public:
    // The label of the menu when it is added as a sub-menu; empty for a pop-up menu.
    virtual const char* GetName() const = 0;
    // `shortcut` (a key, e.g. "S") adds "\tCtrl+S" to the label, for display only.
    virtual int AddTextItem(const char* text, const char* shortcut) = 0;
    // Labelled with the action's name; `shortcut` is ignored for such items.
    virtual int AddItem(DataModel::Objects::IConstAction* action, int ownership, const char* shortcut) = 0;
    virtual int AddSeparator() = 0;
    // Labelled with the sub-menu's name; choosing one of its items also notifies this menu.
    virtual int AddSubMenu(IMenu* menu, int ownership) = 0;
    // Removes every item; `recursive` empties sub-menus first, owned or not.
    virtual void Clear(bool recursive) = 0;
    // Items stop following their actions (for example before the actions go away).
    virtual void DisconnectItems(bool recursive) = 0;
    virtual int GetItemCount() = 0;
    virtual void SetItemChecked(int position, bool checked) = 0;
    virtual void SetItemEnabled(int position, bool enabled) = 0;
    // Notified after a chosen item of this menu or of one of its sub-menus has run.
    virtual Core::IEventProvider& GetItemExecutedEvent() = 0;
    virtual Win32::HMENU GetNativeHandle() = 0;
    virtual ~IMenu() = default;
};
} // namespace Velmo::GUI
