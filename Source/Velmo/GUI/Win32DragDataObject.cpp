/*
 * Implements the data object offered during a drag, and the enumerator that lists its formats. A
 * request is answered from the container of stored data first. If the format is missing there, the
 * drag source is asked to save it through a clipboard adapter around this same object, which lands
 * in SetData and so in the container, and the container is then asked again. The enumerator walks
 * the container's entries and then the source's types, and holds a reference to the data object
 * while it lives.
 */
#include "Velmo/GUI/Win32DragDataObject.h"

#include "Velmo/Containers/ConstValueIterator.h"
#include "Velmo/GUI/DragDropSource.h"
#include "Velmo/GUI/Win32DataObjectClipboard.h"
#include "Velmo/System/Clipboard.h"

namespace Velmo::GUI
{

using namespace Ole;

namespace
{
// Answers for IUnknown and the object's own interface, adding a reference.
template <typename Self, typename Interface>
HRESULT QueryOwnInterface(Self* self, REFIID riid, const IID& own, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    // Both ids yield the same pointer, which COM callers rely on when they compare IUnknown
    // pointers to tell objects apart.
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, own))
    {
        *object = static_cast<Interface*>(self);
        self->AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}
} // namespace

Win32DragDataObject::Win32DragDataObject(IDragDropSource& source)
    : source(source), container(new CGenericDataObjectContainer)
{
}

Win32DragDataObject::~Win32DragDataObject() = default;

HRESULT Win32DragDataObject::QueryInterface(REFIID riid, void** object)
{
    return QueryOwnInterface<Win32DragDataObject, IDataObject>(this, riid, IID_IDataObject, object);
}

ULONG Win32DragDataObject::AddRef()
{
    return ++references;
}

ULONG Win32DragDataObject::Release()
{
    // The count is copied because the member is gone once the object has deleted itself.
    const ULONG left = --references;
    if (left == 0)
        delete this;
    return left;
}

HRESULT Win32DragDataObject::GetData(FORMATETC* format, STGMEDIUM* medium)
{
    if (format == nullptr || medium == nullptr)
        return DV_E_FORMATETC;
    if (container->GetData(format, medium) == S_OK)
        return S_OK;
    // Rendering on demand produces global memory only, so other media are refused before the
    // source does any work.
    if ((format->tymed & TYMED_HGLOBAL) == 0)
        return DV_E_TYMED;
    char type[256] = {};
    System::CClipboard::GetFormatName(format->cfFormat, type, int(sizeof(type)));
    bool saved = false;
    {
        // The provider stores its bytes into this object through the clipboard's SetData.
        Win32DataObjectClipboard clipboard(this);
        // A format without a name cannot be matched to a source type, so the source is not asked.
        saved = type[0] != 0 && source.SaveDataForType(clipboard, type);
    }
    return saved ? container->GetData(format, medium) : DV_E_CLIPFORMAT;
}

HRESULT Win32DragDataObject::GetDataHere(FORMATETC*, STGMEDIUM*)
{
    // Data is not written into a medium supplied by the caller; GetData allocates its own.
    return STG_E_MEDIUMFULL;
}

HRESULT Win32DragDataObject::QueryGetData(FORMATETC* format)
{
    if (container->QueryGetData(format) == S_OK)
        return S_OK;
    if (format == nullptr)
        return DV_E_FORMATETC;
    if ((format->tymed & TYMED_HGLOBAL) == 0)
        return DV_E_TYMED;
    char type[256] = {};
    System::CClipboard::GetFormatName(format->cfFormat, type, int(sizeof(type)));
    // Promises the format without rendering it, so a target can probe many formats cheaply during
    // the drag.
    return type[0] != 0 && source.IsTypeSupported(type) ? S_OK : DV_E_CLIPFORMAT;
}

HRESULT Win32DragDataObject::GetCanonicalFormatEtc(FORMATETC* in, FORMATETC* out)
{
    if (in != nullptr && out != nullptr)
    {
        *out = *in;
        // The data does not depend on a target device, so the canonical record has none.
        out->ptd = nullptr;
    }
    return DATA_S_SAMEFORMATETC;
}

HRESULT Win32DragDataObject::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release)
{
    return container->SetData(format, medium, release);
}

