#pragma once

#include "Velmo/GUI/EventsTarget.h"
#include "Velmo/GUI/KeyboardTarget.h"
#include "Velmo/GUI/MouseTarget.h"

// Targets that pass every notification on unchanged to a next target. A control
// derives from one, overrides what it handles and leaves the rest to the chain.
// The next target is given at construction, never owned and never changed.
namespace Velmo::GUI
{

// Without a next target every notification is dropped and OnMouseDrag answers false.
class CMouseTarget : public virtual IMouseTarget
{
public:
    explicit CMouseTarget(IMouseTarget* next = nullptr) : next(next) {}

    void OnLButtonDown(const IMouseEvent& event) override { if (next) next->OnLButtonDown(event); }
    void OnLButtonUp(const IMouseEvent& event) override { if (next) next->OnLButtonUp(event); }
    void OnLButtonClick(const IMouseEvent& event) override { if (next) next->OnLButtonClick(event); }
    void OnLButtonDoubleClick(const IMouseEvent& event) override { if (next) next->OnLButtonDoubleClick(event); }
    void OnRButtonDown(const IMouseEvent& event) override { if (next) next->OnRButtonDown(event); }
    void OnRButtonUp(const IMouseEvent& event) override { if (next) next->OnRButtonUp(event); }
    void OnRButtonClick(const IMouseEvent& event) override { if (next) next->OnRButtonClick(event); }
    void OnRButtonDoubleClick(const IMouseEvent& event) override { if (next) next->OnRButtonDoubleClick(event); }
    void OnMouseEnter(const IMouseEvent& event) override { if (next) next->OnMouseEnter(event); }
    void OnMouseMove(const IMouseEvent& event) override { if (next) next->OnMouseMove(event); }
    void OnMouseHover(const IMouseEvent& event) override { if (next) next->OnMouseHover(event); }
    void OnMouseLeave(const IEvent& event) override { if (next) next->OnMouseLeave(event); }
    bool OnMouseDrag(const IMouseEvent& event) override { return next ? next->OnMouseDrag(event) : false; }
    void OnMouseWheel(const IMouseWheelEvent& event) override { if (next) next->OnMouseWheel(event); }

protected:
    IMouseTarget* const next;
};

// Without a next target every notification is dropped and AcceptsKeyEvent answers false.
class CKeyboardTarget : public virtual IKeyboardTarget
{
public:
    explicit CKeyboardTarget(IKeyboardTarget* next = nullptr) : next(next) {}

    void OnKeyDown(const IKeyEvent& event) override { if (next) next->OnKeyDown(event); }
    void OnKeyUp(const IKeyEvent& event) override { if (next) next->OnKeyUp(event); }
    void OnHotKey(const IHotKeyEvent& event) override { if (next) next->OnHotKey(event); }
    bool AcceptsKeyEvent(const IKeyEvent& event) override { return next ? next->AcceptsKeyEvent(event) : false; }
    void OnSetFocus(const IEvent& event) override { if (next) next->OnSetFocus(event); }
    void OnKillFocus(const IEvent& event) override { if (next) next->OnKillFocus(event); }

protected:
    IKeyboardTarget* const next;
};

// Passes every life-cycle event to the target (usually a window's native events
// handler); without a target OnCreate answers true so that creation goes on.
class CWidgetEventsTarget : public virtual IWidgetEventsTarget
{
public:
    explicit CWidgetEventsTarget(IWidgetEventsTarget* target) : target(target) {}

    bool OnCreate(const IWindowCreateEvent& event) override { return target ? target->OnCreate(event) : true; }
    void OnDestroy(const IEvent& event) override { if (target) target->OnDestroy(event); }
    void OnTopLevelWindowChanged(const IEvent& event) override { if (target) target->OnTopLevelWindowChanged(event); }
    void OnSize(const ISizeEvent& event) override { if (target) target->OnSize(event); }
    void OnMove(const IPositionEvent& event) override { if (target) target->OnMove(event); }
    void OnEnable(const IEnableEvent& event) override { if (target) target->OnEnable(event); }
    void OnOtherEvent(const IEvent& event) override { if (target) target->OnOtherEvent(event); }

protected:
    IWidgetEventsTarget* const target;
};

} // namespace Velmo::GUI
