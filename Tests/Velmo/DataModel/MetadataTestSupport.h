#pragma once

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Velmo/DataModel/InterfaceIds.h"
#include "Velmo/DataModel/Objects/AttributeValueSerializer.h"
#include "Velmo/DataModel/Objects/MTCaptureParam.h"
#include "Velmo/DataModel/Objects/MTSharedMetadata.h"
#include "Velmo/Runtime/DynamicObject.h"

namespace Velmo::Tests
{

// Reads an attribute through a read-only param proxy of the metadata; NaN when absent.
inline double ReadParam(const Runtime::INamedObjectsFactory& metadata, const char* name)
{
    using DataModel::IConstCaptureParam;
    // The factory returns void*, so the type cast to must be the one that the interface id names.
    auto* proxy = static_cast<IConstCaptureParam*>(
        metadata.CreateObject(name, DataModel::InterfaceIds::ConstCaptureParam, nullptr));
    if (!proxy)
        return std::numeric_limits<double>::quiet_NaN();
    // The value is copied out before the proxy is given back, since the proxy must not be used
    // after that.
    const double value = proxy->GetValue();
    EXPECT_TRUE(metadata.DestroyObject(proxy, DataModel::InterfaceIds::ConstCaptureParam));
    return value;
}

// Takes ownership of the iterator and deletes it. A null iterator, which CListFactory gives when
// it has no names, yields an empty list.
inline std::vector<std::string> Collect(Containers::IConstValueIterator<const char*>* iterator)
{
    std::vector<std::string> names;
    std::unique_ptr<Containers::IConstValueIterator<const char*>> owned(iterator);
    if (!owned)
        return names;
    // Begin must come first: a new CNamesIterator stands at its end and would yield nothing.
    for (owned->Begin(); !owned->IsAtEnd(); owned->Next())
        names.emplace_back(owned->GetValue());
    return names;
}

// Iterates over a fixed list of names.
class CNamesIterator : public Containers::IConstValueIterator<const char*>
{
public:
    // The position is taken from the member, since the parameter of the same name has already been
    // moved from. This relies on the list being declared before the position.
    explicit CNamesIterator(std::vector<const char*> names) : names(std::move(names)), at(this->names.size()) {}
    bool IsAtEnd() const override { return at >= names.size(); }
    void Stop() override { at = names.size(); }
    void Begin() override { at = 0; }
    void Next() override { ++at; }
    // Valid only while IsAtEnd is false, as the index is not checked.
    const char* GetValue() const override { return names[at]; }

private:
    // Only the pointers are kept, so the texts must outlive the iterator; string literals do.
    std::vector<const char*> names;
    std::size_t at;
};

// A factory offering a fixed list of names; CreateObject hands out `marker` for them.
class CListFactory : public Runtime::IClonableNamedObjectsFactory
{
public:
    CListFactory(std::vector<const char*> names, int* marker) : names(std::move(names)), marker(marker) {}
    // Names are compared by content, not by address. The interface id plays no part, so a known
    // name gives the marker for any interface.
    void* CreateObject(const char* name, const char*, System::IThreadInvoker*) const override
    {
        for (const char* offered : names)
            if (std::string(offered) == name)
                return marker;
        return nullptr;
    }
    // Frees nothing, since the marker belongs to the test; it just tells whether the object is the
    // one handed out.
    bool DestroyObject(void* object, const char*) const override { return object == marker; }
    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override
    {
        return names.empty() ? nullptr : new CNamesIterator(names);
    }
    Runtime::IClonableNamedObjectsFactory* Clone() const override { return new CListFactory(names, marker); }

private:
    std::vector<const char*> names;
    int* marker;
};

// A model param exposed as a dynamic object the way the persistence layer sees it: value
// interfaces, descriptor and value reader/writer. Its metadata is a clone of the given one.
struct STestParamObject
{
    explicit STestParamObject(const Runtime::IClonableNamedObjectsFactory* metadata, double value = 0.5)
    {
        param.GetInfo().Set(&info);
        param.GetInfo().SetMetadata(metadata);
        // The value is set once the descriptor and the metadata are in place.
        param.SetValue(value);
        // The same param serves both the read-only and the writable interface, so a change made
        // through one is seen through the other.
        object.AddInterface<DataModel::IConstCaptureParam>(&param, 0);
        object.AddInterface<DataModel::ICaptureParam>(&param, 0);
        object.AddInterface<DataModel::IConstObjectInfo>(static_cast<DataModel::IConstObjectInfo*>(&param.GetInfo()),
                                                         0);
        object.AddInterface<Serialization::IValueSerialize>(&rw, 0);
        object.AddInterface<Serialization::IValueSerializable>(&rw, 0);
        object.AddInterface<Serialization::IValueDeSerialize>(&rw, 0);
    }

    // Needs an object that has metadata, as the pointer is followed without a null check.
    const Runtime::INamedObjectsFactory& Metadata() const { return *param.GetInfo().GetMetadata(); }

    DataModel::Objects::CParamInfo info{2, 0, 1, 0.25, "Gain"};
    DataModel::Objects::CMTCaptureParam param;
    DataModel::Objects::CParamAttributeDeSerializer rw{param};
    // Declared last so that it is destroyed first, before the param and the reader/writer that its
    // interfaces point to.
    Runtime::CDynamicObject object;
};

} // namespace Velmo::Tests
