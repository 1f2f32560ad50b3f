#pragma once

#include <memory>
#include <vector>

#include "Velmo/Runtime/ClonableNamedObjectsFactory.h"

namespace Velmo::DataModel::Objects
{

// A list of named-objects factories asked in insertion order: the first factory that
// answers wins. Owns its factories; copies clone every one. Not locked: filled before it is
// shared, then only read.
class CNamedObjectsFactoryAggregate : public virtual Runtime::IClonableNamedObjectsFactory
{
public:
    CNamedObjectsFactoryAggregate() = default;
    CNamedObjectsFactoryAggregate(const CNamedObjectsFactoryAggregate& source);
    CNamedObjectsFactoryAggregate& operator=(const CNamedObjectsFactoryAggregate&) = delete;
    ~CNamedObjectsFactoryAggregate() override;

    // Appends a factory (taken over; null is ignored).
    void Add(Runtime::IClonableNamedObjectsFactory* factory);

    void* CreateObject(const char* name, const char* interfaceId,
                       System::IThreadInvoker* clientInvoker) const override;
    bool DestroyObject(void* object, const char* interfaceId) const override;
    // The names of every factory that offers names, in list order.
    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override;
    Runtime::IClonableNamedObjectsFactory* Clone() const override;

private:
    std::vector<std::unique_ptr<Runtime::IClonableNamedObjectsFactory>> factories;
};

} // namespace Velmo::DataModel::Objects
