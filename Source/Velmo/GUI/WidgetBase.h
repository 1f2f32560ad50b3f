#pragma once

#include "Velmo/GUI/GUIWin32TimerProvider.h"
#include "Velmo/GUI/NativeWidgetEventsHandler.h"
#include "Velmo/GUI/Win32DragDropHelper.h"
#include "Velmo/GUI/Win32WindowThreadInvoker.h"
#include "Velmo/GUI/WidgetRoot.h"

#include "Velmo/Core/Command.h"

namespace Velmo::Graphics
{
class IDrawSurface;
}

namespace Velmo::GUI
{

// A child window the toolkit owns (its own class or a subclassed system
// control), as a widget. Every message of an attached window enters
// WidgetWindowProc, is pre-translated (PreTranslateEvent), dispatched
// (DispatchEvent, default processing here) and then raises the widget's
// providers in a fixed order (NotifyEventListeners). Without a window every
// operation only stores. GUI thread only; other threads use the thread
// invoker. Abstract: CWidget adds painting and input dispatch.
class CWidgetBase : public CWidgetRoot
{
public:
    CWidgetBase();
    // A window still attached is let go first (its procedure restored, its
    // property removed, its invoker emptied), then destroyed.
    ~CWidgetBase() override;

    // The widget of a window, for windows attached to a widget of this module.
    static CWidgetBase* FromWindow(Win32::HWND window);
    // The procedure of every attached window.
    static Win32::LRESULT WidgetWindowProc(Win32::HWND hwnd, Win32::UINT message, Win32::WPARAM wParam,
                                          Win32::LPARAM lParam);

    // Subclasses the window, sets its property, binds the invoker and reads
    // size, position and DPI from it.
    void AttachWindow(Win32::HWND window);

    // Own virtual operations.
    // WM_PRINT of the window into the DC (PRF_CHECKVISIBLE, PRF_NONCLIENT, PRF_CLIENT, PRF_ERASEBKGND).
    virtual void PaintToDC(Win32::HDC hdc);
    // False: the widget cannot apply its opacity itself.
    virtual bool ApplyOpacity() { return false; }
    // The message pipeline.
    virtual void HandleNativeEvent(INativeEvent& event);
    // Default processing (CWidget dispatches to its targets).
    virtual void DispatchEvent(INativeEvent& event);
    virtual IWidgetEventsTarget& GetEventsTarget() { return eventsHandler; }
    // Generic handling before dispatch; false when the message is finished.
    // `raiseAfter` receives a provider to raise first after dispatch.
    virtual bool PreTranslateEvent(INativeEvent& event, Core::CEventProvider*& raiseAfter);

    // IWindowProc.
    void DefWindowProc(INativeEvent& event) override;

    // IEnable / I2DSize / IObject.
    void Enable(bool enable) override;
    void SetSize(const Core::C2DSize& size) override;
    Win32::HWND GetTopLevelWindow() override;
    void Show(bool show) override;
    bool IsVisible() const override;
    void SetPosition(const Core::C2DPoint& position) override;
    void MoveBy(const Core::C2DPoint& delta) override;
    void BringToFront() override;
    bool IsTransparent() const override { return false; }
    void SetFocus(bool focus) override;
    bool HasFocus() const override;
    void SetOpacity(float opacity) override;

    // IWidgetBase.
    bool HasMouseCapture() const override;
    bool HitTest(const Core::C2DPoint& point) override;
    // Kept by the drag and drop registry; the window is registered for drops while it has targets.
    bool AddDragDropSource(IDragDropSource* source) override { return dragDropHelper.AddDragSource(source); }
    bool RemoveDragDropSource(IDragDropSource* source) override { return dragDropHelper.RemoveDragSource(source); }
    bool AddDragDropTarget(IDragDropTarget* target) override { return dragDropHelper.AddDropTarget(target); }
    bool RemoveDragDropTarget(IDragDropTarget* target) override { return dragDropHelper.RemoveDropTarget(target); }
    void Invalidate(const Core::C2DRectangle& area, bool all) override;
    void InvalidateAll() override;
    IWidget* GetParentWidget() override;

    // ISystemObject.
    void Destroy() override;
    Core::C2DSize GetClientSize() const override;
    Core::C2DRectangle GetClientRect() const override;
    System::ITimerProvider& GetTimerProvider() override { return timerProvider; }
    System::IThreadInvoker& GetThreadInvoker() override { return threadInvoker; }
    double GetScaleFactor() const override;
    void SendNativeEvent(INativeEvent& event) override;

    // IWidget.
    void RedrawRect(const Core::C2DRectangle& area, bool all) override;
    void SetParent(IWidget& parent) override;
    Containers::IConstIterator<IWidget>* GetChildren(bool allWindows) override;
    void MoveAbove(IWidget& other) override;
    void SendToBack() override;
    void MoveBelow(IWidget& other) override;
    bool IsTabStop() const override;
    void SetTabStop(bool tabStop) override;
    Core::C2DPoint GetScreenPosition() const override;
    void SetImmediateUpdate(bool immediate) override { immediateUpdate = immediate; }

    // Sets the widget that positions are relative to (not owned; null: none).
    void SetReferenceWidget(IWidgetBase* reference) { referenceWidget = reference; }

protected:
    // Raises the providers after dispatch.
    void NotifyEventListeners(INativeEvent& event, Core::CEventProvider* raiseAfter);
    // A window position turned into a stored position (relative to the reference widget).
    Core::C2DPoint MapPosition(const Core::C2DPoint& windowPosition) const;
    // The window's logical size: window rectangle of a child, client rectangle otherwise.
    Core::C2DSize ReadLogicalSize() const;
    // The window's logical position in its parent's client area; 0, 0 for a top-level window.
    Core::C2DPoint ReadLogicalPosition() const;
    // True when the window is a child window and the thread is DPI aware but not per-monitor v2.
    bool IsDpiTracked() const;
    // Repaints transparent siblings above `widget` that overlap `area` (its coordinates).
    static void RedrawTransparentSiblingsAbove(IWidget& widget, const Core::C2DRectangle& area);
    // Runs the forced paint of the immediate-update mode.
    void UpdateNow();

    int DPIDepth() const { return dpiDepth; }

    Win32::WNDPROC previousProcedure = nullptr;
    TGUIWin32TimerProvider<IWidget> timerProvider;
    CWin32WindowThreadInvoker threadInvoker;
    int hoverTime = -1;
    bool updatePosted = false;
    bool immediateUpdate = false;
    Core::TCommand<CWidgetBase> updateCommand;
    Win32::HWND topLevelWindow = nullptr;
    Win32::HWND parentWindow = nullptr;
    CNativeWidgetEventsHandler eventsHandler;
    unsigned trackedDpi = 0;
    int dpiDepth = 0;
    CWin32DragDropHelper dragDropHelper;

    // Lets the window go: previous procedure, property, invoker.
    void DetachWindow();

private:
    void HandleMouseMove();
};

} // namespace Velmo::GUI
