/*
 * Forwards open and close calls to entries through snapshots of bare pointers, so an entry removed
 * during a walk is still called and must stay alive until it ends.
 */
#include "Velmo/AppEngine/SkinWidget/WidgetOpenList.h"

#include <algorithm>

namespace Velmo::AppEngine
{

void CWidgetOpenList::SetOpen(bool value)
{
    open = value;
    // A copy: an entry may change the list while it follows the flag.
    for (const SEntry& item : std::vector<SEntry>(entries))
        item.entry->SetOpen(value);
}

void CWidgetOpenList::Close()
{
    for (const SEntry& item : std::vector<SEntry>(entries))
    {
        item.entry->SetOpen(false);
        item.entry->Close();
    }
}

void CWidgetOpenList::Add(IWidgetOpenListEntry* entry, int ownership)
{
    // Containing itself, the list would recurse without end in SetOpen and Close.
    if (entry == nullptr || entry == this)
        return;
    const bool present =
        std::any_of(entries.begin(), entries.end(), [entry](const SEntry& item) { return item.entry == entry; });
    // A repeated Add keeps the first ownership: 0, then 1, stays 0.
    if (!present)
        entries.push_back({entry, ownership});
}

void CWidgetOpenList::Remove(IWidgetOpenListEntry* entry)
{
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [entry](const SEntry& item) { return item.entry == entry; }),
                  entries.end());
}

void CWidgetOpenList::Reset()
{
    std::vector<SEntry> taken;
    // Emptied before the deletes, so a destructor calling Remove cannot disturb the loop.
    taken.swap(entries);
    for (const SEntry& item : taken)
        if (item.ownership == 1)
            delete item.entry;
}

} // namespace Velmo::AppEngine
