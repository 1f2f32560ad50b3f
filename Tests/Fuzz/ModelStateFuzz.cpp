// Feeds arbitrary text to the model-state reader, as skin model data, state chunks and
// sub-skin data reach it. The first byte picks a partial or complete stream and whether a
// property initializer is set. Whatever parses is read twice into one state (the second
// read reuses the items of the first), then written, printed, parsed and read again: the
// plain lists come back with as many items.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <tinyxml2.h>

#include "Velmo/AppEngine/ModelState.h"
#include "Velmo/Serialization/XmlBaseDataObject.h"
#include "Velmo/Serialization/XmlDataObject.h"

using Velmo::AppEngine::CModelState;
using Velmo::Serialization::CXmlBaseDataObject;
using Velmo::Serialization::CXmlDataObject;

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

class CInit : public Velmo::DataModel::Objects::ICustomPropertyInit
{
public:
    void Connect(const Velmo::DataModel::Objects::IConstCustomPropertyInfo&) override {}
    void Execute(Velmo::DataModel::Objects::IDynamicPropertyValue*) override {}
};

class CInitFactory : public Velmo::DataModel::Objects::ICustomPropertyInitFactory
{
public:
    Velmo::DataModel::Objects::ICustomPropertyInit* Create() override { return new CInit(); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const bool partial = (data[0] & 1) != 0;
    const bool withInitializer = (data[0] & 2) != 0;
    const char* text = reinterpret_cast<const char*>(data + 1);
    const std::size_t length = size - 1;

    // The document reader first: it refuses what no stored state can be.
    CXmlDataObject document("state", CXmlBaseDataObject::ModeAttributes);
    if (!document.Parse(text, length))
        return 0;
    tinyxml2::XMLDocument twin;
    twin.Parse(text, length);
    Check(!twin.Error() && twin.RootElement() != nullptr);
    CXmlBaseDataObject stream(twin.RootElement(), CXmlBaseDataObject::ModeAttributes, nullptr, partial);

    CInitFactory initializer;
    CModelState state(withInitializer ? &initializer : nullptr);
    state.DeSerialize(stream);
    state.DeSerialize(stream);
    const CModelState copy(state);
    state.ResetPropertyInitializers();
    state.SetPropertyInitializer(withInitializer ? nullptr : &initializer);

    CXmlDataObject written("state", CXmlBaseDataObject::ModeAttributes);
    copy.Serialize(written);
    char* printed = nullptr;
    Check(written.ToString(&printed));
    const std::unique_ptr<char[]> owned(printed);
    CXmlDataObject reparsed("state", CXmlBaseDataObject::ModeAttributes);
    Check(reparsed.Parse(printed, static_cast<std::size_t>(-1)));
    CModelState again;
    again.DeSerialize(reparsed);
    Check(again.GetParams().size() == copy.GetParams().size());
    Check(again.GetStrings().size() == copy.GetStrings().size());
    Check(again.GetCollectionCounts().size() == copy.GetCollectionCounts().size());
    return 0;
}
