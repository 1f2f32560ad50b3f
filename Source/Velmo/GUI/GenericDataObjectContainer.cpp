/*
 * Stores one medium per format, aspect and index, and owns each until it is replaced or the
 * container is destroyed. SetData takes over or copies the incoming medium; GetData finds the
 * entry, checks that the caller accepts its medium type and returns a copy the caller must
 * release. Both copy through CopyMedium.
 */
#include "Velmo/GUI/GenericDataObjectContainer.h"

namespace Velmo::GUI
{

using namespace Ole;

CGenericDataObjectContainer::~CGenericDataObjectContainer()
{
    for (Entry& entry : entries)
        ReleaseStgMedium(&entry.medium);
}

CGenericDataObjectContainer::Entry* CGenericDataObjectContainer::Find(const FORMATETC& format)
{
    // The medium type is not compared, so setting the same format with another type replaces the
    // entry.
    for (Entry& entry : entries)
        if (entry.format.cfFormat == format.cfFormat && entry.format.dwAspect == format.dwAspect &&
            entry.format.lindex == format.lindex)
            return &entry;
    return nullptr;
}

bool CGenericDataObjectContainer::CopyMedium(const STGMEDIUM& source, STGMEDIUM& copy)
{
    copy = STGMEDIUM{};
    copy.tymed = source.tymed;
    switch (source.tymed)
    {
    case TYMED_NULL:
        return true;
    case TYMED_ISTREAM:
    case TYMED_ISTORAGE:
        // The handles share a union, so this also carries a storage pointer; AddRef comes from
        // IUnknown in both cases.
        copy.pstm = source.pstm;
        if (copy.pstm != nullptr)
            copy.pstm->AddRef();
        return true;
    default:
        // Global memory, and whatever other handle the layer knows how to duplicate.
        copy.hGlobal = OleDuplicateData(source.hGlobal, 0, 0);
        if (copy.hGlobal == nullptr && source.hGlobal != nullptr)
        {
            // Marks the failed copy as empty, so releasing it frees nothing.
            copy.tymed = TYMED_NULL;
            return false;
        }
        return true;
    }
}

HRESULT CGenericDataObjectContainer::GetData(FORMATETC* format, STGMEDIUM* medium)
{
    if (format == nullptr)
        return E_INVALIDARG;
    if (medium == nullptr)
        return E_POINTER;
    medium->hGlobal = nullptr;
    const Entry* entry = Find(*format);
    if (entry == nullptr)
        return DV_E_FORMATETC;
    // Types are bit flags: a stored TYMED_HGLOBAL (1) satisfies a request for 1 | 4.
    if ((entry->medium.tymed & format->tymed) == 0)
        return DV_E_TYMED;
    return CopyMedium(entry->medium, *medium) ? S_OK : E_OUTOFMEMORY;
}

HRESULT CGenericDataObjectContainer::QueryGetData(FORMATETC* format)
{
    if (format == nullptr)
        return E_INVALIDARG;
    if ((format->dwAspect & DVASPECT_CONTENT) == 0)
        return DV_E_DVASPECT;
    HRESULT answer = DV_E_TYMED;
    for (const Entry& entry : entries)
    {
        const bool mediumMatches = (entry.medium.tymed & format->tymed) != 0;
        if (mediumMatches && entry.format.cfFormat == format->cfFormat)
            return S_OK;
        // Without a match, the refusal reflects the last entry examined; an empty store answers
        // DV_E_TYMED.
        answer = mediumMatches ? DV_E_CLIPFORMAT : DV_E_TYMED;
    }
    return answer;
}

HRESULT CGenericDataObjectContainer::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release)
{
    if (format == nullptr || medium == nullptr)
        return E_INVALIDARG;
    STGMEDIUM stored{};
    // The copy is made before the store is touched, so a failure leaves the old entry intact and
    // the medium with the caller.
    if (release)
        stored = *medium;
    else if (!CopyMedium(*medium, stored))
        return E_OUTOFMEMORY;

    Entry* entry = Find(*format);
    if (entry != nullptr)
    {
        ReleaseStgMedium(&entry->medium);
    }
    else
    {
        entries.push_back(Entry{});
        entry = &entries.back();
    }
    entry->format = *format;
    // The copied pointer refers to the caller's memory, which may not outlive this call.
    entry->format.ptd = nullptr;
    entry->medium = stored;
    return S_OK;
}

} // namespace Velmo::GUI
