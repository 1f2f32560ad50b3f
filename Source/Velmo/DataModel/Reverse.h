#pragma once

#include "Velmo/Core/EventProvider.h"

namespace Velmo::DataModel
{

// A mapping that can run upside down (param links, connections, controls).
class IReverse
{
public:
    virtual void SetReverse(bool reverse) = 0;
    virtual bool IsReverse() const = 0;
    // Notified after the flag changed.
    virtual Core::IEventProvider& GetReverseChangedEvent() = 0;
    virtual ~IReverse() = default;
};

} // namespace Velmo::DataModel
