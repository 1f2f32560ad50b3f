#pragma once

#include <cstring>
#include <new>

#include "Velmo/Runtime/TypeIds.h"

namespace Velmo::Runtime {

// Builds objects of a class named by its class id, handed out through an interface id.
class IObjectFactory
{
public:
    // A new object of class `classId` as a pointer to its `interfaceId` interface, owned by
    // the caller; null when the factory does not make that pair or allocation failed.
    virtual void* CreateObject(const char* classId, const char* interfaceId) = 0;
    virtual ~IObjectFactory() = default;
};

namespace Detail {
inline bool SameId(const char* a, const char* b) noexcept
{
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}
} // namespace Detail

// Factory of the concrete class C offered through the interface I (C itself when the class
// is registered under its own id). Stateless: one static instance per pair, usable from
// any thread.
template <class C, class I>
class TObjectFactory : public virtual IObjectFactory
{
public:
    static IObjectFactory* GetFactory()
    {
        static TObjectFactory instance;
        return &instance;
    }

    void* CreateObject(const char* classId, const char* interfaceId) override
    {
        if (!Detail::SameId(classId, TClassId<C>::Get()) || !Detail::SameId(interfaceId, TInterfaceId<I>::Get()))
            return nullptr;
        // Value-initialized, so primitive types start at zero.
        C* object = new (std::nothrow) C();
        if (object == nullptr)
            return nullptr;
        return static_cast<I*>(object);
    }

    // Destroys an object this factory made, through I's destructor; false when
    // `interfaceId` is not I's id.
    virtual bool DestroyObject(const char* interfaceId, void* object)
    {
        if (!Detail::SameId(interfaceId, TInterfaceId<I>::Get()))
            return false;
        delete static_cast<I*>(object);
        return true;
    }
};

} // namespace Velmo::Runtime
