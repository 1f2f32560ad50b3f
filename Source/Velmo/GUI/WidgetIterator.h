#pragma once

#include "Velmo/Containers/Iterator.h"
#include "Velmo/GUI/GUIObjects.h"

namespace Velmo::GUI
{

// The child widgets of a widget, from the bottom of the z-order to the top
// (painting order). In widgets-only mode it visits only child windows that
// carry the widget property; in all-windows mode every child window, a
// foreign one as its foreign-window adapter. Each step asks the window system
// for the neighbouring window, so windows made or destroyed between steps are
// seen or missed accordingly; a window that stops being a window ends a
// search. Holds no lock and no list.
class CWidgetIterator : public virtual Containers::IIterator<IWidget>
{
public:
    CWidgetIterator(IWidget* parent, bool allWindows);

    // The top child widget (searching down past non-widgets); null at the end.
    virtual void FindTopChild();

    bool IsAtEnd() const override { return current == nullptr; }
    void Stop() override { current = nullptr; }
    // The lowest child widget.
    void Begin() override;
    // The next higher child widget.
    void Next() override;
    const IWidget* Get() const override { return current; }
    IWidget* Get() override { return current; }

private:
    // The widget of a window for this mode; null when it is skipped.
    IWidget* WidgetAt(Win32::HWND window) const;
    // From `window` along `relation`, the first window with a widget (itself included).
    IWidget* Search(Win32::HWND window, Win32::UINT relation) const;

    IWidget* parent;
    IWidget* current = nullptr;
    bool allWindows;
};

} // namespace Velmo::GUI
