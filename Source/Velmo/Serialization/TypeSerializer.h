#pragma once

// Typed objects: objects whose concrete class is only known at run time, stored so that a
// reader can recreate them through the object factory registry. Keys inside the typed
// object: "isNull" (bool), "type" (the class id) and the content, a child whose name is the
// safe Base64 form of "content" followed by the class id ("content" alone is still read).

#include "Velmo/Core/CharString.h"
#include "Velmo/Serialization/DeSerialize.h"
#include "Velmo/Serialization/ReadDataStream.h"
#include "Velmo/Serialization/Serialize.h"
#include "Velmo/Serialization/TypeSerializable.h"
#include "Velmo/Serialization/WriteDataStream.h"

namespace Velmo::Serialization {

// Writes a typed object, or the null marker when it holds none. The object is not owned.
class CTypeSerializer : public virtual ISerialize
{
public:
    explicit CTypeSerializer(const ITypeSerializable* object = nullptr) : m_object(object) {}

    void SetObject(const ITypeSerializable* object) { m_object = object; }
    const ITypeSerializable* GetObject() const { return m_object; }

    bool Serialize(IWriteDataStream& stream) const override;

private:
    const ITypeSerializable* m_object;
};

// Finds out whether a stream holds a typed object at all, so that an owner reading a partial
// stream does not replace its object with nothing. Always succeeds.
class CTypeDeSerializerTester : public virtual IDeSerialize
{
public:
    bool DeSerialize(const IReadDataStream& stream) override;

    bool WasPartial() const { return m_partial; }
    bool HasRun() const { return m_ran; }
    // Only looked for in partial streams.
    bool HasIsNull() const { return m_hasIsNull; }
    bool HasType() const { return m_hasType; }

private:
    bool m_partial = false;
    bool m_ran = false;
    bool m_hasIsNull = false;
    bool m_hasType = false;
};

namespace Detail {

// Name of the content child of a typed object of class `classId`.
Core::CCharString TypedContentName(const char* classId);
// Lets `object` read the content stored for `classId`, under the encoded name or, failing
// that, under "content".
bool ReadTypedContent(const IReadDataStream& stream, const char* classId, IDeSerialize& object);
// Log line for a stored type that the registry cannot create.
void LogUnknownType(const char* classId, const char* interfaceId);

} // namespace Detail

} // namespace Velmo::Serialization
