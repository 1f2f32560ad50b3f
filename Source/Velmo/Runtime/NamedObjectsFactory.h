#pragma once

#include "Velmo/Containers/ConstValueIterator.h"

namespace Velmo::System
{
class IThreadInvoker;
}

namespace Velmo::Runtime
{

// Hands out objects standing for named objects (metadata attributes, loaders),
// seen through a requested interface. Readers create, read and destroy.
class INamedObjectsFactory
{
public:
    static constexpr char InterfaceId[] = "{DAAB4E88-C323-49DE-A272-A0BB8AD91134}";
    static constexpr char InterfaceName[] = "INamedObjectsFactory";

    // A new object for `name` through `interfaceId`, owned by the caller (give it
    // back to DestroyObject); null when there is no such object or interface.
    virtual void* CreateObject(const char* name, const char* interfaceId,
                               System::IThreadInvoker* clientInvoker) const = 0;
    // Destroys an object from CreateObject made with the same interface id;
    // false when this factory cannot.
    virtual bool DestroyObject(void* object, const char* interfaceId) const = 0;
    // A new iterator over the offered names, owned by the caller, or null.
    virtual Containers::IConstValueIterator<const char*>* CreateNamesIterator() const = 0;
    virtual ~INamedObjectsFactory() = default;
};

} // namespace Velmo::Runtime
