#pragma once

#include <vector>

#include "Velmo/Containers/ConstVector.h"

namespace Velmo::Audio::DSP
{

// A list whose entries are elements of other lists: entry i answers with element `index` of
// its source list. Composite filters show descriptors of their sub-filters and descriptors of
// their own through it. Each entry also records which item's list it reads (-1: a list of the
// owner's own), so that a copy of the owner can point its entries at its own items' lists.
// Copyable; the source lists must outlive the mapper.
template <class I>
class TConstVectorMapper : public virtual Containers::IConstVector<I>
{
public:
    using Source = Containers::IConstVector<I>;

    struct CDataMapItem
    {
        const Source* source = nullptr;
        int index = 0;
        int item = -1;
    };

    int GetCount() const override { return int(entries.size()); }
    const I* GetAt(int index) const override
    {
        const CDataMapItem& entry = entries[size_t(index)];
        return entry.source ? entry.source->GetAt(entry.index) : nullptr;
    }

    // Index of the new entry.
    int Add(const Source* source, int index, int item)
    {
        entries.push_back(CDataMapItem{source, index, item});
        return int(entries.size()) - 1;
    }

    // Re-targets every entry: item entries to itemList(item), own entries to ownList.
    template <class ItemList>
    void Repoint(const ItemList& itemList, const Source* ownList)
    {
        for (CDataMapItem& entry : entries)
            entry.source = entry.item >= 0 ? itemList(entry.item) : ownList;
    }

    std::vector<CDataMapItem> entries;
};

} // namespace Velmo::Audio::DSP
