#pragma once

#include <memory>

#include "Velmo/Core/CharString.h"
#include "Velmo/DataModel/ObjectInfo.h"
#include "Velmo/DataModel/Objects/ConstProductInfo.h"

namespace Velmo::DataModel::Objects
{

// An editable product descriptor, filled from another one (a filter's) so that a skin can
// show the product's data and follow its changes through the info-changed event.
// Not thread-safe. Not copyable: make one from another through its interface.
class CProductInfo : public DataModel::CObjectInfo, public virtual IConstProductInfo
{
public:
    // Every text is copied; null version and copyright stay null. No metadata.
    CProductInfo(const char* vendor = nullptr, const char* name = nullptr, const char* version = nullptr,
                 const char* copyright = nullptr, const char* comment = nullptr);
    // Name, comment, a clone of the metadata and every product text of `other`.
    explicit CProductInfo(const IConstProductInfo* other);
    CProductInfo(const CProductInfo&) = delete;
    CProductInfo& operator=(const CProductInfo&) = delete;
    ~CProductInfo() override;

    const char* GetVendor() const override;
    const char* GetShortName() const override;
    const char* GetVersion() const override;
    const char* GetCopyright() const override;

    // Store a copy (null clears) and notify the info-changed event.
    void SetVersion(const char* version);
    void SetCopyright(const char* copyright);

    using CObjectInfo::CopyFrom;
    // Takes every field of `other`, notifying the info-changed event for the copyright, the
    // version, a changed short name, a changed vendor, and once more at the end.
    void CopyFrom(const IConstProductInfo& other);

private:
    Core::CCharString m_vendor;
    std::unique_ptr<char[]> m_version;
    std::unique_ptr<char[]> m_copyright;
    Core::CCharString m_shortName;
};

} // namespace Velmo::DataModel::Objects
