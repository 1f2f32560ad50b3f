#pragma once

#include "Velmo/Containers/ConstIterator.h"
#include "Velmo/GUI/SystemObject.h"
#include "Velmo/GUI/WidgetBase.h"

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

} // namespace Velmo::GUI
