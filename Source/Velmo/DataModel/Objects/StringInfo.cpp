/*
 * Adds an owned default text to the common descriptor fields. Construction, assignment and
 * CopyFrom all duplicate that text, so no two descriptors share a buffer. Changes made through
 * SetDefaultValue and CopyFrom end in NotifyInfoChanged, after the new text is in place.
 */
#include "Velmo/DataModel/Objects/StringInfo.h"

namespace Velmo::DataModel::Objects
{

CStringInfo::CStringInfo(const char* name, const char* comment, const char* defaultValue,
                         const Runtime::IClonableNamedObjectsFactory* metadata)
    : CObjectInfo(name, comment, metadata), m_defaultValue(DataModel::Detail::CopyInfoText(defaultValue))
{
}

// The virtual bases are built by the most derived class and hold nothing to copy here; the text
// needs a new buffer because a unique_ptr cannot be copied.
CStringInfo::CStringInfo(const CStringInfo& source)
    : IConstObjectInfo(),
      IObjectInfo(),
      IConstStringInfo(),
      IStringInfo(),
      CObjectInfo(source),
      m_defaultValue(DataModel::Detail::CopyInfoText(source.m_defaultValue.get()))
{
}

CStringInfo::CStringInfo(const IConstStringInfo& source)
    : CObjectInfo(static_cast<const IConstObjectInfo&>(source)),
      m_defaultValue(DataModel::Detail::CopyInfoText(source.GetDefaultValue()))
{
}

CStringInfo& CStringInfo::operator=(const CStringInfo& source)
{
    Assign(source);
    return *this;
}

const char* CStringInfo::GetDefaultValue() const
{
    return DataModel::Detail::InfoText(m_defaultValue);
}

void CStringInfo::SetDefaultValue(const char* value)
{
    m_defaultValue = DataModel::Detail::CopyInfoText(value);
    NotifyInfoChanged();
}

void CStringInfo::CopyFrom(const IConstStringInfo* source)
{
    // Copied first, so that a failed allocation leaves this descriptor unchanged.
    std::unique_ptr<char[]> defaultValue = DataModel::Detail::CopyInfoText(source->GetDefaultValue());
    CopyObjectFields(*source, true);
    m_defaultValue = std::move(defaultValue);
    NotifyInfoChanged();
}

} // namespace Velmo::DataModel::Objects
