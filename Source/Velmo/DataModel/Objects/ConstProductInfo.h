#pragma once

#include "Velmo/DataModel/ConstObjectInfo.h"

namespace Velmo::DataModel::Objects
{

// Read side of a product descriptor: the object info plus maker, short name, version and
// copyright line. Every text is owned by the descriptor and valid while it lives and its
// field is not set again.
class IConstProductInfo : public virtual IConstObjectInfo
{
public:
    // Never null.
    virtual const char* GetVendor() const = 0;
    // The short name when one is set, otherwise the name; never null.
    virtual const char* GetShortName() const = 0;
    // May be null.
    virtual const char* GetVersion() const = 0;
    // May be null.
    virtual const char* GetCopyright() const = 0;
};

} // namespace Velmo::DataModel::Objects
