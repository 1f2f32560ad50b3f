#pragma once

#include "Velmo/GUI/Window.h"

namespace Velmo::GUI
{

// The top-level window object of a plug-in GUI that lives inside a window of
// the host: a complete window that starts hidden and whose native window,
// whenever one is made, carries the null-window mark, so that no framework
// window accepts it as parent. GUI thread only.
class CNullWindow : public CWindow
{
public:
    CNullWindow();

    // Made as a frame window.
    bool Create(Win32::HWND parent) override;
    IWidgetEventsTarget& GetWidgetEventsTarget() override { return forwarder; }

private:
    // Marks the new window on creation; every other event goes to the
    // window's default events handler.
    class CForwardingTarget : public virtual IWidgetEventsTarget
    {
    public:
        explicit CForwardingTarget(IWidgetEventsTarget& target) : target(target) {}
        bool OnCreate(const IWindowCreateEvent& event) override;
        void OnDestroy(const IEvent& event) override { target.OnDestroy(event); }
        void OnTopLevelWindowChanged(const IEvent& event) override { target.OnTopLevelWindowChanged(event); }
        void OnSize(const ISizeEvent& event) override { target.OnSize(event); }
        void OnMove(const IPositionEvent& event) override { target.OnMove(event); }
        void OnEnable(const IEnableEvent& event) override { target.OnEnable(event); }
        void OnOtherEvent(const IEvent& event) override { target.OnOtherEvent(event); }

    private:
        IWidgetEventsTarget& target;
    };

    CForwardingTarget forwarder;
};

} // namespace Velmo::GUI
