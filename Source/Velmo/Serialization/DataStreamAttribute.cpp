/*
 * Passes objects through a named stream value, or through the whole stream when the name is empty;
 * defined out of line because calling DeSerialize and Serialize needs both interfaces complete.
 */
#include "Velmo/Serialization/DataStreamAttribute.h"

#include "Velmo/Serialization/DeSerialize.h"
#include "Velmo/Serialization/Serialize.h"

namespace Velmo::Serialization {

bool CReadDataStreamAttribute::ReadObject(IDeSerialize& object) const
{
    if (m_name.IsEmpty())
        return object.DeSerialize(*m_stream);
    return m_stream->ReadObject(Name(), object);
}

bool CWriteDataStreamAttribute::WriteObject(const ISerialize& object)
{
    if (m_name.IsEmpty())
        return object.Serialize(*m_stream);
    return m_stream->WriteObject(Name(), object);
}

} // namespace Velmo::Serialization
