#pragma once

namespace Velmo::GUI
{
class IEnableEvent;
class IEvent;
class IPositionEvent;
class ISizeEvent;
class IWindowCreateEvent;

// Receives the life-cycle messages of a widget or window.
class IWidgetBaseEventsTarget
{
public:
    virtual void OnSize(const ISizeEvent& event) = 0;
    virtual void OnMove(const IPositionEvent& event) = 0;
    virtual void OnEnable(const IEnableEvent& event) = 0;
    // Not raised by native child widgets.
    virtual void OnOtherEvent(const IEvent& event) = 0;
    virtual ~IWidgetBaseEventsTarget() = default;
};

class IWidgetEventsTarget : public virtual IWidgetBaseEventsTarget
{
public:
    // False aborts the creation.
    virtual bool OnCreate(const IWindowCreateEvent& event) = 0;
    virtual void OnDestroy(const IEvent& event) = 0;
    virtual void OnTopLevelWindowChanged(const IEvent& event) = 0;
};

} // namespace Velmo::GUI