HRESULT Win32DragDataObject::EnumFormatEtc(DWORD, IEnumFORMATETC** enumerator)
{
    if (enumerator == nullptr)
        return E_POINTER;
    *enumerator = new Win32DragDataObjectEnumFormatEtc(source, *container, *this);
    return S_OK;
}

HRESULT Win32DragDataObject::DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*)
{
    return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT Win32DragDataObject::DUnadvise(DWORD)
{
    return OLE_E_ADVISENOTSUPPORTED;
}

HRESULT Win32DragDataObject::EnumDAdvise(IEnumSTATDATA**)
{
    return OLE_E_ADVISENOTSUPPORTED;
}

Win32DragDataObjectEnumFormatEtc::Win32DragDataObjectEnumFormatEtc(IDragDropSource& source,
                                                                   CGenericDataObjectContainer& container,
                                                                   IUnknown& owner)
    : source(source), types(source.BuildSupportedTypesIterator()), container(container), owner(owner)
{
    owner.AddRef();
}

Win32DragDataObjectEnumFormatEtc::~Win32DragDataObjectEnumFormatEtc()
{
    // The iterator is owned here. The owner is released last, since that may delete the data
    // object along with the container.
    delete types;
    owner.Release();
}

HRESULT Win32DragDataObjectEnumFormatEtc::QueryInterface(REFIID riid, void** object)
{
    return QueryOwnInterface<Win32DragDataObjectEnumFormatEtc, IEnumFORMATETC>(this, riid, IID_IEnumFORMATETC,
                                                                                 object);
}

ULONG Win32DragDataObjectEnumFormatEtc::AddRef()
{
    return ++references;
}

ULONG Win32DragDataObjectEnumFormatEtc::Release()
{
    const ULONG left = --references;
    if (left == 0)
        delete this;
    return left;
}

bool Win32DragDataObjectEnumFormatEtc::Step(FORMATETC* format)
{
    // Takes the container part first. With two stored entries and source types A (no format id)
    // and B, successive calls give positions 0 and 1, then skip A and give B position 2. The next
    // call moves past B, finds the end and returns false with the position still 2.
    const int next = position + 1;
    if (next < container.GetCount())
    {
        if (format != nullptr)
            *format = container.GetFormat(next);
        position = next;
        return true;
    }
    // Entering the type part starts the source's types over; later steps move on.
    if (!inTypes)
    {
        types->Begin();
        inTypes = true;
    }
    else if (!types->IsAtEnd())
    {
        types->Next();
    }
    for (; !types->IsAtEnd(); types->Next())
    {
        const unsigned id = System::CClipboard::GetFormatId(types->GetValue());
        if (id == 0)
            continue;
        if (format != nullptr)
            *format = Win32DataObjectClipboard::MakeFormat(id);
        position = next;
        return true;
    }
    return false;
}

HRESULT Win32DragDataObjectEnumFormatEtc::Next(ULONG count, FORMATETC* formats, ULONG* fetched)
{
    if (types == nullptr || (formats == nullptr && count > 0))
    {
        if (fetched != nullptr)
            *fetched = 0;
        return S_FALSE;
    }
    ULONG delivered = 0;
    while (delivered < count && Step(&formats[delivered]))
        ++delivered;
    if (fetched != nullptr)
        *fetched = delivered;
    // Asking for 3 entries when 2 are left delivers 2, sets the fetched count to 2 and returns
    // S_FALSE.
    return delivered == count ? S_OK : S_FALSE;
}

HRESULT Win32DragDataObjectEnumFormatEtc::Skip(ULONG count)
{
    if (types != nullptr)
        for (ULONG i = 0; i < count && Step(nullptr); ++i)
        {
        }
    return S_OK;
}

HRESULT Win32DragDataObjectEnumFormatEtc::Reset()
{
    position = -1;
    // The type iterator is not touched here; clearing the flag makes Step begin it again when it
    // gets to the types.
    inTypes = false;
    return S_OK;
}

HRESULT Win32DragDataObjectEnumFormatEtc::Clone(IEnumFORMATETC** clone)
{
    if (clone == nullptr)
        return S_OK;
    auto* copy = new Win32DragDataObjectEnumFormatEtc(source, container, owner);
    // The copy starts at -1, so it needs one step more than the position's value: position 2 takes
    // 3 steps, and an unused enumerator takes none. The caller owns the copy's first reference.
    copy->Skip(ULONG(position + 1));
    *clone = copy;
    return S_OK;
}

} // namespace Velmo::GUI
