#pragma once

namespace Velmo::Serialization {

class IWriteDataStream;

// Saves only the value of a model object, not its identity.
class IValueSerialize
{
public:
    virtual bool SerializeValue(IWriteDataStream& stream) const = 0;
    virtual ~IValueSerialize() = default;
};

} // namespace Velmo::Serialization
