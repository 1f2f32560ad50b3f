/*
 * Keeps the package texts as owned strings, filled from raw pointers or, through the getters, from
 * any other IPackageInfo.
 */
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
        // On self-assignment each string would be assigned from its own buffer.
        vendorName = other.GetVendorName();
        productName = other.GetProductName();
        userSubFolder = other.GetUserSubFolder();
    }
    return *this;
}

} // namespace Velmo::Audio::Plugin
