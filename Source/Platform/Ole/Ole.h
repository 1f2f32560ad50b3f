#pragma once

#include <cstddef>
#include <cstdint>

#include "Platform/Win32/Win32.h"

// An OLE-shaped layer for in-process data exchange: COM's IUnknown, the data-object and
// format-enumerator interfaces with their records and result codes, movable global memory and
// the task allocator. Names, constant values and call sequences are those the GUI code
// expects of OLE; only the subset it uses is offered. Everything stays inside the process:
// there is no marshalling and no registration with a system service.
//
// Global memory is the window layer's: its handles are checked against the live ones, so a
// stale or foreign handle fails (null, 0 or FALSE) instead of touching memory. Thread-safe.
namespace Velmo::Ole
{

using Win32::BOOL;
using Win32::BYTE;
using Win32::DWORD;
using Win32::E_INVALIDARG;
using Win32::FALSE;
using Win32::GMEM_MOVEABLE;
using Win32::GMEM_ZEROINIT;
using Win32::HANDLE;
using Win32::HGLOBAL;
using Win32::HRESULT;
using Win32::LONG;
using Win32::LPVOID;
using Win32::S_OK;
using Win32::TRUE;
using Win32::UINT;
using Win32::WCHAR;
using Win32::WORD;

using ULONG = uint32_t;
using SIZE_T = size_t;
using CLIPFORMAT = WORD;
using LPOLESTR = WCHAR*;

constexpr HRESULT S_FALSE = 1;
constexpr HRESULT DATA_S_SAMEFORMATETC = 0x00040130;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
constexpr HRESULT E_POINTER = HRESULT(0x80004003u);
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT OLE_E_ADVISENOTSUPPORTED = HRESULT(0x80040003u);
constexpr HRESULT DV_E_FORMATETC = HRESULT(0x80040064u);
constexpr HRESULT DV_E_TYMED = HRESULT(0x80040069u);
constexpr HRESULT DV_E_CLIPFORMAT = HRESULT(0x8004006Au);
constexpr HRESULT DV_E_DVASPECT = HRESULT(0x8004006Bu);
constexpr HRESULT STG_E_MEDIUMFULL = HRESULT(0x80030070u);

inline bool FAILED(HRESULT hr) { return hr < 0; }

struct GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
using IID = GUID;
using REFIID = const IID&;
bool IsEqualGUID(REFIID a, REFIID b);

extern const IID IID_IUnknown;
extern const IID IID_IDataObject;
extern const IID IID_IEnumFORMATETC;

class IUnknown
{
public:
    virtual HRESULT QueryInterface(REFIID riid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;
};

// Media of a STGMEDIUM, as bits of a request mask.
enum TYMED : DWORD
{
    TYMED_NULL = 0,
    TYMED_HGLOBAL = 1,
    TYMED_FILE = 2,
    TYMED_ISTREAM = 4,
    TYMED_ISTORAGE = 8,
    TYMED_GDI = 16,
    TYMED_MFPICT = 32,
    TYMED_ENHMF = 64,
};

constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD DATADIR_GET = 1;
constexpr DWORD DATADIR_SET = 2;

struct DVTARGETDEVICE
{
    DWORD tdSize;
    WORD tdDriverNameOffset;
    WORD tdDeviceNameOffset;
    WORD tdPortNameOffset;
    WORD tdExtDevmodeOffset;
    BYTE tdData[1];
};

struct FORMATETC
{
    CLIPFORMAT cfFormat;
    DVTARGETDEVICE* ptd;
    DWORD dwAspect;
    LONG lindex;
    DWORD tymed;
};

// Streams and storages travel only as referenced interfaces here.
class IStream : public IUnknown
{
protected:
    ~IStream() = default;
};
class IStorage : public IUnknown
{
protected:
    ~IStorage() = default;
};
class IAdviseSink;
class IEnumSTATDATA;

struct STGMEDIUM
{
    DWORD tymed;
    union
    {
        HANDLE hBitmap;
        HANDLE hMetaFilePict;
        HANDLE hEnhMetaFile;
        HGLOBAL hGlobal;
        LPOLESTR lpszFileName;
        IStream* pstm;
        IStorage* pstg;
    };
    IUnknown* pUnkForRelease;
};

class IEnumFORMATETC : public IUnknown
{
public:
    virtual HRESULT Next(ULONG count, FORMATETC* formats, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumFORMATETC** clone) = 0;

protected:
    ~IEnumFORMATETC() = default;
};

class IDataObject : public IUnknown
{
public:
    virtual HRESULT GetData(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT GetDataHere(FORMATETC* format, STGMEDIUM* medium) = 0;
    virtual HRESULT QueryGetData(FORMATETC* format) = 0;
    virtual HRESULT GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out) = 0;
    virtual HRESULT SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) = 0;
    virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC** enumerator) = 0;
    virtual HRESULT DAdvise(FORMATETC* format, DWORD flags, IAdviseSink* sink, DWORD* connection) = 0;
    virtual HRESULT DUnadvise(DWORD connection) = 0;
    virtual HRESULT EnumDAdvise(IEnumSTATDATA** enumerator) = 0;

protected:
    ~IDataObject() = default;
};

