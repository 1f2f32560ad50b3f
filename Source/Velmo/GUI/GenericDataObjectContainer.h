#pragma once

// The store of a data object: formats with their media, set by anyone (the system drag-image
// helper, a provider rendering on demand) and handed out as copies. An entry is found by its
// format id, aspect and index. Target-device descriptions are not kept: stored and listed
// formats have none. UI thread only. Not copyable; owns every medium it holds.

#include <vector>

#include "Platform/Ole/Ole.h"

namespace Velmo::GUI
{

class CGenericDataObjectContainer
{
public:
    CGenericDataObjectContainer() = default;
    CGenericDataObjectContainer(const CGenericDataObjectContainer&) = delete;
    CGenericDataObjectContainer& operator=(const CGenericDataObjectContainer&) = delete;
    virtual ~CGenericDataObjectContainer();

    // A copy of the matching entry's medium into `medium` (whose handle is cleared first).
    virtual Ole::HRESULT GetData(Ole::FORMATETC* format, Ole::STGMEDIUM* medium);
    virtual Ole::HRESULT QueryGetData(Ole::FORMATETC* format);
    // Replaces the matching entry or appends one. With `release` the medium is taken over as
    // given, else a copy is stored.
    virtual Ole::HRESULT SetData(Ole::FORMATETC* format, Ole::STGMEDIUM* medium, Ole::BOOL release);

    int GetCount() const { return int(entries.size()); }
    // The format of entry `index` (0 <= index < GetCount()).
    const Ole::FORMATETC& GetFormat(int index) const { return entries[size_t(index)].format; }

    // Copies a medium: global memory is duplicated, streams and storages shared with one more
    // reference. The copy owns what it holds, so it carries no release object. False when the
    // medium cannot be copied.
    static bool CopyMedium(const Ole::STGMEDIUM& source, Ole::STGMEDIUM& copy);

private:
    struct Entry
    {
        Ole::FORMATETC format;
        Ole::STGMEDIUM medium;
    };

    Entry* Find(const Ole::FORMATETC& format);

    std::vector<Entry> entries;
};

} // namespace Velmo::GUI
