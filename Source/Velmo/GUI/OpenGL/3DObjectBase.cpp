/*
 * Draws a tree of 3-D objects and passes changes up it: a child's event runs childListener, whose
 * NotifyIfVisible raises this object's own event, so a change climbs parent by parent until a
 * hidden one stops it.
 */
#include "Velmo/GUI/OpenGL/3DObjectBase.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

namespace Velmo::GUI::OpenGL
{

C3DObjectBase::C3DObjectBase() : childListener(this, &C3DObjectBase::NotifyIfVisible)
{
}

C3DObjectBase::~C3DObjectBase()
{
    for (I3DObject* child : children)
    {
        child->GetChangedEvent().RemoveListener(childListener);
        delete child;
    }
    children.clear();
}

void C3DObjectBase::NotifyIfVisible()
{
    if (visible)
        changedEvent.Notify();
}

void C3DObjectBase::SetVisible(bool value)
{
    if (visible == value)
        return;
    visible = value;
    changedEvent.Notify();
}

void C3DObjectBase::SetOpacity(float value)
{
    // NaN would pass through the clamp and differ from any stored value, so it is dropped first.
    if (std::isnan(value))
        return;
    value = std::clamp(value, 0.0f, 1.0f);
    if (opacity == value)
        return;
    opacity = value;
    NotifyIfVisible();
}

void C3DObjectBase::SetPosition(const float xyz[3])
{
    position[0] = xyz[0];
    position[1] = xyz[1];
    position[2] = xyz[2];
    changedEvent.Notify();
}

void C3DObjectBase::Draw()
{
    glPushMatrix();
    // Translations add up down the tree: a parent at (1, 0, 0) with a child at (0, 2, 0) draws the
    // child's content at (1, 2, 0).
    glTranslatef(position[0], position[1], position[2]);
    DrawContent();
    for (I3DObject* child : children)
        if (child->IsVisible())
            child->Draw();
    glPopMatrix();
}

void C3DObjectBase::AddChild(I3DObject* child, I3DObject* before)
{
    if (child == nullptr || child == static_cast<I3DObject*>(this) ||
        std::find(children.begin(), children.end(), child) != children.end())
        return;
    child->GetChangedEvent().AddListener(childListener);
    children.insert(std::find(children.begin(), children.end(), before), child);
    changedEvent.Notify();
}

} // namespace Velmo::GUI::OpenGL
