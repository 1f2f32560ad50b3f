#pragma once

// The common part of 3-D objects: visibility, opacity, position, owned children in drawing
// order and the change event. Changes of children reach this object's event only while it is
// visible, so the changes of a hidden subtree stop there. GUI thread only. Not copyable; owns
// its children.

#include <list>

#include "Velmo/Core/Command.h"
#include "Velmo/GUI/OpenGL/3DObject.h"

namespace Velmo::GUI::OpenGL
{

class C3DObjectBase : public virtual I3DObject
{
public:
    C3DObjectBase();
    ~C3DObjectBase() override;
    C3DObjectBase(const C3DObjectBase&) = delete;
    C3DObjectBase& operator=(const C3DObjectBase&) = delete;

    // Stores and notifies when the value changes (also when the object becomes invisible).
    void SetVisible(bool visible) override;
    bool IsVisible() const override { return visible; }
    // Clamped to [0, 1] (NaN is ignored); a change notifies while visible.
    void SetOpacity(float opacity) override;
    float GetOpacity() const override { return opacity; }
    // Stores and notifies.
    void SetPosition(const float xyz[3]) override;
    // Push, translate, own content, visible children in order, pop.
    void Draw() override;
    // A null child, this object or a child already held is refused (nothing changes).
    void AddChild(I3DObject* child, I3DObject* before) override;
    Core::IEventProvider& GetChangedEvent() override { return changedEvent; }

    // The object's own geometry, in its normalised axis space.
    virtual void DrawContent() = 0;

protected:
    // Notifies the change event while visible: concrete objects call it when their model changes.
    void NotifyIfVisible();
    // Notifies the change event whatever the visibility.
    void NotifyChanged() { changedEvent.Notify(); }

    // Subscribed to every child's change event and to the model sources of concrete objects.
    Core::TCommand<C3DObjectBase> childListener;

private:
    float opacity = 1.0f;
    bool visible = true;
    float position[3] = {0.0f, 0.0f, 0.0f};
    Core::CEventProvider changedEvent;
    std::list<I3DObject*> children;
};

// A group: children only, no content of its own. A viewer's root.
class C3DCompositeObject : public C3DObjectBase
{
public:
    void DrawContent() override {}
};

} // namespace Velmo::GUI::OpenGL
