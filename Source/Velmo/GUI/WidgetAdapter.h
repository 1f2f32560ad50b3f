#pragma once

#include "Velmo/GUI/Win32ThreadInvoker.h"
#include "Velmo/GUI/WidgetBase.h"
#include "Velmo/GUI/WindowHelpers.h"

namespace Velmo::GUI
{

// An adapter the module can let go of when it unloads.
class IObjectAdapter
{
public:
    virtual void Detach() = 0;
    virtual ~IObjectAdapter() = default;
};

// The widget interfaces over a window the framework did not create (the
// host's view, a foreign parent or child). It subclasses the window like any
// native widget, deletes itself once the window's WM_NCDESTROY has gone
// through (after the outermost message it was handling returned), and is
// detached and deleted when the module unloads. Deleting it never destroys
// the foreign window. Its thread invoker delivers to a hidden window it owns.
// GUI thread only.
class CWidgetAdapter : public CWidgetBase, public virtual IObjectAdapter
{
public:
    explicit CWidgetAdapter(Win32::HWND window);
    ~CWidgetAdapter() override;

    // Restores the window's procedure, removes the property, empties the invokers.
    void Detach() override;

    void HandleNativeEvent(INativeEvent& event) override;
    System::IThreadInvoker& GetThreadInvoker() override { return invoker; }
    // Painting options do nothing for a foreign window.
    void SetDrawOnEraseBackground(bool) override {}
    void SetDoubleBuffered(int) override {}
    Graphics::I2DDrawer& GetRecursiveDrawer() override;

    // Adapters alive (for tests).
    static int GetAdapterCount();

private:
    CWin32ThreadInvoker invoker;
    bool destroyed = false;
    int nesting = 0;
    bool registered = false;
};

} // namespace Velmo::GUI
