#pragma once

#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"

namespace Velmo::DataModel::Objects
{

// The custom-property value that holds nothing: the default value of every
// custom-property descriptor. Registered in the object factory registry so a
// saved empty value is created back by its class id. Stateless and copyable.
class CEmptyDynamicPropertyValue : public virtual IDynamicPropertyValue
{
public:
    static constexpr char ClassId[] = "{161949FE-1A10-44e5-80F6-0B946CA65F5B}";

    // Itself for its own class id, else null.
    const void* GetInterface(const char* interfaceId) const override;
    void* GetInterface(const char* interfaceId) override;

    const char* GetTypeId() const override { return ClassId; }
    // Writes and reads nothing.
    bool Serialize(Serialization::IWriteDataStream& stream) const override { return true; }
    bool DeSerialize(const Serialization::IReadDataStream& stream) override { return true; }

    IDynamicPropertyValue* Clone() const override;
    // True when `other` is empty too.
    bool IsEqual(const IDynamicPropertyValue& other) const override;
};

} // namespace Velmo::DataModel::Objects
