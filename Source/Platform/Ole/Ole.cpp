/*
 * Implements the OLE layer's memory, medium and initialisation helpers over the C heap and the
 * window layer's global memory; the only state kept between calls is a per-thread count of
 * CoInitialize calls.
 */
#include "Platform/Ole/Ole.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace Velmo::Ole
{

const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IDataObject = {0x0000010E, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IEnumFORMATETC = {0x00000103, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Comparing raw bytes is enough because GUID's fields, 4 + 2 + 2 + 8 bytes, leave no padding.
bool IsEqualGUID(REFIID a, REFIID b)
{
    return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

void CoTaskMemFree(LPVOID memory)
{
    std::free(memory);
}

namespace
{
thread_local int t_comInitCount = 0;
}

HRESULT CoInitialize(LPVOID)
{
    return t_comInitCount++ == 0 ? S_OK : S_FALSE;
}

// A surplus call is ignored: with a count of -1, the next CoInitialize would return S_FALSE
// instead of S_OK.
void CoUninitialize()
{
    if (t_comInitCount > 0)
        --t_comInitCount;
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
    // Clearing the medium makes a second call do nothing, since TYMED_NULL falls to the default
    // case.
    medium->tymed = TYMED_NULL;
    medium->hGlobal = nullptr;
    medium->pUnkForRelease = nullptr;
}

HANDLE OleDuplicateData(HANDLE source, CLIPFORMAT, UINT)
{
    const SIZE_T size = GlobalSize(source);
    const void* bytes = GlobalLock(source);
    // Nothing was locked, so this exit owes no GlobalUnlock.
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
