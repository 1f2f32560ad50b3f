#pragma once

#include "Velmo/GUI/Widget.h"

namespace Velmo::GUI
{
class IWindow;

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
