#pragma once

#include "Velmo/Core/EventProvider.h"

namespace Velmo::DataModel::Objects
{

// Offered by custom property values that finish loading after they were created (asked
// through their dynamic-object interface). The loaded event fires once loading has ended,
// possibly on the loading thread.
class IDelayedLoad
{
public:
    static constexpr char InterfaceId[] = "{E798CCC4-918C-4C8F-8FF1-13D2242030A7}";
    static constexpr char InterfaceName[] = "IDelayedLoad";

    virtual Core::IEventProvider& GetLoadedEvent() = 0;
    virtual bool IsLoading() const = 0;
    virtual ~IDelayedLoad() = default;
};

} // namespace Velmo::DataModel::Objects
