/*
 * Holds a custom property's default value as an owned clone next to the common descriptor fields.
 * GetDefaultValue dereferences the pointer unchecked, so every constructor and setter has to leave
 * a value in place; an empty value object stands for having no default.
 */
#include "Velmo/DataModel/Objects/CustomPropertyInfo.h"

#include "Velmo/DataModel/Objects/EmptyDynamicPropertyValue.h"

namespace Velmo::DataModel::Objects
{

CCustomPropertyInfo::CCustomPropertyInfo(const char* name, const char* comment,
                                         const Runtime::IClonableNamedObjectsFactory* metadata)
    : CObjectInfo(name, comment, metadata), m_defaultValue(new CEmptyDynamicPropertyValue())
{
}

CCustomPropertyInfo::CCustomPropertyInfo(const CCustomPropertyInfo& source)
    : IConstObjectInfo(),
      IObjectInfo(),
      IConstCustomPropertyInfo(),
      CObjectInfo(source),
      m_defaultValue(source.m_defaultValue->Clone())
{
}

// Works from the interface alone, so any implementation can be the source; its default is cloned,
// not shared.
CCustomPropertyInfo::CCustomPropertyInfo(const IConstCustomPropertyInfo& source)
    : CObjectInfo(static_cast<const IConstObjectInfo&>(source)), m_defaultValue(source.GetDefaultValue().Clone())
{
}

CCustomPropertyInfo& CCustomPropertyInfo::operator=(const CCustomPropertyInfo& source)
{
    Assign(source);
    return *this;
}

const IDynamicPropertyValue& CCustomPropertyInfo::GetDefaultValue() const
{
    return *m_defaultValue;
}

void CCustomPropertyInfo::SetDefaultValue(const IDynamicPropertyValue& value)
{
    // Cloned before the old value goes: `value` may be our own default.
    m_defaultValue.reset(value.Clone());
    NotifyInfoChanged();
}

void CCustomPropertyInfo::CopyFrom(const IConstCustomPropertyInfo* source)
{
    // Cloned before any field changes: the source may be this descriptor, and a clone that throws
    // then leaves everything as it was.
    std::unique_ptr<IDynamicPropertyValue> defaultValue(source->GetDefaultValue().Clone());
    CopyObjectFields(*source, true);
    m_defaultValue = std::move(defaultValue);
    NotifyInfoChanged();
}

} // namespace Velmo::DataModel::Objects
