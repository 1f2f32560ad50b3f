#pragma once

#include "Platform/Clipboard/ClipboardStore.h"
#include "Velmo/Containers/ConstValueIterator.h"
#include "Velmo/Core/ConstBuffer.h"

#include <atomic>

namespace Velmo::System
{
// The clipboard: byte blocks stored under format names. Every operation opens
// the clipboard and closes it before returning; a formats iterator keeps it
// open until it is destroyed. Failures give false, 0 or null.
class IClipboard
{
public:
    // Empties the clipboard.
    virtual bool Clear() = 0;
    // Stores a copy of `length` bytes under `formatName`, replacing earlier
    // data of that format; other formats stay (call Clear() first to start
    // over). False for null data, a length of 0 or less, or a null name.
    virtual bool SetData(const void* data, int length, const char* formatName) = 0;
    virtual bool IsFormatAvailable(const char* formatName) = 0;
    // Changes with every change of the clipboard.
    virtual int GetSequenceNumber() = 0;
    // A new buffer with the data of `formatName`, owned by the caller; null when absent.
    virtual Core::IConstBuffer* GetData(const char* formatName) = 0;
    // A new iterator over the names of the formats present, in the order they
    // were first stored, owned by the caller; null when the clipboard cannot
    // be opened.
    virtual Containers::IConstValueIterator<const char*>* CreateFormatsIterator() = 0;
    virtual ~IClipboard() = default;
};

// The process's clipboard, over the platform's in-process clipboard. The two
// standard formats have fixed names: "Velmo::Win32::CF_UNICODETEXT" (13) and
// "Velmo::Win32::CF_HDROP" (15); every other name is registered and keeps its
// id for the process's lifetime. Used from one thread at a time; opening
// waits up to about 90 ms for another thread that holds the clipboard.
class CClipboard : public IClipboard
{
public:
    class CWin32ClipboardFormatsIter;

    // The process-wide instance, created on first use and destroyed at exit.
    static IClipboard* GetInstance();

    // The id of a format name: 0 for null, 13 and 15 for the standard names,
    // the registered id otherwise (0 when registration fails).
    static unsigned GetFormatId(const char* formatName);
    // The name of a format id into `buffer` (cut to `size` bytes with its NUL):
    // the standard names for 13 and 15, the registered name otherwise, "" for
    // an id without a name. A null buffer or a size of 0 or less does nothing.
    static void GetFormatName(unsigned id, char* buffer, int size);

    bool Clear() override;
    bool SetData(const void* data, int length, const char* formatName) override;
    bool IsFormatAvailable(const char* formatName) override;
    int GetSequenceNumber() override;
    Core::IConstBuffer* GetData(const char* formatName) override;
    Containers::IConstValueIterator<const char*>* CreateFormatsIterator() override;

    CClipboard(const CClipboard&) = delete;
    CClipboard& operator=(const CClipboard&) = delete;

private:
    CClipboard() = default;

    // Nested operations share one opening of the platform clipboard.
    bool Open();
    void Close();

    std::atomic<int> openCount{0};
};

// Formats present on the clipboard, in storage order; holds the clipboard
// open from creation to destruction.
class CClipboard::CWin32ClipboardFormatsIter : public Containers::IConstValueIterator<const char*>
{
public:
    // `owner` must already be open for this iterator; the destructor closes it.
    explicit CWin32ClipboardFormatsIter(CClipboard& owner);
    ~CWin32ClipboardFormatsIter() override;
    CWin32ClipboardFormatsIter(const CWin32ClipboardFormatsIter&) = delete;
    CWin32ClipboardFormatsIter& operator=(const CWin32ClipboardFormatsIter&) = delete;

    bool IsAtEnd() const override;
    void Stop() override;
    void Begin() override;
    void Next() override;
    const char* GetValue() const override;

private:
    void MoveTo(unsigned next);

    unsigned format = 0;
    char name[256] = {};
    CClipboard& owner;
};

// A block of clipboard data. Blocks are immutable and shared, so the buffer
// stays valid after the clipboard is closed or changed.
class CWin32GlobalDataBuffer : public Core::IConstBuffer
{
public:
    explicit CWin32GlobalDataBuffer(Platform::Clipboard::Block block);

    const void* GetData() const override;
    int64_t GetSize() const override;

private:
    Platform::Clipboard::Block handle;
    mutable const void* lockedData = nullptr;
};
} // namespace Velmo::System
