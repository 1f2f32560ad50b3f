#pragma once

#include <vector>

#include "Velmo/Core/EventProvider.h"

namespace Velmo::AppEngine
{

// Something a skin opened (a window, a widget, a nested skin's list): it follows the open
// flag of the list it is in and can be closed.
class IWidgetOpenListEntry
{
public:
    virtual void SetOpen(bool open) = 0;
    virtual void Close() = 0;
    virtual ~IWidgetOpenListEntry() = default;
};

// The windows and widgets opened from a skin. Its open flag goes to every entry; closing it
// clears each entry's flag and closes the entry, in order. A list is itself an entry, so a
// nested skin's list joins its parent's. Entries are kept with their ownership (1: the list
// destroys the entry when it is reset or destroyed). GUI thread; not copyable.
class CWidgetOpenList : public virtual IWidgetOpenListEntry
{
public:
    CWidgetOpenList() = default;
    CWidgetOpenList(const CWidgetOpenList&) = delete;
    CWidgetOpenList& operator=(const CWidgetOpenList&) = delete;
    ~CWidgetOpenList() override { Reset(); }

    bool IsOpen() const { return open; }
    // Stores the flag and passes it to every entry.
    void SetOpen(bool value) override;
    // Clears every entry's open flag and closes it, in order.
    void Close() override;
    // Appends the entry (not again when it is in the list already).
    void Add(IWidgetOpenListEntry* entry, int ownership);
    // Takes the entry out without closing or destroying it.
    void Remove(IWidgetOpenListEntry* entry);
    // Empties the list, destroying the owned entries.
    void Reset();
    int GetCount() const { return static_cast<int>(entries.size()); }

private:
    struct SEntry
    {
        IWidgetOpenListEntry* entry;
        int ownership;
    };
    std::vector<SEntry> entries;
    bool open = false;
};

// Whether a skin is shown loaded in its window: set when the skin starts and cleared when it
// stops; its event fires on each change, and again when the window shows the skin anew
// (Notify).
class CSkinLoadedState
{
public:
    bool IsLoaded() const { return loaded; }
    void SetLoaded(bool value)
    {
        if (value == loaded)
            return;
        loaded = value;
        event.Notify();
    }
    void Notify() { event.Notify(); }
    Core::IEventProvider& GetChangedEvent() { return event; }

private:
    bool loaded = false;
    Core::CEventProvider event;
};

} // namespace Velmo::AppEngine
