#pragma once

// An object of a 3-D view: drawn with OpenGL in the normalised space of its axes, with
// visibility, opacity, a position, child objects and a change event that reaches the viewer.

#include "Velmo/Core/EventProvider.h"

namespace Velmo::GUI::OpenGL
{

class I3DObject
{
public:
    virtual void SetVisible(bool visible) = 0;
    virtual bool IsVisible() const = 0;
    // Alpha of every colour the object draws, 0 to 1.
    virtual void SetOpacity(float opacity) = 0;
    virtual float GetOpacity() const = 0;
    // Translation applied before the content.
    virtual void SetPosition(const float xyz[3]) = 0;
    // Draws the object and its visible children; the GL context is current.
    virtual void Draw() = 0;
    // Takes ownership of `child` and inserts it before `before` (at the end when `before` is
    // null or not a child).
    virtual void AddChild(I3DObject* child, I3DObject* before) = 0;
    // Notified when the object or a visible part of its subtree changed.
    virtual Core::IEventProvider& GetChangedEvent() = 0;
    virtual ~I3DObject() = default;
};

} // namespace Velmo::GUI::OpenGL
