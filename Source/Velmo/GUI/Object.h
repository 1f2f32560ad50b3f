#pragma once

#include "Platform/Win32/Win32.h"
#include "Velmo/Core/2DPoint.h"
#include "Velmo/Core/ArgEventProvider.h"
#include "Velmo/Core/Enable.h"
#include "Velmo/Graphics/2DSize.h"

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

} // namespace Velmo::GUI
