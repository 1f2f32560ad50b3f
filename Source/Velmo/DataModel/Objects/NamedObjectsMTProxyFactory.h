#pragma once

#include "Velmo/Runtime/ConstDynamicObjectsDictionary.h"
#include "Velmo/Runtime/NamedObjectsFactory.h"
#include "Velmo/System/ThreadInvoker.h"

namespace Velmo::DataModel::Objects
{

// Hands out, for a named object of a dictionary, a new proxy of one of its interfaces: the
// proxy runs every access to the real object through `ownerInvoker` and announces changes
// through the caller's invoker (at once without one). Interfaces that can be proxied: the
// five value kinds (writable, read-only and their proxy interfaces), IConstAction,
// IConstObjectInfo, IValueChangedEventProvider and the three value-serialization
// interfaces; any other id gives null. A light object that owns nothing: the dictionary
// (which must not change meanwhile), the invoker and every proxied object outlive the
// proxies it makes.
class CNamedObjectsMTProxyFactory : public virtual Runtime::INamedObjectsFactory
{
public:
    CNamedObjectsMTProxyFactory(const Runtime::IConstDynamicObjectsDictionary* source,
                                System::IThreadInvoker* ownerInvoker);

    void* CreateObject(const char* name, const char* interfaceId,
                       System::IThreadInvoker* clientInvoker) const override;
    // Destroys a proxy made for `interfaceId` (null is left alone); false for an id that
    // cannot be proxied.
    bool DestroyObject(void* object, const char* interfaceId) const override;
    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override;

private:
    const Runtime::IConstDynamicObjectsDictionary* source;
    System::IThreadInvoker* ownerInvoker;
};

} // namespace Velmo::DataModel::Objects
