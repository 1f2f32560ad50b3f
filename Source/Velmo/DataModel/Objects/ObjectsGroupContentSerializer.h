#pragma once

#include "Velmo/DataModel/Objects/DataModelPersistencyPolicy.h"
#include "Velmo/DataModel/ObjectsGroup.h"
#include "Velmo/Serialization/DeSerialize.h"
#include "Velmo/Serialization/Serialize.h"

namespace Velmo::DataModel
{

// Writes the values of a group's members as one object: each member that offers a value
// serializer and passes the policy goes under its id. The group and the policy (null permits
// everything) are not owned.
class CObjectsGroupContentSerializer : public Serialization::ISerialize
{
public:
    CObjectsGroupContentSerializer(const IConstObjectsGroup* group, const IDataModelPersistencyPolicy* policy)
        : group(group), policy(policy)
    {
    }

    // False when a member has no value serializer or one of its admitted writes failed.
    bool Serialize(Serialization::IWriteDataStream& stream) const override;

private:
    const IConstObjectsGroup* group;
    const IDataModelPersistencyPolicy* policy;
};

// Reads the members' values back (objects with a persistence priority first) and records
// that the stream held the group's object at all.
class CObjectsGroupContentDeSerializer : public Serialization::IDeSerialize
{
public:
    CObjectsGroupContentDeSerializer(IConstObjectsGroup* group, const IDataModelPersistencyPolicy* policy)
        : group(group), policy(policy)
    {
    }

    // What the member reads give: false when any admitted member failed to read.
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;

    // Whether DeSerialize has run.
    bool WasFound() const { return found; }

private:
    bool found = false;
    IConstObjectsGroup* group;
    const IDataModelPersistencyPolicy* policy;
};

} // namespace Velmo::DataModel
