#pragma once

#include <cstring>

#include "Velmo/Core/Ownership.h"
#include "Velmo/Runtime/ObjectsFactory.h"
#include "Velmo/Runtime/TypeIds.h"
#include "Velmo/Serialization/DeSerialize.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/TypeSerializer.h"

namespace Velmo::Math {

// Reads a typed object (see Serialization::CTypeSerializer) into a TOwnershipWithClone
// holder without ever modifying an object the holder does not own: an owned object of the
// stored class reads in place; a borrowed one is cloned first when a partial stream names no
// class; otherwise a new object of the stored class is made through the registry. On success
// the holder takes the result with ownership 1; on failure anything made here is destroyed
// and the holder is unchanged.
//
// A stored null ("isNull" true) counts as a failed read: the members of compositions and
// proxies are never null, so the owner falls back on its default instead.
template <class T>
class TOwnershipWithCloneTypeDeSerializer : public virtual Serialization::IDeSerialize
{
public:
    explicit TOwnershipWithCloneTypeDeSerializer(Core::TOwnershipWithClone<T>& holder) : m_holder(holder) {}

    bool DeSerialize(const Serialization::IReadDataStream& stream) override
    {
        const bool partial = stream.IsPartial();
        bool isNull = false;
        if (stream.ReadBool("isNull", &isNull))
        {
            if (isNull)
                return false;
        }
        else if (!partial)
            return false;

        T* current = m_holder.object;
        const bool owned = m_holder.ownership == 1;
        char* type = nullptr;
        if (!stream.ReadString("type", &type))
        {
            if (!partial || current == nullptr)
                return false;
            const char* classId = current->GetTypeId();
            if (owned)
                return Serialization::Detail::ReadTypedContent(stream, classId, *current);
            return Adopt(stream, current->Clone(), classId);
        }

        bool result = false;
        const char* currentType = current != nullptr ? current->GetTypeId() : nullptr;
        if (owned && currentType != nullptr && std::strcmp(currentType, type) == 0)
            result = Serialization::Detail::ReadTypedContent(stream, type, *current);
        else
        {
            const char* interfaceId = Runtime::TInterfaceId<T>::Get();
            T* created = static_cast<T*>(Runtime::CreateObject(type, interfaceId));
            if (created == nullptr)
                Serialization::Detail::LogUnknownType(type, interfaceId);
            else
                result = Adopt(stream, created, type);
        }
        delete[] type;
        return result;
    }

private:
    // Lets a new object read the content; the holder takes it only when that succeeded.
    bool Adopt(const Serialization::IReadDataStream& stream, T* object, const char* classId)
    {
        if (object == nullptr)
            return false;
        if (!Serialization::Detail::ReadTypedContent(stream, classId, *object))
        {
            delete object;
            return false;
        }
        m_holder.Set(object, 1);
        return true;
    }

    Core::TOwnershipWithClone<T>& m_holder;
};

} // namespace Velmo::Math
