/*
 * Saves and restores a group's content by passing it with the policy to shared helpers; a null
 * group fails both ways.
 */
#include "Velmo/DataModel/Objects/ObjectsGroupContentSerializer.h"

#include "Velmo/DataModel/Objects/MetaAttributes.h"

namespace Velmo::DataModel
{

bool CObjectsGroupContentSerializer::Serialize(Serialization::IWriteDataStream& stream) const
{
    return group != nullptr && SaveObjectsWithMetadata(stream, group->GetContent(), policy);
}

bool CObjectsGroupContentDeSerializer::DeSerialize(const Serialization::IReadDataStream& stream)
{
    // Set before anything can fail, so it records the call and not its success.
    found = true;
    return group != nullptr && RestoreObjectsWithMetadata(stream, group->GetContent(), policy);
}

} // namespace Velmo::DataModel
