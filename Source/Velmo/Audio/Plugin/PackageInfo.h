#pragma once

#include "Velmo/Core/CharString.h"

namespace Velmo::Audio::Plugin
{

// Who made a plug-in package, what the product is called and which sub-folder of the
// user's folders holds its files. Texts are UTF-8, never null.
class IPackageInfo
{
public:
    virtual const char* GetVendorName() const = 0;
    virtual const char* GetProductName() const = 0;
    virtual const char* GetUserSubFolder() const = 0;
    virtual ~IPackageInfo() = default;
};

// Copyable value; a null text is taken as "".
class CPackageInfo : public IPackageInfo
{
public:
    CPackageInfo(const char* vendor = nullptr, const char* product = nullptr, const char* userSubFolder = nullptr);
    CPackageInfo& operator=(const IPackageInfo& other);

    const char* GetVendorName() const override { return vendorName.GetCString(); }
    const char* GetProductName() const override { return productName.GetCString(); }
    const char* GetUserSubFolder() const override { return userSubFolder.GetCString(); }

    Core::CCharString vendorName;
    Core::CCharString productName;
    Core::CCharString userSubFolder;
};

} // namespace Velmo::Audio::Plugin
