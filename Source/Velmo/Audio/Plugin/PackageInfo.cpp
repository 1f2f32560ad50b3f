#include "Velmo/Audio/Plugin/PackageInfo.h"

namespace Velmo::Audio::Plugin
{

CPackageInfo::CPackageInfo(const char* vendor, const char* product, const char* subFolder)
    : vendorName(vendor ? vendor : ""), productName(product ? product : ""), userSubFolder(subFolder ? subFolder : "")
{
}

CPackageInfo& CPackageInfo::operator=(const IPackageInfo& other)
{
    if (&other != this)
    {
        vendorName = other.GetVendorName();
        productName = other.GetProductName();
        userSubFolder = other.GetUserSubFolder();
    }
    return *this;
}

const CPackageInfo& GetModulePackageInfo()
{
    static const CPackageInfo package("Ostrand Audio", "Ostrand's Gainhall", "");
    return package;
}

} // namespace Velmo::Audio::Plugin
