/*
 * Holds the plain state of a widget next to the event providers that report on it, and answers the
 * interface getters from those fields. The setters here only store a value and raise no event; the
 * fields and providers are protected, so derived classes change the state and notify. The native
 * handle doubles as the created flag, and the deleted event is raised from the destructor.
 */
#pragma once

#include "Velmo/Core/ArgEventProvider.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/GUIObjects.h"
#include "Velmo/GUI/KeyEventsManager.h"

#include <memory>

namespace Velmo::GUI
{

// The stored state and the event providers of a native widget; the window
// side is CWidgetBase. Positions and sizes are logical units. GUI thread
// only; not copyable.
class CWidgetRoot : public virtual IWidget, public virtual IWindowProc
{
public:
    CWidgetRoot() = default;
    // Copying would duplicate the window handle, and two objects would then claim one window.
    CWidgetRoot(const CWidgetRoot&) = delete;
    CWidgetRoot& operator=(const CWidgetRoot&) = delete;
    // Raises the deleted event first; then the cursor and providers go.
    ~CWidgetRoot() override;

    virtual Core::IEventProvider& GetResizedEvent() { return resizedEvent; }
    // Raised when the widget object itself is destroyed.
    virtual Core::IEventProvider& GetDeletedEvent() { return deletedEvent; }

    // IConstEnable / IConst2DSize.
    bool IsEnabled() const override { return enabled; }
    Core::IEventProvider& GetEnableChangedEvent() override { return enableChangedEvent; }
    Core::C2DSize GetSize() const override { return size; }
    Core::IEventProvider& GetSizeChangedEvent() override { return sizeChangedEvent; }

    // IObject state.
    bool IsShown() const override { return shown; }
    Core::IEventProvider& GetShownEvent() override { return shownChangedEvent; }
    Core::C2DPoint GetPosition() const override { return position; }
    Core::IEventProvider& GetFocusEvent() override { return focusEvent; }
    float GetOpacity() const override { return opacity; }
    Core::IEventProvider& GetOpacityChangedEvent() override { return opacityChangedEvent; }
    // Returned by reference to a member, so a listener has to be done with the provider before the
    // widget is destroyed.
    Core::TIArgEventProvider<const IEvent&>& GetNativeEventEvent() override { return nativeEventEvent; }

    // IWidgetBase state.
    void SetAcceptFocus(bool accept) override { acceptFocus = accept; }
    bool GetAcceptFocus() const override { return acceptFocus; }
    void SetAutoFocus(bool value) override { autoFocus = value; }
    bool GetAutoFocus() const override { return autoFocus; }
    bool IsMouseInside() const override { return mouseInside; }
    Core::TIArgEventProvider<const Core::C2DPoint&>& GetMouseHoverEvent() override { return mouseHoverEvent; }
    Core::IEventProvider& GetMouseInsideEvent() override { return mouseInsideEvent; }
    Core::TIArgEventProvider<const Core::C2DPoint&>& GetMouseMoveEvent() override { return mouseMoveEvent; }
    Core::TIArgEventProvider<const IMouseEvent&>& GetMouseButtonEvent() override { return mouseButtonEvent; }
    Core::TIArgEventProvider<const IMouseEvent&>& GetMouseDoubleClickEvent() override { return doubleClickEvent; }
    Core::TIArgEventProvider<const IMouseWheelEvent&>& GetMouseWheelEvent() override { return wheelEvent; }
    void SetMouseSensitive(bool sensitive) override { mouseSensitive = sensitive; }
    bool IsMouseSensitive() const override { return mouseSensitive; }
    Core::TIArgEventProvider<const IKeyEvent&>& GetKeyDownEvent(IKeyEventFilter* filter) override
    {
        // The filter goes straight to the manager, which picks the provider; key-down and key-up
        // have separate managers, so a listener for one doesn't hear the other.
        return keyDownEvents.GetKeyEvent(filter);
    }
    Core::TIArgEventProvider<const IKeyEvent&>& GetKeyUpEvent(IKeyEventFilter* filter) override
    {
        return keyUpEvents.GetKeyEvent(filter);
    }
    // Keeps a clone of the cursor (none for null).
    void SetCursor(const ICursor* cursor) override;
    // Points at the widget's own clone, or is null when none is set. The next SetCursor deletes
    // that clone, so callers must not keep the pointer.
    const ICursor* GetCursor() const override { return cursor.get(); }
    Core::C2DPoint GetAbsolutePosition() const override;
    Core::IEventProvider& GetGenericEvent() override { return genericEvent; }

    // ISystemObject / IWidget state.
    Core::IEventProvider& GetCreatedEvent() override { return createdEvent; }
    Core::IEventProvider& GetDestroyedEvent() override { return destroyedEvent; }
    // Derived from the handle rather than stored, so the two can't disagree; whoever sets or
    // clears the handle also changes this answer.
    bool IsCreated() const override { return handle != nullptr; }
    Win32::HWND GetNativeHandle() const override { return handle; }
    Core::IEventProvider& GetTopLevelChangedEvent() override { return topLevelChangedEvent; }

protected:
    // Null while there is no window. The destructor here only clears it and destroys no window, so
    // a derived class has to do that earlier.
    Win32::HWND handle = nullptr;
    // Owned clone; the caller's cursor may go away after SetCursor.
    std::unique_ptr<ICursor> cursor;
    Core::CEventProvider mouseInsideEvent;
    // Starts false; changing it does not raise mouseInsideEvent by itself, so the code that sets
    // it has to notify.
    bool mouseInside = false;
    Core::CEventProvider createdEvent;
    Core::CEventProvider destroyedEvent;
    // Notified from the destructor body, when the derived parts are already gone but the members
    // here still exist. Listeners can read this class's state, but must not rely on derived
    // behaviour.
    Core::CEventProvider deletedEvent;
    Core::CEventProvider sizeChangedEvent;
    // Separate from sizeChangedEvent: a listener added to one isn't told by the other.
    Core::CEventProvider resizedEvent;
    Core::CEventProvider focusEvent;
    Core::TArgEventProvider<const Core::C2DPoint&> mouseHoverEvent;
    Core::TArgEventProvider<const Core::C2DPoint&> mouseMoveEvent;
    Core::TArgEventProvider<const IMouseEvent&> mouseButtonEvent;
    Core::TArgEventProvider<const IMouseEvent&> doubleClickEvent;
    Core::TArgEventProvider<const IMouseWheelEvent&> wheelEvent;
    Core::TArgEventProvider<const IEvent&> nativeEventEvent;
    Core::CEventProvider opacityChangedEvent;
    Core::CEventProvider enableChangedEvent;
    Core::CEventProvider shownChangedEvent;
    Core::CEventProvider genericEvent;
    Core::CEventProvider topLevelChangedEvent;
    CKeyEventsManager keyDownEvents;
    CKeyEventsManager keyUpEvents;
    bool enabled = true;
    // The value GetSize returns, kept here so that it can be read without a window.
    Core::C2DSize size;
    Core::C2DSize requestedSize;
    // True from the start, even before a window exists. Code that needs something visible must
    // test the handle too, as CWidgetDrawer::Draw does.
    bool shown = true;
    Core::C2DPoint position;
    // From 0 for invisible to 1 for opaque. CWidgetDrawer compares it with exactly 1.0f to drop
    // its buffer, so full opacity should be stored as that value.
    float opacity = 1.0f;
    bool mouseSensitive = true;
    bool autoFocus = false;
    bool acceptFocus = true;
    // Positions are relative to its absolute position (not owned).
    IWidgetBase* referenceWidget = nullptr;
};

} // namespace Velmo::GUI
