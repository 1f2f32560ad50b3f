#pragma once

#include <memory>

#include "Velmo/Core/Ownership.h"
#include "Velmo/Core/TextHash.h"
#include "Velmo/Runtime/TypeIds.h"

namespace Velmo::Runtime
{

// An object that hands out its interfaces by interface id.
class IDynamicObject
{
public:
    static constexpr char InterfaceId[] = "{D8677D56-C42F-4831-BB39-F0F1036244A9}";
    static constexpr char InterfaceName[] = "Runtime::IDynamicObject";

    // The object seen through the interface `interfaceId`, or null.
    virtual const void* GetInterface(const char* interfaceId) const = 0;
    virtual void* GetInterface(const char* interfaceId) = 0;
    virtual ~IDynamicObject() = default;
};

// A bag of interface pointers keyed by interface id. Its creator adds every interface
// once, then it is only queried. Interfaces added with ownership 1 die with it; the others
// must outlive it. It does not check that a pointer is of the interface it is filed under:
// whoever adds it vouches for it. No lock; not copyable.
class CDynamicObject : public virtual IDynamicObject
{
public:
    CDynamicObject() : CDynamicObject(4) {}
    // `bucketCount`: the number of interfaces about to be added, so that adding them
    // does not rehash.
    explicit CDynamicObject(int bucketCount);
    CDynamicObject(const CDynamicObject&) = delete;
    CDynamicObject& operator=(const CDynamicObject&) = delete;
    ~CDynamicObject() override;

    // Files the holder under `interfaceId` and takes it over in every case: a null or
    // empty id, or one already present (the first entry stays), destroys the holder (and
    // so an owned interface object) and gives false.
    template <class I>
    bool AddInterface(Core::TOwnership<I>* holder, const char* interfaceId)
    {
        return AddHolder(holder, interfaceId, false);
    }

    // Files `object` under I's interface id.
    template <class I>
    bool AddInterface(I* object, int ownership)
    {
        return AddHolder(new Core::TOwnership<I>(object, ownership), TInterfaceId<I>::Get(), true);
    }

    const void* GetInterface(const char* interfaceId) const override;
    void* GetInterface(const char* interfaceId) override;

private:
    struct SEntry
    {
        std::unique_ptr<char[]> key; // the map's key points into this copy (null: into a lasting id)
        std::unique_ptr<Core::IVoid> holder;
    };

    // The map lives in the source file so that its header stays out of every includer.
    struct CMap;

    // `lasting`: the id is a text of static storage (an interface's own id), which the map
    // keys on as it is; any other id is copied first.
    bool AddHolder(Core::IVoid* holder, const char* interfaceId, bool lasting);

    std::unique_ptr<CMap> m_interfaces;
};

} // namespace Velmo::Runtime
