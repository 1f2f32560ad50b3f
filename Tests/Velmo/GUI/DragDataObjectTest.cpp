/*
 * Tests the data object that a drag offers to other programs, from both ends: through its COM
 * interface and through the clipboard facade laid over it. The source names its types, and the
 * data object has it render one when that type is first asked for, then stores the result. Later
 * requests are served from the store with a copy of their own. Enumeration lists the stored
 * entries before the source's types, so a rendered type appears twice. The container that stores
 * media and the global memory beneath it are tested separately at the end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Ole/Ole.h"
#include "Velmo/Containers/StdConstValueIterator.h"
#include "Velmo/GUI/DragDropSource.h"
#include "Velmo/GUI/GenericDataObjectContainer.h"
#include "Velmo/GUI/Win32DataObjectClipboard.h"
#include "Velmo/GUI/Win32DragDataObject.h"
#include "Velmo/System/Clipboard.h"

// This file's helpers and using-directives stay out of the unity batch it shares.
namespace DragDataObjectTestLocal
{

namespace
{

using namespace Velmo::Ole;
using Velmo::Core::C2DPoint;
using Velmo::Core::IConstBuffer;
using Velmo::GUI::CGenericDataObjectContainer;
using Velmo::GUI::IDragDropSource;
using Velmo::GUI::Win32DataObjectClipboard;
using Velmo::GUI::Win32DragDataObject;
using Velmo::System::CClipboard;
using Velmo::System::IClipboard;

const char* const kText = "Velmo::Ole::CF_UNICODETEXT";
const char* const kCustom = "DragDataObjectTest::Custom";
const char* const kOther = "DragDataObjectTest::Other";

struct CSameAdapt
{
    static const char* Get(const char* value) { return value; }
};
using CTypesIterator = Velmo::Containers::TStdConstValueIterator<std::vector<const char*>, CSameAdapt, const char*>;

// Offers text and a custom type (and an empty name, which has no format id); counts renders.
class CTestSource : public IDragDropSource
{
public:
    Velmo::Containers::IConstValueIterator<const char*>* BuildSupportedTypesIterator() const override
    {
        return new CTypesIterator(types);
    }
    // The counter goes up before the type is checked, so a refused attempt counts too; it is
    // mutable because the method is const. For kOther the comparison fails first, and nothing is
    // written to the clipboard.
    bool SaveDataForType(IClipboard& clipboard, const char* type) const override
    {
        ++saves;
        const std::string payload = std::string("data of ") + type;
        return std::strcmp(type, kOther) != 0 && clipboard.SetData(payload.c_str(), int(payload.size()), type);
    }
    bool IsActiveAt(const C2DPoint&) override { return true; }
    Velmo::Graphics::I2DGraphics* GetDragImage() override { return nullptr; }
    C2DPoint GetDragImagePosition() override { return {}; }
    bool IsTypeSupported(const char* type) override
    {
        for (const char* t : types)
            if (std::strcmp(t, type) == 0)
                return true;
        return false;
    }
    int BeginDrag(const C2DPoint&, const Velmo::GUI::IMouseEvent&) override { return 1; }
    bool GiveFeedback(int) override { return false; }
    void EndDrag(int) override {}

    // The empty name sits between the two real types, so an enumeration that stopped at it instead
    // of skipping it would lose the custom type.
    std::vector<const char*> types{kText, "", kCustom};
    mutable int saves = 0;
};

std::string Text(const IConstBuffer& buffer)
{
    return std::string(static_cast<const char*>(buffer.GetData()), size_t(buffer.GetSize()));
}

// Reads the enumerator to its end in batches of step, at most 4, the size of the array. A short
// last batch is reported with a result other than S_OK but still holds entries, so they are taken
// before the loop tests the result: four entries with a step of 3 come as 3 and then 1.
std::vector<CLIPFORMAT> Formats(IEnumFORMATETC& enumerator, ULONG step)
{
    std::vector<CLIPFORMAT> ids;
    FORMATETC got[4];
    ULONG fetched = 0;
    HRESULT hr = S_OK;
    do
    {
        hr = enumerator.Next(step, got, &fetched);
        for (ULONG i = 0; i < fetched; ++i)
            ids.push_back(got[i].cfFormat);
    } while (hr == S_OK);
    return ids;
}

// Releases a COM object at the end of a scope.
struct CReleaser
{
    // A COM object is ended by giving up a reference, never by delete. The pointer takes over the
    // reference its object was created or handed out with.
    void operator()(IUnknown* object) const { object->Release(); }
};

TEST(DragDataObjectTest, RendersEachTypeOnceAndHandsOutCopies)
{
    CTestSource source;
    std::unique_ptr<IDataObject, CReleaser> data(new Win32DragDataObject(source));
    Win32DataObjectClipboard clipboard(data.get());

    EXPECT_TRUE(clipboard.IsFormatAvailable(kText));
    EXPECT_TRUE(clipboard.IsFormatAvailable(kCustom));
    EXPECT_FALSE(clipboard.IsFormatAvailable(kOther));
    // Asking whether a format is available must not render it, as a drop target may ask many times
    // during a drag.
    EXPECT_EQ(0, source.saves);

    std::unique_ptr<IConstBuffer> first(clipboard.GetData(kCustom));
    std::unique_ptr<IConstBuffer> second(clipboard.GetData(kCustom));
    ASSERT_TRUE(first && second);
    // The second request was served from the stored entry, so the source rendered once for two
    // buffers.
    EXPECT_EQ(1, source.saves);
    EXPECT_EQ(std::string("data of ") + kCustom, Text(*first));
    EXPECT_NE(first->GetData(), second->GetData()); // independent copies
    // Frees the first buffer before the second is read again, which would show a shared block.
    first.reset();
    EXPECT_EQ(std::string("data of ") + kCustom, Text(*second));

    // A type the source fails to render, and a request for another medium.
    EXPECT_EQ(nullptr, clipboard.GetData(kOther));
    FORMATETC stream = Win32DataObjectClipboard::MakeFormat(CClipboard::GetFormatId(kText));
    // The format id is one the object offers, so the refusal can come from the medium alone.
    stream.tymed = TYMED_ISTREAM;
    STGMEDIUM medium{};
    EXPECT_EQ(DV_E_TYMED, data->GetData(&stream, &medium));
    EXPECT_EQ(DV_E_FORMATETC, data->GetData(nullptr, &medium));
    EXPECT_EQ(DV_E_TYMED, data->QueryGetData(&stream));

    // The facade's fixed answers.
    EXPECT_EQ(-1, clipboard.GetSequenceNumber());
    EXPECT_FALSE(clipboard.Clear());
    EXPECT_FALSE(clipboard.SetData("x", 1, nullptr));
    EXPECT_FALSE(clipboard.SetData(nullptr, 4, kText));

    // Untouched COM answers.
    EXPECT_EQ(STG_E_MEDIUMFULL, data->GetDataHere(&stream, &medium));
    EXPECT_EQ(OLE_E_ADVISENOTSUPPORTED, data->DUnadvise(0));
    FORMATETC canonical{};
    EXPECT_EQ(DATA_S_SAMEFORMATETC, data->GetCanonicalFormatEtc(&stream, &canonical));
    EXPECT_EQ(stream.cfFormat, canonical.cfFormat);
    void* same = nullptr;
    EXPECT_EQ(S_OK, data->QueryInterface(IID_IDataObject, &same));
    EXPECT_EQ(data.get(), same);
    // A successful QueryInterface adds a reference. It is given back here, or the object would
    // outlive its owning pointer.
    data->Release();
    EXPECT_EQ(E_NOINTERFACE, data->QueryInterface(IID_IEnumFORMATETC, &same));
}

TEST(DragDataObjectTest, EnumeratesStoredEntriesFirstThenTheSourceTypes)
{
    CTestSource source;
    std::unique_ptr<IDataObject, CReleaser> data(new Win32DragDataObject(source));
    Win32DataObjectClipboard clipboard(data.get());
    const CLIPFORMAT text = CLIPFORMAT(CClipboard::GetFormatId(kText));
    const CLIPFORMAT custom = CLIPFORMAT(CClipboard::GetFormatId(kCustom));
    const CLIPFORMAT other = CLIPFORMAT(CClipboard::GetFormatId(kOther));

    // Something set from outside (as the drag-image helper does), then one rendered type.
    ASSERT_TRUE(clipboard.SetData("image", 5, kOther));
    std::unique_ptr<IConstBuffer> rendered(clipboard.GetData(kCustom));
    ASSERT_TRUE(rendered);

    IEnumFORMATETC* raw = nullptr;
    ASSERT_EQ(S_OK, data->EnumFormatEtc(DATADIR_SET, &raw));
    std::unique_ptr<IEnumFORMATETC, CReleaser> enumerator(raw);
    // First the entry set from outside, then the rendered custom type, then the source's own list
    // without its empty name. The custom type thus stands in second and fourth place.
    const std::vector<CLIPFORMAT> expected{other, custom, text, custom};
    EXPECT_EQ(expected, Formats(*enumerator, 1));
    enumerator->Reset();
    EXPECT_EQ(expected, Formats(*enumerator, 3));

    // A clone made after two entries continues with the third.
    enumerator->Reset();
    FORMATETC two[2];
    ULONG fetched = 0;
    ASSERT_EQ(S_OK, enumerator->Next(2, two, &fetched));
    IEnumFORMATETC* rawClone = nullptr;
    ASSERT_EQ(S_OK, enumerator->Clone(&rawClone));
    std::unique_ptr<IEnumFORMATETC, CReleaser> clone(rawClone);
    EXPECT_EQ((std::vector<CLIPFORMAT>{text, custom}), Formats(*clone, 1));
    // Reading the clone has not moved the original, which still stands at the third entry.
    // Skipping one leaves just the fourth.
    ASSERT_EQ(S_OK, enumerator->Skip(1));
    EXPECT_EQ(std::vector<CLIPFORMAT>{custom}, Formats(*enumerator, 2));

    // The facade's formats iterator lists names in the same order; the enumerator keeps the
    // data object alive after the caller let go of it.
    std::unique_ptr<Velmo::Containers::IConstValueIterator<const char*>> names(clipboard.CreateFormatsIterator());
    std::vector<std::string> listed;
    for (names->Begin(); !names->IsAtEnd(); names->Next())
        listed.emplace_back(names->GetValue());
    EXPECT_EQ((std::vector<std::string>{kOther, kCustom, kText, kCustom}), listed);
    data.reset();
    enumerator->Reset();
    EXPECT_EQ(expected, Formats(*enumerator, 4));
}

// Allocates the characters without a terminator, so GlobalSize gives the text length, 6 for
// second. The caller owns the handle until it frees it or hands it over.
HGLOBAL MakeGlobal(const char* text)
{
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, std::strlen(text));
    std::memcpy(GlobalLock(memory), text, std::strlen(text));
    GlobalUnlock(memory);
    return memory;
}

// The last argument of SetData decides who owns the medium: with TRUE the container takes it over,
// with FALSE it makes a copy and the caller still has to release its own.
TEST(DragDataObjectTest, ContainerMatchesStoresAndCopiesMedia)
{
    CGenericDataObjectContainer container;
    FORMATETC format{200, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;

    EXPECT_EQ(DV_E_TYMED, container.QueryGetData(&format)); // empty
    EXPECT_EQ(E_INVALIDARG, container.QueryGetData(nullptr));
    EXPECT_EQ(E_INVALIDARG, container.SetData(&format, nullptr, TRUE));
    EXPECT_EQ(E_INVALIDARG, container.GetData(nullptr, &medium));
    EXPECT_EQ(E_POINTER, container.GetData(&format, nullptr));

    // Taken over as given, then replaced in place by a copy of a caller's medium.
    medium.hGlobal = MakeGlobal("first");
    ASSERT_EQ(S_OK, container.SetData(&format, &medium, TRUE));
    STGMEDIUM mine{};
    mine.tymed = TYMED_HGLOBAL;
    mine.hGlobal = MakeGlobal("second");
    ASSERT_EQ(S_OK, container.SetData(&format, &mine, FALSE));
    // An equal format replaces the entry instead of adding a second one.
    EXPECT_EQ(1, container.GetCount());
    EXPECT_EQ(6u, GlobalSize(mine.hGlobal)); // still the caller's
    // Released before the container is read, so the text found below must come from the
    // container's own copy.
    ReleaseStgMedium(&mine);
    EXPECT_EQ(TYMED_NULL, mine.tymed);

    STGMEDIUM out{};
    ASSERT_EQ(S_OK, container.GetData(&format, &out));
    EXPECT_EQ(TYMED_HGLOBAL, out.tymed);
    EXPECT_EQ(nullptr, out.pUnkForRelease);
    EXPECT_EQ("second", std::string(static_cast<const char*>(GlobalLock(out.hGlobal)), GlobalSize(out.hGlobal)));
    GlobalUnlock(out.hGlobal);
    ReleaseStgMedium(&out);

    // Lookup rules: aspect, medium kind, format id.
    FORMATETC query = format;
    query.dwAspect = 4;
    EXPECT_EQ(DV_E_DVASPECT, container.QueryGetData(&query));
    query = format;
    query.tymed = TYMED_ISTREAM;
    EXPECT_EQ(DV_E_TYMED, container.QueryGetData(&query));
    EXPECT_EQ(DV_E_TYMED, container.GetData(&query, &out));
    query = format;
    // For an unknown format id the two calls give different errors, one for the query and another
    // for the fetch.
    query.cfFormat = 201;
    EXPECT_EQ(DV_E_CLIPFORMAT, container.QueryGetData(&query));
    EXPECT_EQ(DV_E_FORMATETC, container.GetData(&query, &out));
    // The medium field is a set of bits, and one bit in common with the stored entry is enough.
    query.tymed = TYMED_HGLOBAL | TYMED_ISTREAM;
    query.cfFormat = 200;
    EXPECT_EQ(S_OK, container.QueryGetData(&query));
    query.lindex = 0; // another index is another entry
    EXPECT_EQ(DV_E_FORMATETC, container.GetData(&query, &out));
}

TEST(DragDataObjectTest, GlobalMemoryRefusesDeadHandles)
{
    // GHND asks for movable memory filled with zeros, so the last byte, number 15, must be 0.
    HGLOBAL memory = GlobalAlloc(GHND, 16);
    ASSERT_NE(nullptr, memory);
    EXPECT_EQ(16u, GlobalSize(memory));
    const unsigned char* bytes = static_cast<const unsigned char*>(GlobalLock(memory));
    ASSERT_NE(nullptr, bytes);
    EXPECT_EQ(0, bytes[15]);
    // GlobalUnlock returns false once the last lock is gone, so false means success here.
    EXPECT_FALSE(GlobalUnlock(memory));
    EXPECT_EQ(nullptr, GlobalFree(memory));
    // Freed or foreign handles fail without touching memory.
    EXPECT_EQ(0u, GlobalSize(memory));
    EXPECT_EQ(nullptr, GlobalLock(memory));
    // GlobalFree returns null on success and the handle itself on failure, so getting the handle
    // back shows that the second call was refused.
    EXPECT_EQ(memory, GlobalFree(memory));
    int local = 0;
    // The address of a local variable was never handed out as a handle, and so duplicating it must
    // fail.
    EXPECT_EQ(nullptr, OleDuplicateData(&local, 0, 0));
    EXPECT_EQ(nullptr, GlobalFree(nullptr));

    // A facade over no data object offers nothing.
    Win32DataObjectClipboard empty(nullptr);
    EXPECT_FALSE(empty.SetData("x", 1, kText));
    EXPECT_FALSE(empty.IsFormatAvailable(kText));
    EXPECT_EQ(nullptr, empty.GetData(kText));
    EXPECT_EQ(nullptr, empty.CreateFormatsIterator());
}

} // namespace

} // namespace DragDataObjectTestLocal
