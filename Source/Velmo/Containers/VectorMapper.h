#pragma once

#include <cstdint>
#include <vector>

#include "Velmo/Containers/Vector.h"

namespace Velmo::Containers
{

// A vector whose element i is element `index` of the source vector of entry i: channels of
// other vectors shown reordered or selected without copying them. The mapper owns its
// entries, not the sources. Only SetSize allocates (when it grows past the capacity), so a
// mapper sized ahead of time can be re-pointed on the audio thread.
template <class I>
class TVectorMapper : public virtual IVector<I>
{
public:
    struct CDataMapItem
    {
        IVector<I>* source = nullptr;
        int32_t index = 0;
    };

    int GetCount() const override { return int(entries.size()); }
    // Null for an entry without a source.
    const I* GetAt(int index) const override
    {
        const CDataMapItem& entry = entries[size_t(index)];
        return entry.source ? static_cast<const IVector<I>*>(entry.source)->GetAt(entry.index) : nullptr;
    }
    I* GetAt(int index) override
    {
        const CDataMapItem& entry = entries[size_t(index)];
        return entry.source ? entry.source->GetAt(entry.index) : nullptr;
    }

    // Existing entries are kept; new ones have no source. A negative count empties it.
    void SetSize(int count) { entries.resize(count > 0 ? size_t(count) : 0); }
    void Map(int entry, IVector<I>* source, int index) { entries[size_t(entry)] = CDataMapItem{source, index}; }

    std::vector<CDataMapItem> entries;
};

} // namespace Velmo::Containers
