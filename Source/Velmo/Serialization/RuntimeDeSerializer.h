#pragma once

#include <cstring>

#include "Velmo/Core/Command.h"
#include "Velmo/Runtime/ObjectsFactory.h"
#include "Velmo/Runtime/TypeIds.h"
#include "Velmo/Serialization/TypeSerializer.h"

namespace Velmo::Serialization {

// Reads a typed object (see CTypeSerializer) into the caller's T* slot. An object of the
// stored class already in the slot reads its content in place; otherwise a new object is
// created through the registry for T's interface id and replaces the slot's object. A stored
// "type" that the registry cannot create empties the slot and fails.
//
// Ownership of the slot's object: with ownership 1 (the default) the slot owns its object and
// an object this deserializer takes out of the slot (replaced, or cleared by "isNull" or an
// unknown type) is destroyed here, so nothing leaks; the caller must not destroy it again.
// With ownership 0 the replaced object is left to the caller (a holder that shares it).
// The callback (not owned) hears of each object created, before it reads its content.
template <class T>
class TRuntimeDeSerializer : public virtual IDeSerialize
{
public:
    explicit TRuntimeDeSerializer(T** slot = nullptr, Core::TIArgCommand<T*>* callback = nullptr, int ownership = 1)
        : m_slot(slot), m_callback(callback), m_ownership(ownership)
    {
    }

    void SetSlot(T** slot) { m_slot = slot; }
    T** GetSlot() const { return m_slot; }

    bool DeSerialize(const IReadDataStream& stream) override
    {
        if (m_slot == nullptr)
            return false;

        bool isNull = false;
        if (stream.ReadBool("isNull", &isNull))
        {
            if (isNull)
            {
                Replace(nullptr);
                return true;
            }
        }
        else if (!stream.IsPartial())
            return false;

        char* type = nullptr;
        if (!stream.ReadString("type", &type))
        {
            if (!stream.IsPartial() || *m_slot == nullptr)
                return false;
            return ReadContent(stream, **m_slot, (*m_slot)->GetTypeId());
        }

        bool result = false;
        T* current = *m_slot;
        const char* currentType = current != nullptr ? current->GetTypeId() : nullptr;
        if (type != nullptr && currentType != nullptr && std::strcmp(type, currentType) == 0)
            result = ReadContent(stream, *current, type);
        else
        {
            const char* interfaceId = Runtime::TInterfaceId<T>::Get();
            T* created = type != nullptr ? static_cast<T*>(Runtime::CreateObject(type, interfaceId)) : nullptr;
            if (created == nullptr)
                Detail::LogUnknownType(type, interfaceId);
            else
            {
                if (m_callback != nullptr)
                    m_callback->Execute(created);
                result = ReadContent(stream, *created, type);
                if (!result)
                {
                    delete created;
                    created = nullptr;
                }
            }
            Replace(created);
        }
        delete[] type;
        return result;
    }

private:
    static bool ReadContent(const IReadDataStream& stream, T& object, const char* classId)
    {
        return Detail::ReadTypedContent(stream, classId, object);
    }

    void Replace(T* object)
    {
        T* previous = *m_slot;
        *m_slot = object;
        if (m_ownership == 1 && previous != nullptr && previous != object)
            delete previous;
    }

    T** m_slot;
    Core::TIArgCommand<T*>* m_callback;
    int m_ownership;
};

} // namespace Velmo::Serialization
