#pragma once

#include "Velmo/Core/EventProvider.h"

namespace Velmo::DataModel
{

// Offered by model objects that announce their own destruction, so that the
// objects following them without owning them (links, connections) can let go
// in time. Reach it with dynamic_cast from any interface of the object;
// objects without it give no such notice.
class IDestroyNotifier
{
public:
    // Notified once, as the object's destruction begins. A listener may only
    // remove its own listeners from the object's events and forget the
    // object; the object's value and descriptor may already be gone.
    virtual Core::IEventProvider& GetDestroyEvent() = 0;
    virtual ~IDestroyNotifier() = default;
};

} // namespace Velmo::DataModel
