#pragma once

#include "Velmo/Core/2DSize.h"
#include "Velmo/Core/EventProvider.h"

namespace Velmo::Graphics
{

// Read access to the size of an object on screen, with the event raised when it changes.
class IConst2DSize
{
public:
    virtual Core::C2DSize GetSize() const = 0;
    virtual Core::IEventProvider& GetSizeChangedEvent() = 0;
    virtual ~IConst2DSize() = default;
};

} // namespace Velmo::Graphics
