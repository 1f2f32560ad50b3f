#pragma once

#include "Velmo/Runtime/NamedObjectsFactory.h"

namespace Velmo::Runtime
{

// A named-objects factory that can be copied; the type of descriptor metadata.
class IClonableNamedObjectsFactory : public virtual INamedObjectsFactory
{
public:
    // A new copy owned by the caller.
    virtual IClonableNamedObjectsFactory* Clone() const = 0;
    ~IClonableNamedObjectsFactory() override = default;
};

} // namespace Velmo::Runtime
