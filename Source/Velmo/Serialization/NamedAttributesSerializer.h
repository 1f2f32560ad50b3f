#pragma once

#include "Velmo/Containers/NamedAttributes.h"
#include "Velmo/Serialization/DeSerialize.h"
#include "Velmo/Serialization/Serialize.h"

namespace Velmo::Serialization {

// Writes an attribute set as the object "namedValues": itemCount, then item0, item1, ...
// each holding "name" and "value", in ascending byte order of the names. The set is not
// owned.
class CNamedAttributesSerializer : public virtual ISerialize
{
public:
    explicit CNamedAttributesSerializer(const Containers::IConstNamedAttributes& attributes) : m_attributes(&attributes) {}

    bool Serialize(IWriteDataStream& stream) const override;

private:
    const Containers::IConstNamedAttributes* m_attributes;
};

// Reads an attribute set back. The set is replaced by what was read; a failed read of a
// complete stream leaves it empty. A partial stream updates the current pairs, taken in
// ascending name order, by position. The set is not owned.
class CNamedAttributesDeSerializer : public virtual IDeSerialize
{
public:
    explicit CNamedAttributesDeSerializer(Containers::INamedAttributes& attributes) : m_attributes(&attributes) {}

    bool DeSerialize(const IReadDataStream& stream) override;

private:
    Containers::INamedAttributes* m_attributes;
};

} // namespace Velmo::Serialization
