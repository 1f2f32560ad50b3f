#pragma once

#include "Velmo/Serialization/Serializable.h"

namespace Velmo::Serialization {

// A serializable object that can be created back by its class id through the object
// factory registry.
class ITypeSerializable : public virtual ISerializable
{
public:
    // Class id text of the object's concrete class (a static text).
    virtual const char* GetTypeId() const = 0;
};

} // namespace Velmo::Serialization
