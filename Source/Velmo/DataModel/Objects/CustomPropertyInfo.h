#pragma once

#include <memory>

#include "Velmo/DataModel/ObjectInfo.h"
#include "Velmo/DataModel/Objects/ConstCustomPropertyInfo.h"

namespace Velmo::DataModel::Objects
{

// Descriptor of a custom property: the common part and an owned default value,
// an empty value unless set or copied. Not thread-safe.
class CCustomPropertyInfo : public CObjectInfo, public virtual IConstCustomPropertyInfo
{
public:
    CCustomPropertyInfo(const char* name = nullptr, const char* comment = nullptr,
                        const Runtime::IClonableNamedObjectsFactory* metadata = nullptr);
    CCustomPropertyInfo(const CCustomPropertyInfo& source);
    explicit CCustomPropertyInfo(const IConstCustomPropertyInfo& source);
    // Copies through CopyFrom: one notification.
    CCustomPropertyInfo& operator=(const CCustomPropertyInfo& source);

    const IDynamicPropertyValue& GetDefaultValue() const override;

    // Keeps a clone of `value`; always notifies.
    void SetDefaultValue(const IDynamicPropertyValue& value);
    using CObjectInfo::CopyFrom;
    // Name, comment, metadata clone and a clone of the default value; one
    // notification.
    void CopyFrom(const IConstCustomPropertyInfo* source);

    using CObjectInfo::Assign;
    void Assign(const CCustomPropertyInfo& source) { CopyFrom(static_cast<const IConstCustomPropertyInfo*>(&source)); }

private:
    std::unique_ptr<IDynamicPropertyValue> m_defaultValue;
};

} // namespace Velmo::DataModel::Objects
