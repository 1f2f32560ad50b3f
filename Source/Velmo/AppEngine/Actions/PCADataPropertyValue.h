#pragma once

#include <cstdint>

#include "Velmo/AppEngine/Actions/PCAData.h"
#include "Velmo/DataModel/Objects/DynamicPropertyValue.h"

namespace Velmo::AppEngine::ModelActions
{

// The custom-property value that carries a principal-component model (item data, analysis and
// map) from PCAnalyze to PCProject and PCSynthesize, stored with the model state like any
// other value. Stored sizes are checked before anything is allocated: a stored value with
// impossible counts or a block of the wrong length is refused whole. One thread; not copyable
// (Clone makes copies).
class CPCADataPropertyValue : public virtual DataModel::Objects::IDynamicPropertyValue
{
public:
    static constexpr char ClassId[] = "{8A0BC79F-ADAB-4435-9537-FBEF9CBB138C}";
    // Most variables and most stored numbers a stored value may hold.
    static constexpr std::int64_t MaxVariables = 1024;
    static constexpr std::int64_t MaxValues = std::int64_t(1) << 24;

    CPCADataPropertyValue() = default;
    CPCADataPropertyValue(const CPCADataPropertyValue&) = delete;
    CPCADataPropertyValue& operator=(const CPCADataPropertyValue&) = delete;

    // Itself for its class id only.
    const void* GetInterface(const char* interfaceId) const override;
    void* GetInterface(const char* interfaceId) override;
    const char* GetTypeId() const override { return ClassId; }
    bool Serialize(Serialization::IWriteDataStream& stream) const override;
    // False, after a diagnostic, for a refused value (this one then stays as it was).
    bool DeSerialize(const Serialization::IReadDataStream& stream) override;
    // Copies data and analysis; the copy builds its own map.
    IDynamicPropertyValue* Clone() const override;
    // Same item data (shape and values).
    bool IsEqual(const IDynamicPropertyValue& other) const override;

    CPCAData& GetData() { return data; }
    const CPCAData& GetData() const { return data; }
    const CPCAMap& GetMap() const { return map; }

private:
    CPCAData data;
    CPCAMap map{&data};
};

} // namespace Velmo::AppEngine::ModelActions
