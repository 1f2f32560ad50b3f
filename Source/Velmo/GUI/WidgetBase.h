#pragma once

#include "Velmo/Core/2DRectangle.h"
#include "Velmo/GUI/Object.h"

namespace Velmo::GUI
{
class ICursor;
class IDragDropSource;
class IDragDropTarget;
class IKeyEvent;
class IKeyEventFilter;
class IMouseEvent;
class IMouseWheelEvent;
class IWidget;

// A widget, native or window-less: focus rules, mouse and key events, drag
// and drop, invalidation and cursor. GUI thread only.
class IWidgetBase : public virtual IObject
{
public:
    // 0 disabled, 1 normal, 2 focused, 3 mouse inside; skins choose looks by it.
    enum EWidgetState
    {
        kDisabled = 0,
        kNormal = 1,
        kFocused = 2,
        kMouseInside = 3
    };

    // Take the focus on a click; skin attribute "accept_focus".
    virtual void SetAcceptFocus(bool accept) = 0;
    virtual bool GetAcceptFocus() const = 0;
    // Take the focus when the mouse moves over it; skin attribute "auto_focus".
    virtual void SetAutoFocus(bool autoFocus) = 0;
    virtual bool GetAutoFocus() const = 0;
    virtual bool IsMouseInside() const = 0;
    virtual bool HasMouseCapture() const = 0;
    // The point, in the object's coordinates, belongs to it.
    virtual bool HitTest(const Core::C2DPoint& point) = 0;
    virtual Core::TIArgEventProvider<const Core::C2DPoint&>& GetMouseHoverEvent() = 0;
    // Raised on enter and on leave.
    virtual Core::IEventProvider& GetMouseInsideEvent() = 0;
    virtual Core::TIArgEventProvider<const Core::C2DPoint&>& GetMouseMoveEvent() = 0;
    // Presses and releases.
    virtual Core::TIArgEventProvider<const IMouseEvent&>& GetMouseButtonEvent() = 0;
    virtual Core::TIArgEventProvider<const IMouseEvent&>& GetMouseDoubleClickEvent() = 0;
    virtual Core::TIArgEventProvider<const IMouseWheelEvent&>& GetMouseWheelEvent() = 0;
    // Skin attribute "mouse_sensitive"; an insensitive object lets the mouse through.
    virtual void SetMouseSensitive(bool sensitive) = 0;
    virtual bool IsMouseSensitive() const = 0;
    // Key presses and characters accepted by the filter (null: all).
    virtual Core::TIArgEventProvider<const IKeyEvent&>& GetKeyDownEvent(IKeyEventFilter* filter) = 0;
    // Key releases accepted by the filter.
    virtual Core::TIArgEventProvider<const IKeyEvent&>& GetKeyUpEvent(IKeyEventFilter* filter) = 0;
    virtual bool AddDragDropSource(IDragDropSource* source) = 0;
    virtual bool RemoveDragDropSource(IDragDropSource* source) = 0;
    virtual bool AddDragDropTarget(IDragDropTarget* target) = 0;
    virtual bool RemoveDragDropTarget(IDragDropTarget* target) = 0;
    // Repaint that area; `all` also repaints opaque children there.
    virtual void Invalidate(const Core::C2DRectangle& area, bool all) = 0;
    virtual void InvalidateAll() = 0;
    // The object keeps a copy.
    virtual void SetCursor(const ICursor* cursor) = 0;
    // Null when none.
    virtual const ICursor* GetCursor() const = 0;
    // The nearest native widget that contains the object.
    virtual IWidget* GetParentWidget() = 0;
    // Position in the coordinates of the outermost container that positions it.
    virtual Core::C2DPoint GetAbsolutePosition() const = 0;
    // A further change event.
    virtual Core::IEventProvider& GetGenericEvent() = 0;
};

} // namespace Velmo::GUI
