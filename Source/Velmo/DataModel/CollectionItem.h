#pragma once

#include "Velmo/Core/Disconnect.h"

namespace Velmo::Runtime
{
class IDynamicObject;
}

namespace Velmo::DataModel
{

// One item of a collection of model objects (a sub-model or sub-skin built per item).
class ICollectionItem : public virtual Core::IDisconnect
{
public:
    // The item's object whose full name is the item id, "." and `name`; null when none.
    virtual Runtime::IDynamicObject* GetObject(const char* name) = 0;
};

} // namespace Velmo::DataModel
