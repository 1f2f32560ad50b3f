#pragma once

#include "Velmo/GUI/EventsTarget.h"
#include "Velmo/GUI/GUIObjects.h"

namespace Velmo::GUI
{

// The default events target of native windows and widgets: creation is
// accepted, the top-level change is ignored, and every other event gets the
// window's default processing.
class CNativeWidgetEventsHandler : public virtual IWidgetEventsTarget
{
public:
    explicit CNativeWidgetEventsHandler(IWindowProc& windowProc) : windowProc(windowProc) {}

    bool OnCreate(const IWindowCreateEvent&) override { return true; }
    void OnDestroy(const IEvent& event) override;
    void OnTopLevelWindowChanged(const IEvent&) override {}
    void OnSize(const ISizeEvent& event) override;
    void OnMove(const IPositionEvent& event) override;
    void OnEnable(const IEnableEvent& event) override;
    void OnOtherEvent(const IEvent& event) override;

private:
    IWindowProc& windowProc;
};

} // namespace Velmo::GUI
