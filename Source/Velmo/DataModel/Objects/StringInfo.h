#pragma once

#include <memory>

#include "Velmo/DataModel/ObjectInfo.h"
#include "Velmo/DataModel/Objects/ConstStringInfo.h"

namespace Velmo::DataModel::Objects
{

class IStringInfo : public virtual IConstStringInfo, public virtual IObjectInfo
{
public:
    using IObjectInfo::CopyFrom;

    // Replaces the default text by a copy and always notifies.
    virtual void SetDefaultValue(const char* value) = 0;
    // Name, comment, metadata clone and default text; one notification.
    virtual void CopyFrom(const IConstStringInfo* source) = 0;
};

// Descriptor of a string model object: the common part and a default text
// (an owned copy, null until set). Not thread-safe.
class CStringInfo : public CObjectInfo, public virtual IStringInfo
{
public:
    CStringInfo(const char* name = nullptr, const char* comment = nullptr, const char* defaultValue = nullptr,
                const Runtime::IClonableNamedObjectsFactory* metadata = nullptr);
    CStringInfo(const CStringInfo& source);
    explicit CStringInfo(const IConstStringInfo& source);
    // Copies through CopyFrom: one notification.
    CStringInfo& operator=(const CStringInfo& source);

    const char* GetDefaultValue() const override;
    void SetDefaultValue(const char* value) override;
    using CObjectInfo::CopyFrom;
    void CopyFrom(const IConstStringInfo* source) override;

    using CObjectInfo::Assign;
    void Assign(const CStringInfo& source) { CopyFrom(static_cast<const IConstStringInfo*>(&source)); }
    void Set(const IConstStringInfo* source) { CopyFrom(source); }

private:
    std::unique_ptr<char[]> m_defaultValue;
};

} // namespace Velmo::DataModel::Objects