// Movable global memory of the window layer; blocks are always zeroed, flags are ignored.
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
using Win32::GlobalAlloc;
using Win32::GlobalFree;
using Win32::GlobalLock;
using Win32::GlobalSize;
using Win32::GlobalUnlock;

void CoTaskMemFree(LPVOID memory);
// COM's per-thread initialisation, counted apart from OleInitialize's: S_OK for the first
// call of a thread, S_FALSE when the thread was already initialised.
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();

// Frees a medium: its release object is released when it has one; otherwise the medium's own
// data is freed (global memory, the file name; streams and storages are released). GDI and
// metafile handles belong to the drawing layer and are left alone here. The medium becomes
// TYMED_NULL.
void ReleaseStgMedium(STGMEDIUM* medium);
// A copy of a global memory block (`format` and `flags` ignored); null for any other handle.
HANDLE OleDuplicateData(HANDLE source, CLIPFORMAT format, UINT flags);

// Drag and drop. Drop effects: none 0, copy 1, move 2, link 4 (masks).
constexpr DWORD DROPEFFECT_NONE = 0;
constexpr DWORD DROPEFFECT_COPY = 1;
constexpr DWORD DROPEFFECT_MOVE = 2;
constexpr DWORD DROPEFFECT_LINK = 4;
constexpr HRESULT DRAGDROP_S_DROP = 0x00040100;
constexpr HRESULT DRAGDROP_S_CANCEL = 0x00040101;
constexpr HRESULT DRAGDROP_S_USEDEFAULTCURSORS = 0x00040102;
constexpr HRESULT DRAGDROP_E_NOTREGISTERED = HRESULT(0x80040100u);
constexpr HRESULT DRAGDROP_E_ALREADYREGISTERED = HRESULT(0x80040101u);
constexpr HRESULT DRAGDROP_E_INVALIDHWND = HRESULT(0x80040102u);
constexpr HRESULT CO_E_NOTINITIALIZED = HRESULT(0x800401F0u);
constexpr HRESULT REGDB_E_CLASSNOTREG = HRESULT(0x80040154u);
constexpr DWORD MK_ALT = 0x20;

extern const IID IID_IDropTarget;
extern const IID IID_IDropSource;

// What a window registers to receive drops. `keys` are MK_* bits; `point` is in screen coordinates.
class IDropTarget : public IUnknown
{
public:
    virtual HRESULT DragEnter(IDataObject* data, DWORD keys, Win32::POINT point, DWORD* effect) = 0;
    virtual HRESULT DragOver(DWORD keys, Win32::POINT point, DWORD* effect) = 0;
    virtual HRESULT DragLeave() = 0;
    virtual HRESULT Drop(IDataObject* data, DWORD keys, Win32::POINT point, DWORD* effect) = 0;

protected:
    ~IDropTarget() = default;
};

// What the side starting a drag gives DoDragDrop.
class IDropSource : public IUnknown
{
public:
    virtual HRESULT QueryContinueDrag(BOOL escapePressed, DWORD keys) = 0;
    virtual HRESULT GiveFeedback(DWORD effect) = 0;

protected:
    ~IDropSource() = default;
};

// Counted per thread; S_FALSE when the thread was already initialised.
HRESULT OleInitialize(LPVOID reserved);
void OleUninitialize();
// A window's drop target (referenced while registered). Needs OleInitialize on the thread.
HRESULT RegisterDragDrop(Win32::HWND window, IDropTarget* target);
HRESULT RevokeDragDrop(Win32::HWND window);
// Runs the modal drag loop on the calling thread's queue until the left button is released
// (DRAGDROP_S_DROP when a target accepted, else DRAGDROP_S_CANCEL), Escape is pressed or the
// right button goes down (DRAGDROP_S_CANCEL), or WM_QUIT arrives (re-posted; cancel). Mouse and
// key messages are consumed by the loop; every other message is dispatched. Targets are the
// registered windows under the cursor, the nearest registered ancestor first.
HRESULT DoDragDrop(IDataObject* data, IDropSource* source, DWORD allowed, DWORD* effect);
// No system drag-image helper exists in process: always REGDB_E_CLASSNOTREG.
HRESULT CoCreateInstance(REFIID classId, IUnknown* outer, DWORD context, REFIID riid, void** object);

} // namespace Velmo::Ole
