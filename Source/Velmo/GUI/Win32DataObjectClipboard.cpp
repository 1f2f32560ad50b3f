/*
 * Adapts an OLE data object to the clipboard interface, for writing and reading. Type names become
 * format ids through the clipboard service, and the bytes travel in global memory blocks whose
 * ownership moves with each successful call. Reading hands the received block to a buffer object
 * that frees it later. Listing formats goes through an iterator that keeps its own reference to
 * the data object and wraps the OLE enumerator.
 */
#include "Velmo/GUI/Win32DataObjectClipboard.h"

#include <cstring>

namespace Velmo::GUI
{

using namespace Ole;

Win32DataObjectClipboard::Win32DataObjectClipboard(IDataObject* dataObject) : dataObject(dataObject)
{
    if (dataObject != nullptr)
        dataObject->AddRef();
}

Win32DataObjectClipboard::~Win32DataObjectClipboard()
{
    if (dataObject != nullptr)
        dataObject->Release();
}

FORMATETC Win32DataObjectClipboard::MakeFormat(unsigned formatId)
{
    return FORMATETC{CLIPFORMAT(formatId), nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

bool Win32DataObjectClipboard::Clear()
{
    return false;
}

bool Win32DataObjectClipboard::SetData(const void* data, int length, const char* type)
{
    if (dataObject == nullptr || data == nullptr || length <= 0)
        return false;
    const unsigned id = System::CClipboard::GetFormatId(type);
    if (id == 0)
        return false;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, SIZE_T(length));
    if (memory == nullptr)
        return false;
    std::memcpy(GlobalLock(memory), data, size_t(length));
    GlobalUnlock(memory);
    FORMATETC format = MakeFormat(id);
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = memory;
    // TRUE passes the block to the data object on success, so it must not be freed here in that
    // case.
    if (dataObject->SetData(&format, &medium, TRUE) == S_OK)
        return true;
    // Not taken over: still ours.
    GlobalFree(memory);
    return false;
}

bool Win32DataObjectClipboard::IsFormatAvailable(const char* type)
{
    const unsigned id = System::CClipboard::GetFormatId(type);
    if (dataObject == nullptr || id == 0)
        return false;
    FORMATETC format = MakeFormat(id);
    return dataObject->QueryGetData(&format) == S_OK;
}

int Win32DataObjectClipboard::GetSequenceNumber()
{
    return -1;
}

Core::IConstBuffer* Win32DataObjectClipboard::GetData(const char* type)
{
    const unsigned id = System::CClipboard::GetFormatId(type);
    if (dataObject == nullptr || id == 0)
        return nullptr;
    FORMATETC format = MakeFormat(id);
    STGMEDIUM medium{};
    if (dataObject->GetData(&format, &medium) != S_OK)
        return nullptr;
    // Only global memory was asked for; whatever else arrives is released through OLE.
    if (medium.tymed != TYMED_HGLOBAL)
    {
        ReleaseStgMedium(&medium);
        return nullptr;
    }
    // The buffer takes over both the block and its release object, so the medium is not released
    // here. The caller owns the buffer.
    return new CWin32OwnedGlobalDataBuffer(medium.hGlobal, medium.pUnkForRelease);
}

Containers::IConstValueIterator<const char*>* Win32DataObjectClipboard::CreateFormatsIterator()
{
    return dataObject != nullptr ? new Win32DataObjectFormatsIter(dataObject) : nullptr;
}

CWin32OwnedGlobalDataBuffer::CWin32OwnedGlobalDataBuffer(HGLOBAL handle, IUnknown* release)
    : handle(handle), release(release)
{
}

CWin32OwnedGlobalDataBuffer::~CWin32OwnedGlobalDataBuffer()
{
    if (locked != nullptr)
        GlobalUnlock(handle);
    // Follows the storage medium rule: without a release object the receiver frees the block,
    // otherwise that object takes care of it.
    if (release == nullptr)
        GlobalFree(handle);
    else
        release->Release();
}

const void* CWin32OwnedGlobalDataBuffer::GetData() const
{
    if (locked == nullptr)
        locked = GlobalLock(handle);
    return locked;
}

int64_t CWin32OwnedGlobalDataBuffer::GetSize() const
{
    // GlobalSize reports the allocated size, which can exceed the number of bytes that were
    // requested.
    return int64_t(GlobalSize(handle));
}

Win32DataObjectFormatsIter::Win32DataObjectFormatsIter(IDataObject* dataObject) : dataObject(dataObject)
{
    dataObject->AddRef();
}

Win32DataObjectFormatsIter::~Win32DataObjectFormatsIter()
{
    Stop();
    dataObject->Release();
}

bool Win32DataObjectFormatsIter::IsAtEnd() const
{
    // True before Begin as well as after the last entry, since no enumerator exists in either
    // state.
    return enumerator == nullptr;
}

void Win32DataObjectFormatsIter::Stop()
{
    if (enumerator != nullptr)
        enumerator->Release();
    enumerator = nullptr;
    name[0] = 0;
}

bool Win32DataObjectFormatsIter::CreateEnumerator()
{
    if (enumerator == nullptr && dataObject->EnumFormatEtc(DATADIR_GET, &enumerator) != S_OK)
        enumerator = nullptr;
    return enumerator != nullptr;
}

void Win32DataObjectFormatsIter::Begin()
{
    if (!CreateEnumerator())
        return;
    // A kept enumerator may be part way through its list, so it is rewound before the first entry
    // is loaded.
    enumerator->Reset();
    Next();
}

void Win32DataObjectFormatsIter::Next()
{
    // After the end this creates a new enumerator and starts over, so callers have to check
    // IsAtEnd first.
    if (!CreateEnumerator())
        return;
    FORMATETC format{};
    ULONG fetched = 0;
    if (enumerator->Next(1, &format, &fetched) != S_OK || fetched != 1)
    {
        Stop();
        return;
    }
    // Enumerated records hand their target device to the caller.
    CoTaskMemFree(format.ptd);
    System::CClipboard::GetFormatName(format.cfFormat, name, int(sizeof(name)));
}

const char* Win32DataObjectFormatsIter::GetValue() const
{
    // Points into the iterator's own buffer, which the following Next or Stop overwrites.
    return name;
}

} // namespace Velmo::GUI
