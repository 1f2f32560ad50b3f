#pragma once

#include "Velmo/Core/2DRectangle.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/System/ThreadInvoker.h"
#include "Velmo/System/TimerProvider.h"

namespace Velmo::GUI
{
class INativeEvent;

class ISystemObjectDestroy
{
public:
    // The native object goes; the object itself stays.
    virtual void Destroy() = 0;
    virtual ~ISystemObjectDestroy() = default;
};

// An object backed by a native window.
class ISystemObject : public virtual ISystemObjectDestroy
{
public:
    virtual Core::IEventProvider& GetCreatedEvent() = 0;
    virtual Core::IEventProvider& GetDestroyedEvent() = 0;
    // A native object exists.
    virtual bool IsCreated() const = 0;
    virtual Core::C2DSize GetClientSize() const = 0;
    virtual Core::C2DRectangle GetClientRect() const = 0;
    // Timers that run on the object's thread.
    virtual System::ITimerProvider& GetTimerProvider() = 0;
    // Runs commands on the object's thread.
    virtual System::IThreadInvoker& GetThreadInvoker() = 0;
    // DPI scale, 1.0 without a native object.
    virtual double GetScaleFactor() const = 0;
    // Sends the event's message to the native object; the answer goes into the event.
    virtual void SendNativeEvent(INativeEvent& event) = 0;
};

} // namespace Velmo::GUI
