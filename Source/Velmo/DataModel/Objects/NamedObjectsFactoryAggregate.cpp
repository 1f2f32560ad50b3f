/*
 * Makes several factories act as one. Creation and destruction both walk the same owned list and
 * stop at the first factory that succeeds, so the order of Add calls decides which factory serves
 * a name that two of them know. Nothing records which factory made an object. Name listing joins
 * the iterators of the factories instead of stopping at one.
 */
#include "Velmo/DataModel/Objects/NamedObjectsFactoryAggregate.h"

#include "Velmo/Containers/ConstValueIteratorMux.h"

namespace Velmo::DataModel::Objects
{

CNamedObjectsFactoryAggregate::CNamedObjectsFactoryAggregate(const CNamedObjectsFactoryAggregate& source)
{
    factories.reserve(source.factories.size());
    // Cloning in list order keeps the precedence of the source in the copy.
    for (const auto& factory : source.factories)
        Add(factory->Clone());
}

CNamedObjectsFactoryAggregate::~CNamedObjectsFactoryAggregate() = default;

void CNamedObjectsFactoryAggregate::Add(Runtime::IClonableNamedObjectsFactory* factory)
{
    if (factory)
        factories.emplace_back(factory);
}

void* CNamedObjectsFactoryAggregate::CreateObject(const char* name, const char* interfaceId,
                                                  System::IThreadInvoker* clientInvoker) const
{
    if (!name || !interfaceId)
        return nullptr;
    for (const auto& factory : factories)
    {
        // Null means this factory cannot serve the name and interface, so the next one is tried.
        if (void* object = factory->CreateObject(name, interfaceId, clientInvoker))
            return object;
    }
    return nullptr;
}

bool CNamedObjectsFactoryAggregate::DestroyObject(void* object, const char* interfaceId) const
{
    if (!interfaceId)
        return false;
    for (const auto& factory : factories)
    {
        // The maker is not known here, so the object is offered to each factory until one accepts
        // it.
        if (factory->DestroyObject(object, interfaceId))
            return true;
    }
    return false;
}

Containers::IConstValueIterator<const char*>* CNamedObjectsFactoryAggregate::CreateNamesIterator() const
{
    // The caller takes over the mux, which is created even when the list is empty.
    auto* mux = new Containers::TConstValueIteratorStdMux<const char*>();
    for (const auto& factory : factories)
        mux->Add(factory->CreateNamesIterator());
    return mux;
}

Runtime::IClonableNamedObjectsFactory* CNamedObjectsFactoryAggregate::Clone() const
{
    return new CNamedObjectsFactoryAggregate(*this);
}

} // namespace Velmo::DataModel::Objects
