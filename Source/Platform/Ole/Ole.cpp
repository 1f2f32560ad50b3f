#include "Platform/Ole/Ole.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_set>

namespace Velmo::Ole
{

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDataObject = {0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IEnumFORMATETC = {0x00000103, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

bool IsEqualGUID(REFIID a, REFIID b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

namespace
{

// A global block: its header, then its bytes. The handle is the header's address.
struct GlobalBlock
{
    SIZE_T size;
    int locks;
    alignas(std::max_align_t) unsigned char bytes[1];
};

struct GlobalTable
{
    std::mutex lock;
    std::unordered_set<const void*> live;
};

GlobalTable& Globals()
{
    static GlobalTable* table = new GlobalTable; // outlives blocks freed by static destructors
    return *table;
}

// The block of a live handle, or null; the caller holds the table's lock.
GlobalBlock* FindBlock(GlobalTable& table, HGLOBAL memory)
{
    return memory != nullptr && table.live.count(memory) != 0 ? static_cast<GlobalBlock*>(memory) : nullptr;
}

} // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes)
{
    if (bytes > SIZE_T(1) << 40)
        return nullptr;
    void* raw = std::malloc(offsetof(GlobalBlock, bytes) + (bytes > 0 ? bytes : 1));
    if (raw == nullptr)
        return nullptr;
    auto* block = static_cast<GlobalBlock*>(raw);
    block->size = bytes;
    block->locks = 0;
    if (flags & GMEM_ZEROINIT)
        std::memset(block->bytes, 0, bytes);
    GlobalTable& table = Globals();
    std::lock_guard<std::mutex> guard(table.lock);
    table.live.insert(raw);
    return raw;
}

LPVOID GlobalLock(HGLOBAL memory)
{
    GlobalTable& table = Globals();
    std::lock_guard<std::mutex> guard(table.lock);
    GlobalBlock* block = FindBlock(table, memory);
    if (block == nullptr)
        return nullptr;
    ++block->locks;
    return block->bytes;
}

BOOL GlobalUnlock(HGLOBAL memory)
{
    GlobalTable& table = Globals();
    std::lock_guard<std::mutex> guard(table.lock);
    GlobalBlock* block = FindBlock(table, memory);
    if (block == nullptr || block->locks == 0)
        return FALSE;
    return --block->locks > 0 ? TRUE : FALSE;
}

SIZE_T GlobalSize(HGLOBAL memory)
{
    GlobalTable& table = Globals();
    std::lock_guard<std::mutex> guard(table.lock);
    GlobalBlock* block = FindBlock(table, memory);
    return block != nullptr ? block->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL memory)
{
    if (memory == nullptr)
        return nullptr;
    GlobalTable& table = Globals();
    {
        std::lock_guard<std::mutex> guard(table.lock);
        if (table.live.erase(memory) == 0)
            return memory;
    }
    std::free(memory);
    return nullptr;
}

LPVOID CoTaskMemAlloc(SIZE_T bytes)
{
    return std::malloc(bytes > 0 ? bytes : 1);
}

LPVOID CoTaskMemRealloc(LPVOID memory, SIZE_T bytes)
{
    return std::realloc(memory, bytes > 0 ? bytes : 1);
}

void CoTaskMemFree(LPVOID memory)
{
    std::free(memory);
}

void ReleaseStgMedium(STGMEDIUM* medium)
{
    if (medium == nullptr)
        return;
    if (medium->pUnkForRelease != nullptr)
    {
        medium->pUnkForRelease->Release();
    }
    else
    {
        switch (medium->tymed)
        {
        case TYMED_HGLOBAL:
            GlobalFree(medium->hGlobal);
            break;
        case TYMED_FILE:
            CoTaskMemFree(medium->lpszFileName);
            break;
        case TYMED_ISTREAM:
            if (medium->pstm != nullptr)
                medium->pstm->Release();
            break;
        case TYMED_ISTORAGE:
            if (medium->pstg != nullptr)
                medium->pstg->Release();
            break;
        default:
            break;
        }
    }
    medium->tymed = TYMED_NULL;
    medium->hGlobal = nullptr;
    medium->pUnkForRelease = nullptr;
}

HANDLE OleDuplicateData(HANDLE source, CLIPFORMAT, UINT)
{
    const SIZE_T size = GlobalSize(source);
    const void* bytes = GlobalLock(source);
    if (bytes == nullptr)
        return nullptr;
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
    if (copy != nullptr)
    {
        std::memcpy(GlobalLock(copy), bytes, size);
        GlobalUnlock(copy);
    }
    GlobalUnlock(source);
    return copy;
}

} // namespace Velmo::Ole
