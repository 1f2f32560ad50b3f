#pragma once

// The data of a drag started from a widget: a data object that renders its drag source's types
// only when a drop target asks for them (through the source's SaveDataForType into this very
// object), and stores whatever else is set into it. Rendered data is kept, so a type is
// rendered once and handed out as a fresh copy each time. The source must outlive the object.
// COM reference counting (starts at 1, deletes itself at 0); UI thread only.

#include <memory>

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

class Win32DragDataObject final : public Ole::IDataObject
{
public:
    explicit Win32DragDataObject(IDragDropSource& source);
    Win32DragDataObject(const Win32DragDataObject&) = delete;
    Win32DragDataObject& operator=(const Win32DragDataObject&) = delete;

    Ole::HRESULT QueryInterface(Ole::REFIID riid, void** object) override;
    Ole::ULONG AddRef() override;
    Ole::ULONG Release() override;

    Ole::HRESULT GetData(Ole::FORMATETC* format, Ole::STGMEDIUM* medium) override;
    Ole::HRESULT GetDataHere(Ole::FORMATETC* format, Ole::STGMEDIUM* medium) override;
    Ole::HRESULT QueryGetData(Ole::FORMATETC* format) override;
    Ole::HRESULT GetCanonicalFormatEtc(Ole::FORMATETC* in, Ole::FORMATETC* out) override;
    Ole::HRESULT SetData(Ole::FORMATETC* format, Ole::STGMEDIUM* medium, Ole::BOOL release) override;
    // Lists the stored entries, then the source's types, whatever the direction.
    Ole::HRESULT EnumFormatEtc(Ole::DWORD direction, Ole::IEnumFORMATETC** enumerator) override;
    Ole::HRESULT DAdvise(Ole::FORMATETC* format, Ole::DWORD flags, Ole::IAdviseSink* sink,
                           Ole::DWORD* connection) override;
    Ole::HRESULT DUnadvise(Ole::DWORD connection) override;
    Ole::HRESULT EnumDAdvise(Ole::IEnumSTATDATA** enumerator) override;

private:
    ~Win32DragDataObject();

    Ole::ULONG references = 1;
    IDragDropSource& source;
    std::unique_ptr<CGenericDataObjectContainer> container;
};

// Formats of a drag data object: the container's entries in their order, then one entry per
// source type that has a format id. The position counts over both.
class Win32DragDataObjectEnumFormatEtc final : public Ole::IEnumFORMATETC
{
public:
    // `owner` (the data object holding the container) is referenced while the enumerator
    // lives, so an enumerator kept longer than its data object never reads a freed container.
    Win32DragDataObjectEnumFormatEtc(IDragDropSource& source, CGenericDataObjectContainer& container,
                                     Ole::IUnknown& owner);
    Win32DragDataObjectEnumFormatEtc(const Win32DragDataObjectEnumFormatEtc&) = delete;
    Win32DragDataObjectEnumFormatEtc& operator=(const Win32DragDataObjectEnumFormatEtc&) = delete;

    Ole::HRESULT QueryInterface(Ole::REFIID riid, void** object) override;
    Ole::ULONG AddRef() override;
    Ole::ULONG Release() override;

    Ole::HRESULT Next(Ole::ULONG count, Ole::FORMATETC* formats, Ole::ULONG* fetched) override;
    Ole::HRESULT Skip(Ole::ULONG count) override;
    Ole::HRESULT Reset() override;
    Ole::HRESULT Clone(Ole::IEnumFORMATETC** clone) override;

private:
    ~Win32DragDataObjectEnumFormatEtc();

    // Moves one entry on; false (position unchanged) at the end.
    bool Step(Ole::FORMATETC* format);

    Ole::ULONG references = 1;
    IDragDropSource& source;
    Containers::IConstValueIterator<const char*>* types;
    int position = -1;
    // Whether the type iterator has been started since the last Reset.
    bool inTypes = false;
    CGenericDataObjectContainer& container;
    Ole::IUnknown& owner;
};

} // namespace Velmo::GUI
