#pragma once

#include "Velmo/Core/EventProvider.h"

namespace Velmo::Runtime
{
class IClonableNamedObjectsFactory;
}

namespace Velmo::DataModel
{

// Read side of every model object's descriptor: name, comment, metadata, and
// the event notified after each change. Descriptors are not thread-safe.
class IConstObjectInfo
{
public:
    static constexpr char InterfaceId[] = "{F72B56FD-F79E-4C90-9E81-D9C03EF13B48}";
    static constexpr char InterfaceName[] = "IConstObjectInfo";

    // Never null: "" when no name was set.
    virtual const char* GetName() const = 0;
    // Never null: "" when no comment was set.
    virtual const char* GetComment() const = 0;
    // Null when the descriptor has no metadata.
    virtual const Runtime::IClonableNamedObjectsFactory* GetMetadata() const = 0;
    // Notified synchronously after every change; listeners may be added through
    // a read-only descriptor.
    virtual Core::IEventProvider& GetInfoChangedEvent() const = 0;
    virtual ~IConstObjectInfo() = default;
};

} // namespace Velmo::DataModel
