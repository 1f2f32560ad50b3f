#pragma once

#include "Velmo/DataModel/Objects/DataModelPersistencyPolicy.h"
#include "Velmo/DataModel/ObjectsGroup.h"
#include "Velmo/Serialization/ValueSerializable.h"

namespace Velmo::DataModel
{

// The value of an objects group: its members' values as one object. The group and the
// policy (null permits everything) are not owned. Same thread as the group.
class CObjectsGroupContentValueSerializer : public virtual Serialization::IValueSerialize
{
public:
    CObjectsGroupContentValueSerializer(const IConstObjectsGroup& group, const IDataModelPersistencyPolicy* policy)
        : readGroup(group), policy(policy)
    {
    }
    CObjectsGroupContentValueSerializer(const CObjectsGroupContentValueSerializer&) = delete;
    CObjectsGroupContentValueSerializer& operator=(const CObjectsGroupContentValueSerializer&) = delete;

    bool SerializeValue(Serialization::IWriteDataStream& stream) const override;

protected:
    const IDataModelPersistencyPolicy* GetPolicy() const { return policy; }

private:
    const IConstObjectsGroup& readGroup;
    const IDataModelPersistencyPolicy* policy;
};

// Writes and reads the value of a writable group. When the stream holds no object for the
// group, the members read from an empty stream with the same partial flag and context, so
// each applies its own missing-value rule (reset to its default unless the stream is
// partial); the result is then false.
class CObjectsGroupContentValueDeSerializer : public CObjectsGroupContentValueSerializer,
                                              public virtual Serialization::IValueSerializable
{
public:
    CObjectsGroupContentValueDeSerializer(IObjectsGroup& group, const IDataModelPersistencyPolicy* policy)
        : CObjectsGroupContentValueSerializer(group, policy), writeGroup(group)
    {
    }

    bool DeSerializeValue(const Serialization::IReadDataStream& stream) override;

private:
    IObjectsGroup& writeGroup;
};

} // namespace Velmo::DataModel
