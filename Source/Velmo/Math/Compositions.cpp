/*
 * Creates, writes and reloads objects that apply a one-variable function to the result of an inner
 * constant or two-variable function. Both members travel as nested typed objects: writing wraps
 * the held object in a type serializer, and reading goes through ReadHolder, which lets a
 * deserializer work on the ownership holder. When a key of a complete stream cannot be read, a
 * default is put in its holder, so evaluation needs no null checks.
 */
#include "Velmo/Math/Compositions.h"

#include "Velmo/Math/DefaultMembers.h"
#include "Velmo/Math/OwnershipWithCloneTypeDeSerializer.h"
#include "Velmo/Runtime/StaticFactory.h"
#include "Velmo/Serialization/TypeSerializer.h"

namespace Velmo::Math {

namespace {

template <class T>
bool ReadHolder(const Serialization::IReadDataStream& stream, const char* key, Core::TOwnershipWithClone<T>& holder)
{
    TOwnershipWithCloneTypeDeSerializer<T> reader(holder);
    return stream.ReadObject(key, reader);
}

} // namespace

// Flag 1 makes the holder an owner, so the shared Identity is cloned first; the shared instance
// itself may only be held with flag 0, as the other class does.
CConstantComposition::CConstantComposition()
    : m_function(Detail::SharedIdentity()->Clone(), 1), m_constFunction(new CConstant(0.0), 1)
{
}

bool CConstantComposition::Serialize(Serialization::IWriteDataStream& stream) const
{
    bool written = stream.WriteObject("function", Serialization::CTypeSerializer(m_function.object));
    // The write stands left of &&, so the second member is written even when the first one failed.
    written = stream.WriteObject("constFunction", Serialization::CTypeSerializer(m_constFunction.object)) && written;
    return written;
}

bool CConstantComposition::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool partial = stream.IsPartial();
    const bool functionRead = ReadHolder(stream, "function", m_function);
    // On a partial stream an unread key does not bring in the default.
    if (!functionRead && !partial)
        m_function.Set(Detail::SharedIdentity(), 0);
    const bool constantRead = ReadHolder(stream, "constFunction", m_constFunction);
    if (!constantRead && !partial)
        m_constFunction.Set(new CConstant(0.0), 1);
    return functionRead && constantRead;
}

CBinaryFunctionComposition::CBinaryFunctionComposition()
    : m_function(Detail::SharedIdentity(), 0), m_binaryFunction(Detail::SharedAverage(), 0)
{
}

bool CBinaryFunctionComposition::Serialize(Serialization::IWriteDataStream& stream) const
{
    bool written = stream.WriteObject("function", Serialization::CTypeSerializer(m_function.object));
    written = stream.WriteObject("binaryFunction", Serialization::CTypeSerializer(m_binaryFunction.object)) && written;
    return written;
}

bool CBinaryFunctionComposition::DeSerialize(const Serialization::IReadDataStream& stream)
{
    const bool partial = stream.IsPartial();
    const bool functionRead = ReadHolder(stream, "function", m_function);
    if (!functionRead && !partial)
        m_function.Set(Detail::SharedIdentity(), 0);
    const bool binaryRead = ReadHolder(stream, "binaryFunction", m_binaryFunction);
    if (!binaryRead && !partial)
        m_binaryFunction.Set(Detail::SharedAverage(), 0);
    return (functionRead && binaryRead) || partial;
}

} // namespace Velmo::Math

template struct Velmo::Runtime::TStaticFactory<Velmo::Math::CConstantComposition, Velmo::Math::IConstant>;
template struct Velmo::Runtime::TStaticFactory<Velmo::Math::CBinaryFunctionComposition, Velmo::Math::IBinaryFunction>;
