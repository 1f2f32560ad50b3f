#pragma once

namespace Velmo::Serialization {

class IReadDataStream;

// Restores only the value of a model object, not its identity.
class IValueDeSerialize
{
public:
    virtual bool DeSerializeValue(const IReadDataStream& stream) = 0;
    virtual ~IValueDeSerialize() = default;
};

} // namespace Velmo::Serialization
