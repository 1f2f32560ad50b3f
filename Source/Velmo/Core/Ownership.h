#pragma once

#include <type_traits>

#include "Velmo/Core/Destroy.h"

namespace Velmo::Core
{

// A pointer with an explicit ownership flag: ownership 1 means the holder
// destroys the object, any other value means the object is borrowed.
// The holder never copies the object, so it is not copyable itself.
template <class T>
class TOwnership : public virtual IVoid
{
public:
    TOwnership() = default;
    TOwnership(T* object, int ownership) : object(object), ownership(ownership) {}

    TOwnership(const TOwnership&) = delete;
    TOwnership& operator=(const TOwnership&) = delete;

    ~TOwnership() override
    {
        if (ownership == 1 && object)
            delete object;
    }

    // Destroys the held object when it is owned and is not the new one, then
    // takes the new pair. Setting the held object again only changes the flag.
    void Set(T* newObject, int newOwnership)
    {
        if (ownership == 1 && object && object != newObject)
            delete object;
        ownership = newOwnership;
        object = newObject;
    }

    bool IsValid() const { return object != nullptr; }

    const void* GetVoid() const override { return object; }
    void* GetVoid() override { return const_cast<std::remove_const_t<T>*>(object); }

    T* object = nullptr;
    int ownership = 0;
};

// An owning holder whose copies hold clones made by the object's own Clone().
template <class T>
class TOwnershipWithClone : public TOwnership<T>
{
public:
    TOwnershipWithClone() = default;
    TOwnershipWithClone(T* object, int ownership) : TOwnership<T>(object, ownership) {}

    TOwnershipWithClone(const TOwnershipWithClone& source) : TOwnership<T>()
    {
        this->Set(source.object ? source.object->Clone() : nullptr, 1);
    }

    TOwnershipWithClone& operator=(const TOwnershipWithClone& source)
    {
        if (this != &source)
            this->Set(source.object ? source.object->Clone() : nullptr, 1);
        return *this;
    }
};

} // namespace Velmo::Core
