#pragma once

// Any data object seen as the clipboard service: providers write into a drag's data object and
// receivers read a dropped one exactly as they use the system clipboard. Type names map to
// format ids through the clipboard service; every exchange uses global memory. UI thread only.

#include "Platform/Ole/Ole.h"
#include "Velmo/System/Clipboard.h"

namespace Velmo::GUI
{

class Win32DataObjectClipboard : public System::IClipboard
{
public:
    // References the data object (null is allowed: then nothing is available).
    explicit Win32DataObjectClipboard(Ole::IDataObject* dataObject);
    ~Win32DataObjectClipboard() override;
    Win32DataObjectClipboard(const Win32DataObjectClipboard&) = delete;
    Win32DataObjectClipboard& operator=(const Win32DataObjectClipboard&) = delete;

    // A data object cannot be emptied: false.
    bool Clear() override;
    bool SetData(const void* data, int length, const char* type) override;
    bool IsFormatAvailable(const char* type) override;
    // -1: a data object has no sequence.
    int GetSequenceNumber() override;
    Core::IConstBuffer* GetData(const char* type) override;
    Containers::IConstValueIterator<const char*>* CreateFormatsIterator() override;

    // The record used for a type: {format id, no target device, content, -1, global memory}.
    static Ole::FORMATETC MakeFormat(unsigned formatId);

private:
    Ole::IDataObject* dataObject;
};

// The bytes of a global memory medium, locked on first use; freed (or its release object
// released) with the buffer.
class CWin32OwnedGlobalDataBuffer : public Core::IConstBuffer
{
public:
    CWin32OwnedGlobalDataBuffer(Ole::HGLOBAL handle, Ole::IUnknown* release);
    ~CWin32OwnedGlobalDataBuffer() override;
    CWin32OwnedGlobalDataBuffer(const CWin32OwnedGlobalDataBuffer&) = delete;
    CWin32OwnedGlobalDataBuffer& operator=(const CWin32OwnedGlobalDataBuffer&) = delete;

    const void* GetData() const override;
    int64_t GetSize() const override;

private:
    Ole::HGLOBAL handle;
    mutable const void* locked = nullptr;
    Ole::IUnknown* release;
};

// The format names of a data object, in its enumerator's order.
class Win32DataObjectFormatsIter : public Containers::IConstValueIterator<const char*>
{
public:
    // References the data object (not null).
    explicit Win32DataObjectFormatsIter(Ole::IDataObject* dataObject);
    ~Win32DataObjectFormatsIter() override;
    Win32DataObjectFormatsIter(const Win32DataObjectFormatsIter&) = delete;
    Win32DataObjectFormatsIter& operator=(const Win32DataObjectFormatsIter&) = delete;

    bool IsAtEnd() const override;
    void Stop() override;
    void Begin() override;
    void Next() override;
    const char* GetValue() const override;

private:
    bool CreateEnumerator();

    Ole::IDataObject* dataObject;
    Ole::IEnumFORMATETC* enumerator = nullptr;
    char name[256] = {};
};

} // namespace Velmo::GUI
