#pragma once

#include "Velmo/Core/Capture.h"
#include "Velmo/Core/Disconnect.h"
#include "Velmo/Core/Value.h"
#include "Velmo/DataModel/ConstObjectInfo.h"
#include "Velmo/Runtime/ConstDynamicObjectsDictionary.h"

namespace Velmo::Runtime
{
class IDynamicObject;
}

namespace Velmo::DataModel
{

// Read side of a group of model objects: its descriptor and its content.
class IConstObjectsGroup : public virtual Core::IDisconnect,
                           public virtual Core::IValueChangedEventProvider,
                           public virtual Core::IConstCapture
{
public:
    static constexpr char InterfaceId[] = "{0779F8E6-34E0-4DA5-9307-ECC37BE0FA8A}";

    virtual const IConstObjectInfo& GetInfo() const = 0;
    virtual const IConstObjectInfo& GetInfo() = 0;
    virtual const Runtime::IConstDynamicObjectsDictionary& GetContent() const = 0;
};

// Write side: objects are added to and removed from the content.
class IObjectsGroup : public virtual IConstObjectsGroup, public virtual Core::ICapture
{
public:
    static constexpr char InterfaceId[] = "{12663D68-42B5-49C5-B0FD-980E2E9CC844}";

    virtual bool AddObject(const char* id, Runtime::IDynamicObject* object) = 0;
    virtual void RemoveObject(const char* id) = 0;
    using IConstObjectsGroup::GetContent;
    virtual const Runtime::IConstDynamicObjectsDictionary& GetContent() = 0;
};

} // namespace Velmo::DataModel
