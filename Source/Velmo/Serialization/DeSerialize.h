#pragma once

namespace Velmo::Serialization {

class IReadDataStream;

// An object that reads itself back from a named-value stream.
class IDeSerialize
{
public:
    // Reads the object's values from `stream`. On a partial stream a missing value keeps
    // the object's current one and is no failure.
    virtual bool DeSerialize(const IReadDataStream& stream) = 0;
    virtual ~IDeSerialize() = default;
};

} // namespace Velmo::Serialization
