#pragma once

// Widgets that the host application adds to the skin language: a factory registered under a
// tag name makes one custom widget per element. The skin hosts each in a light widget that
// draws it, feeds it input and lays it out, and connects it to the model through a GUI
// connection when the model is linked. GUI thread only.

#include "Velmo/AppEngine/CustomActions.h"
#include "Velmo/Core/Disconnect.h"

namespace Velmo::Containers
{
class IConstNamedAttributes;
}
namespace Velmo::Core
{
class IMessageLog;
}
namespace Velmo::Win32
{
struct HDC__;
using HDC = HDC__*;
} // namespace Velmo::Win32
namespace Velmo::GUI
{
class ILightWidget;
class IEvent;
class IMouseEvent;
class IMouseWheelEvent;
class IKeyEvent;
} // namespace Velmo::GUI

namespace Velmo::AppEngine
{

// How a custom widget draws itself natively.
class ICustomNative2DRenderer
{
public:
    // The preferred size in pixels; negative: no preference in that direction.
    virtual int GetWidth() = 0;
    virtual int GetHeight() = 0;
    // The size the widget has been given.
    virtual void SetWidth(int width) = 0;
    virtual void SetHeight(int height) = 0;
    // Draws with the device context's origin at the widget's top-left corner; the factors are
    // the surface's device scale.
    virtual void Draw(Win32::HDC context, double scaleX, double scaleY) = 0;
    virtual bool IsTransparent() = 0;
    // Whether the point (widget coordinates) belongs to the widget.
    virtual bool HitTest(int x, int y) = 0;
    virtual ~ICustomNative2DRenderer() = default;
};

// Mouse events of a custom widget, in the order of the GUI's mouse target; true: handled.
class ICustomMouseTarget
{
public:
    virtual bool OnLButtonDown(const GUI::IMouseEvent& event) = 0;
    virtual bool OnLButtonUp(const GUI::IMouseEvent& event) = 0;
    virtual bool OnLButtonClick(const GUI::IMouseEvent& event) = 0;
    virtual bool OnLButtonDoubleClick(const GUI::IMouseEvent& event) = 0;
    virtual bool OnRButtonDown(const GUI::IMouseEvent& event) = 0;
    virtual bool OnRButtonUp(const GUI::IMouseEvent& event) = 0;
    virtual bool OnRButtonClick(const GUI::IMouseEvent& event) = 0;
    virtual bool OnRButtonDoubleClick(const GUI::IMouseEvent& event) = 0;
    virtual bool OnMouseEnter(const GUI::IMouseEvent& event) = 0;
    virtual bool OnMouseMove(const GUI::IMouseEvent& event) = 0;
    virtual bool OnMouseHover(const GUI::IMouseEvent& event) = 0;
    virtual bool OnMouseLeave(const GUI::IEvent& event) = 0;
    virtual bool OnMouseDrag(const GUI::IMouseEvent& event) = 0;
    virtual bool OnMouseWheel(const GUI::IMouseWheelEvent& event) = 0;
    virtual ~ICustomMouseTarget() = default;
};

class ICustomKeyboardTarget
{
public:
    virtual bool AcceptsKeyEvent(const GUI::IKeyEvent& event) = 0;
    virtual bool OnKeyDown(const GUI::IKeyEvent& event) = 0;
    virtual bool OnKeyUp(const GUI::IKeyEvent& event) = 0;
    virtual void OnFocusGained(const GUI::IEvent& event) = 0;
    virtual void OnFocusLost(const GUI::IEvent& event) = 0;
    virtual ~ICustomKeyboardTarget() = default;
};

// What a custom widget may ask of the light widget that hosts it.
class IAppGuiNotifier
{
public:
    // Redraw that rectangle, in the widget's coordinates.
    virtual void Invalidate(int x, int y, int width, int height) = 0;
    // The renderer's preferred size changed.
    virtual void UpdateSize() = 0;
    virtual ~IAppGuiNotifier() = default;
};

// The model connection of a custom widget: objects by id, the model's thread and timers, and
// the notifier of the widget's host (null when there is none, as in the pre-parse pass).
class IAppGuiConnect : public virtual IAppModelConnect
{
public:
    virtual IAppGuiNotifier* GetNotifier() = 0;
};

class ICustomWidget
{
public:
    // Returns the previous log (not owned).
    virtual Core::IMessageLog* SetMessageLog(Core::IMessageLog* log) = 0;
    // Resolves the model objects the widget works on and takes its host's notifier.
    virtual bool Connect(IAppGuiConnect& connection) = 0;
    virtual void Disconnect() = 0;
    virtual ICustomNative2DRenderer* GetNativeRenderer() = 0;
    virtual ICustomKeyboardTarget* GetKeyboardTarget() = 0;
    // Null when the widget does not handle the mouse.
    virtual ICustomMouseTarget* GetMouseTarget() = 0;
    virtual ~ICustomWidget() = default;
};

class ICustomWidgetFactory
{
public:
    // Returns the previous log (not owned).
    virtual Core::IMessageLog* SetMessageLog(Core::IMessageLog* log) = 0;
    // A new widget that the caller owns, or null.
    virtual ICustomWidget* CreateWidget(const Containers::IConstNamedAttributes& attributes) = 0;
    virtual ~ICustomWidgetFactory() = default;
};

// The light widget that hosts one custom widget and owns it, as the skin places and connects
// it. Disconnecting it disconnects the custom widget.
class ICustomWidgetHost : public virtual IAppGuiNotifier, public virtual Core::IDisconnect
{
public:
    virtual GUI::ILightWidget& GetLightWidget() = 0;
    virtual ICustomWidget* GetCustomWidget() = 0;
};

} // namespace Velmo::AppEngine
