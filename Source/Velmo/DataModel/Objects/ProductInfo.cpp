#include "Velmo/DataModel/Objects/ProductInfo.h"

#include <cstring>

namespace Velmo::DataModel::Objects
{

CProductInfo::CProductInfo(const char* vendor, const char* name, const char* version, const char* copyright,
                           const char* comment)
    : CObjectInfo(name, comment),
      m_vendor(vendor),
      m_version(Detail::CopyInfoText(version)),
      m_copyright(Detail::CopyInfoText(copyright))
{
}

// `other` must not be null. If it falls back to its name for the short name, that name is stored
// here as a short name of its own and no longer follows later renames.
CProductInfo::CProductInfo(const IConstProductInfo* other)
    : CObjectInfo(static_cast<const IConstObjectInfo&>(*other)),
      m_vendor(other->GetVendor()),
      m_version(Detail::CopyInfoText(other->GetVersion())),
      m_copyright(Detail::CopyInfoText(other->GetCopyright())),
      m_shortName(other->GetShortName())
{
}

CProductInfo::~CProductInfo() = default;

const char* CProductInfo::GetVendor() const
{
    return m_vendor.GetCString();
}

const char* CProductInfo::GetShortName() const
{
    return m_shortName.GetLength() > 0 ? m_shortName.GetCString() : GetName();
}

const char* CProductInfo::GetVersion() const
{
    return m_version.get();
}

const char* CProductInfo::GetCopyright() const
{
    return m_copyright.get();
}

void CProductInfo::SetVersion(const char* version)
{
    m_version = Detail::CopyInfoText(version);
    NotifyInfoChanged();
}

void CProductInfo::SetCopyright(const char* copyright)
{
    m_copyright = Detail::CopyInfoText(copyright);
    NotifyInfoChanged();
}

void CProductInfo::CopyFrom(const IConstProductInfo& other)
{
    // The object fields are taken silently: once copied, setting them again would change
    // nothing.
    CopyObjectFields(other, true);
    // A listener that reads this object during this notification still finds the old short name,
    // version and vendor.
    SetCopyright(other.GetCopyright());
    const char* shortName = other.GetShortName();
    // Null is compared as "", since strcmp needs real strings; the stored short name is used, not
    // GetShortName with its fallback.
    if (std::strcmp(shortName != nullptr ? shortName : "", m_shortName.GetCString()) != 0)
    {
        m_shortName = shortName;
        NotifyInfoChanged();
    }
    SetVersion(other.GetVersion());
    const char* vendor = other.GetVendor();
    if (std::strcmp(vendor != nullptr ? vendor : "", m_vendor.GetCString()) != 0)
    {
        m_vendor = vendor;
        NotifyInfoChanged();
    }
    NotifyInfoChanged();
}

} // namespace Velmo::DataModel::Objects
