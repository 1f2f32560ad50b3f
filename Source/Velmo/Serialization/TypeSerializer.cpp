/*
 * Writes a typed object as a null flag, a class id and a content child, and supplies the matching
 * read helpers. Writer and reader both build the child's name through TypedContentName, so
 * changing that encoding cuts readers off from content already stored under it. The tester probes
 * a partial stream for the flag and the type without reading content.
 */
#include "Velmo/Serialization/TypeSerializer.h"

#include <cstdio>
#include <cstring>

#include "Velmo/CoreUtilities/Base64.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::Serialization {

bool CTypeSerializer::Serialize(IWriteDataStream& stream) const
{
    if (!stream.WriteBool("isNull", m_object == nullptr))
        return false;
    if (m_object == nullptr)
        return true;
    const char* classId = m_object->GetTypeId();
    if (classId == nullptr)
        return true;
    if (!stream.WriteString("type", classId))
        return false;
    return stream.WriteObject(Detail::TypedContentName(classId).GetCString(), *m_object);
}

bool CTypeDeSerializerTester::DeSerialize(const IReadDataStream& stream)
{
    m_partial = stream.IsPartial();
    m_ran = true;
    if (m_partial)
    {
        bool isNull = false;
        m_hasIsNull = stream.ReadBool("isNull", &isNull);
        char* type = nullptr;
        m_hasType = stream.ReadString("type", &type);
        // Just the presence of the text matters; deleting a null pointer is harmless when nothing
        // was read.
        delete[] type;
    }
    return true;
}

namespace Detail {

Core::CCharString TypedContentName(const char* classId)
{
    // Class id "Box" gives the plain text "contentBox", which is then encoded.
    Core::CCharString plain("content");
    plain.Append(classId, false);
    Core::CCharString name;
    name.Adopt(CoreUtilities::Base64EncodeSafe(plain.GetCString(), static_cast<std::uint64_t>(plain.GetLength())));
    return name;
}

bool ReadTypedContent(const IReadDataStream& stream, const char* classId, IDeSerialize& object)
{
    if (stream.ReadObject(TypedContentName(classId).GetCString(), object))
        return true;
    return stream.ReadObject("content", object);
}

void LogUnknownType(const char* classId, const char* interfaceId)
{
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
        "stored type \"%s\" is not registered for interface %s",
        classId != nullptr ? classId : "(null)", interfaceId != nullptr ? interfaceId : "(null)");
}

} // namespace Detail

} // namespace Velmo::Serialization
