#pragma once

#include "Platform/Win32/Win32.h"
#include "Velmo/Containers/ConstIterator.h"
#include "Velmo/Core/2DPoint.h"
#include "Velmo/Core/2DRectangle.h"
#include "Velmo/Core/ArgEventProvider.h"
#include "Velmo/Core/Enable.h"
#include "Velmo/Core/EventProvider.h"
#include "Velmo/Graphics/2DSize.h"
#include "Velmo/System/ThreadInvoker.h"
#include "Velmo/System/TimerProvider.h"

// The interfaces through which the rest of the system sees GUI objects: top-level
// windows, native child widgets, window-less widgets and foreign windows.
// Implementations inherit them virtually, so one object exposes each once.
namespace Velmo::GUI
{
class IEvent;

// What every GUI object offers: top-level window, visibility, position,
// z-order, focus and opacity, in logical units. GUI thread only.
class IObject : public virtual Core::IEnable, public virtual Graphics::I2DSize
{
public:
    // The top-level window that holds the object.
    virtual Win32::HWND GetTopLevelWindow() = 0;
    // The object's own visibility wish.
    virtual void Show(bool show) = 0;
    virtual bool IsShown() const = 0;
    // Actually visible (own wish and every container's).
    virtual bool IsVisible() const = 0;
    // Raised when the wish changes.
    virtual Core::IEventProvider& GetShownEvent() = 0;
    virtual void SetPosition(const Core::C2DPoint& position) = 0;
    // Relative move.
    virtual void MoveBy(const Core::C2DPoint& delta) = 0;
    // Relative to the container.
    virtual Core::C2DPoint GetPosition() const = 0;
    // Top of the z-order among siblings.
    virtual void BringToFront() = 0;
    // Whatever lies below shows through, so it must be painted first.
    virtual bool IsTransparent() const = 0;
    // Takes or gives up the keyboard focus.
    virtual void SetFocus(bool focus) = 0;
    virtual bool HasFocus() const = 0;
    virtual Core::IEventProvider& GetFocusEvent() = 0;
    // 0 (invisible) to 1 (opaque); values outside are clamped.
    virtual void SetOpacity(float opacity) = 0;
    virtual float GetOpacity() const = 0;
    virtual Core::IEventProvider& GetOpacityChangedEvent() = 0;
    // Raised for every native message the object receives.
    virtual Core::TIArgEventProvider<const IEvent&>& GetNativeEventEvent() = 0;
};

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

namespace Velmo::Graphics
{
class I2DDrawer;
}

namespace Velmo::GUI
{

// A native widget: a widget with its own child window.
class IWidget : public virtual IWidgetBase, public virtual ISystemObject
{
public:
    virtual Win32::HWND GetNativeHandle() const = 0;
    // In device pixels.
    virtual void RedrawRect(const Core::C2DRectangle& area, bool all) = 0;
    // Re-parents the native window.
    virtual void SetParent(IWidget& parent) = 0;
    // Child widgets from the bottom of the z-order up; the caller deletes the iterator.
    virtual Containers::IConstIterator<IWidget>* GetChildren(bool allWindows) = 0;
    // Directly above a sibling.
    virtual void MoveAbove(IWidget& other) = 0;
    virtual void SendToBack() = 0;
    // Directly below a sibling.
    virtual void MoveBelow(IWidget& other) = 0;
    virtual bool IsTabStop() const = 0;
    virtual void SetTabStop(bool tabStop) = 0;
    virtual Core::C2DPoint GetScreenPosition() const = 0;
    // The top-level window holding the widget changed.
    virtual Core::IEventProvider& GetTopLevelChangedEvent() = 0;
    virtual void SetDrawOnEraseBackground(bool draw) = 0;
    // 0 none, 1 device-compatible bitmap, 2 device-independent bitmap.
    virtual void SetDoubleBuffered(int mode) = 0;
    virtual void SetImmediateUpdate(bool immediate) = 0;
    // Draws the widget and its child windows into any drawing surface.
    virtual Graphics::I2DDrawer& GetRecursiveDrawer() = 0;
};

// Default processing of a message by the window's native procedure.
class IWindowProc
{
public:
    // The answer is stored into the event.
    virtual void DefWindowProc(INativeEvent& event) = 0;
    virtual ~IWindowProc() = default;
};

class CDefaultButtonManager;

// A top-level window the framework creates and drives: dialogs, editor and
// floating windows. GUI thread only; other threads use its thread invoker.
class IWindow : public virtual IObject, public virtual ISystemObject
{
public:
    virtual Win32::HWND GetNativeHandle() const = 0;
    virtual void SetTopMost() = 0;
    // Raised at destruction when it began with the caption's close command or Escape.
    virtual Core::IEventProvider& GetClosedByUserEvent() = 0;
    virtual Core::IEventProvider& GetMovedEvent() = 0;
    // UTF-8.
    virtual void SetTitle(const char* title) = 0;
    virtual const char* GetTitle() = 0;
    virtual IWidget* GetContentWidget() = 0;
    // The window keeps its client area at the content's size; `owned`: the window deletes it.
    virtual void SetContentWidget(IWidget* widget, bool owned) = 0;
    virtual CDefaultButtonManager& GetDefaultButtonManager() = 0;
    virtual void SetCloseOnEscape(bool close) = 0;
    virtual void SetOwner(Win32::HWND owner) = 0;
    // Runs the thread's messages until EndModal, hide-on-close or destruction, on the layer's
    // one modal run: the owner is disabled meanwhile, enabled and given the keyboard after.
    virtual void DoModal() = 0;
    virtual void EndModal() = 0;
    // Disables (true) or enables the owner window.
    virtual void SetModal(bool modal) = 0;
};

// A window that makes its native window under a parent handle.
class ICreatableWindow
{
public:
    virtual bool Create(Win32::HWND parent) = 0;
    virtual ~ICreatableWindow() = default;
};

// A push button; the default button manager makes the focused one the default.
class IButton : public virtual IWidget
{
public:
    virtual void SetDefault(bool isDefault) = 0;
    virtual void Click() = 0;
};

// Creation of a widget's native object; each answers true when it exists afterwards.
class IChildCreate
{
public:
    // Under the window's native handle, then handed to the window as its content (not owned).
    virtual bool CreateInWindow(IWindow& window) = 0;
    // Under that widget's native handle.
    virtual bool CreateAsChild(IWidget& parent) = 0;
    // Under the parent's GetParentWidget(); the parent becomes the reference for positions.
    virtual bool CreateAsChildOfWidget(IWidgetBase& parent) = 0;
    virtual ~IChildCreate() = default;
};

class ICreatableWidget : public virtual IWidget, public virtual IChildCreate
{
};

} // namespace Velmo::GUI
