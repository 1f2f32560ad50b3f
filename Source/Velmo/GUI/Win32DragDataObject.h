#pragma once

// The data of a drag started from a widget: a data object that renders its drag source's types
// only when a drop target asks for them (through the source's SaveDataForType into this very
// object), and stores whatever else is set into it. Rendered data is kept, so a type is
// rendered once and handed out as a fresh copy each time. The source must outlive the object.
// COM reference counting (starts at 1, deletes itself at 0); UI thread only.

#include "Platform/Ole/Ole.h"
#include "Velmo/GUI/GenericDataObjectContainer.h"

namespace Velmo::Containers
{
template <typename T>
class IConstValueIterator;
}

namespace Velmo::GUI
{

class IDragDropSource;

class Win32DragDataObject final : public Win32::IDataObject
{
public:
    explicit Win32DragDataObject(IDragDropSource& source);
    Win32DragDataObject(const Win32DragDataObject&) = delete;
    Win32DragDataObject& operator=(const Win32DragDataObject&) = delete;

    Win32::HRESULT QueryInterface(Win32::REFIID riid, void** object) override;
    Win32::ULONG AddRef() override;
    Win32::ULONG Release() override;

    Win32::HRESULT GetData(Win32::FORMATETC* format, Win32::STGMEDIUM* medium) override;
    Win32::HRESULT GetDataHere(Win32::FORMATETC* format, Win32::STGMEDIUM* medium) override;
    Win32::HRESULT QueryGetData(Win32::FORMATETC* format) override;
    Win32::HRESULT GetCanonicalFormatEtc(Win32::FORMATETC* in, Win32::FORMATETC* out) override;
    Win32::HRESULT SetData(Win32::FORMATETC* format, Win32::STGMEDIUM* medium, Win32::BOOL release) override;
    // Lists the stored entries, then the source's types, whatever the direction.
    Win32::HRESULT EnumFormatEtc(Win32::DWORD direction, Win32::IEnumFORMATETC** enumerator) override;
    Win32::HRESULT DAdvise(Win32::FORMATETC* format, Win32::DWORD flags, Win32::IAdviseSink* sink,
                           Win32::DWORD* connection) override;
    Win32::HRESULT DUnadvise(Win32::DWORD connection) override;
    Win32::HRESULT EnumDAdvise(Win32::IEnumSTATDATA** enumerator) override;

private:
    ~Win32DragDataObject();

    Win32::ULONG references = 1;
    IDragDropSource& source;
    CGenericDataObjectContainer* container;
};

// Formats of a drag data object: the container's entries in their order, then one entry per
// source type that has a format id. The position counts over both.
class Win32DragDataObjectEnumFormatEtc final : public Win32::IEnumFORMATETC
{
public:
    // `owner` (the data object holding the container) is referenced while the enumerator
    // lives, so an enumerator kept longer than its data object never reads a freed container.
    Win32DragDataObjectEnumFormatEtc(IDragDropSource& source, CGenericDataObjectContainer& container,
                                     Win32::IUnknown& owner);
    Win32DragDataObjectEnumFormatEtc(const Win32DragDataObjectEnumFormatEtc&) = delete;
    Win32DragDataObjectEnumFormatEtc& operator=(const Win32DragDataObjectEnumFormatEtc&) = delete;

    Win32::HRESULT QueryInterface(Win32::REFIID riid, void** object) override;
    Win32::ULONG AddRef() override;
    Win32::ULONG Release() override;

    Win32::HRESULT Next(Win32::ULONG count, Win32::FORMATETC* formats, Win32::ULONG* fetched) override;
    Win32::HRESULT Skip(Win32::ULONG count) override;
    Win32::HRESULT Reset() override;
    Win32::HRESULT Clone(Win32::IEnumFORMATETC** clone) override;

private:
    ~Win32DragDataObjectEnumFormatEtc();

    // Moves one entry on; false (position unchanged) at the end.
    bool Step(Win32::FORMATETC* format);

    Win32::ULONG references = 1;
    IDragDropSource& source;
    Containers::IConstValueIterator<const char*>* types;
    int position = -1;
    // Whether the type iterator has been started since the last Reset.
    bool inTypes = false;
    CGenericDataObjectContainer& container;
    Win32::IUnknown& owner;
};

} // namespace Velmo::GUI
