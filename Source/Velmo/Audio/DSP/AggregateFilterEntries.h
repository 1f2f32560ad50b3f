#pragma once

// Entries of an aggregate filter's own object lists and maps, shared by its sources.

#include <vector>

#include "Velmo/Audio/DSP/DynamicCollection.h"

namespace Velmo::Audio::DSP::AggregateFilterEntries
{

// Appends a copy of `descriptor` to an own collection; returns its index there.
template <class C, class I>
int AppendCopy(TDynamicCollection<C, I>& collection, const I& descriptor)
{
    collection.Add(C());
    collection.items.back().CopyFrom(&descriptor);
    return collection.GetCount() - 1;
}

// Entry r of a map of (item, index) pairs: gaps left by the owner's own objects read as fed
// by no item.
template <class Entry>
void SetMapEntry(std::vector<Entry>& map, int r, int item, int index)
{
    if (int(map.size()) < r + 1)
        map.resize(size_t(r + 1), Entry{-1, -1});
    map[size_t(r)] = Entry{item, index};
}

} // namespace Velmo::Audio::DSP::AggregateFilterEntries
