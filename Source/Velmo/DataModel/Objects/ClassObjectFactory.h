#pragma once

#include <new>
#include <string>

#include "Velmo/Runtime/ClonableNamedObjectsFactory.h"
#include "Velmo/Runtime/ObjectFactory.h"
#include "Velmo/Runtime/TypeIds.h"

namespace Velmo::DataModel::Objects
{

// A named-objects factory that answers one name: it creates a new C, seen as I, when asked
// for that name through I's interface id, and nothing otherwise (a file-loader entry of
// metadata, for instance). Copies and clones keep the name. Immutable once built, so any
// thread may create objects through it.
template <class I, class C>
class TClassObjectFactory : public virtual Runtime::IClonableNamedObjectsFactory
{
public:
    explicit TClassObjectFactory(const char* name) : name(name != nullptr ? name : "") {}
    TClassObjectFactory(const TClassObjectFactory& source) = default;
    TClassObjectFactory& operator=(const TClassObjectFactory&) = delete;

    const char* GetName() const { return name.c_str(); }

    void* CreateObject(const char* objectName, const char* interfaceId,
                       System::IThreadInvoker* clientInvoker) const override
    {
        if (!Runtime::Detail::SameId(interfaceId, Runtime::TInterfaceId<I>::Get()) || objectName == nullptr ||
            name != objectName)
            return nullptr;
        C* object = new (std::nothrow) C();
        return object != nullptr ? static_cast<I*>(object) : nullptr;
    }

    bool DestroyObject(void* object, const char* interfaceId) const override
    {
        if (!Runtime::Detail::SameId(interfaceId, Runtime::TInterfaceId<I>::Get()))
            return false;
        delete static_cast<I*>(object);
        return true;
    }

    Containers::IConstValueIterator<const char*>* CreateNamesIterator() const override
    {
        return new CNameIterator(name.c_str());
    }

    Runtime::IClonableNamedObjectsFactory* Clone() const override { return new TClassObjectFactory(*this); }

private:
    // Iterates over the one name; the factory must outlive it.
    class CNameIterator : public Containers::IConstValueIterator<const char*>
    {
    public:
        explicit CNameIterator(const char* name) : name(name) {}
        bool IsAtEnd() const override { return atEnd; }
        void Stop() override { atEnd = true; }
        void Begin() override { atEnd = false; }
        void Next() override { atEnd = true; }
        const char* GetValue() const override { return name; }

    private:
        const char* name;
        bool atEnd = true;
    };

    std::string name;
};

} // namespace Velmo::DataModel::Objects
