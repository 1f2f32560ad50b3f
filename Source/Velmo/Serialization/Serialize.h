#pragma once

namespace Velmo::Serialization {

class IWriteDataStream;

// An object that writes itself into a named-value stream.
class ISerialize
{
public:
    // Writes the object's values into `stream`; false when a write failed.
    virtual bool Serialize(IWriteDataStream& stream) const = 0;
    virtual ~ISerialize() = default;
};

} // namespace Velmo::Serialization
