#pragma once

#include "Velmo/GUI/GUIWin32TimerProvider.h"
#include "Velmo/GUI/Win32WindowThreadInvoker.h"
#include "Velmo/GUI/WindowRoot.h"

namespace Velmo::GUI
{

class CWidgetRoot;

// A top-level window attached to its native handle: every message enters
// TopLevelWindowProc, is pre-translated (PreTranslateEvent), dispatched
// (DispatchEvent: default processing here) and then raises the providers
// (ProcessEvent). Without a handle every operation only stores; the state is
// applied when the window is created. Concrete classes make the native window
// in Create through one of the three creation routines. GUI thread only;
// Show and Enable go through the window's own invoker even on that thread.
class CWindowBase : public CWindowRoot, public virtual ICreatableWindow
{
public:
    CWindowBase();
    // Ends a modal loop, re-enables the owner of a modal window, then
    // detaches and destroys the native window and an owned content.
    ~CWindowBase() override;

    // The window object of a handle attached to a window of this module.
    static CWindowBase* FromWindow(Win32::HWND window);
    static Win32::LRESULT TopLevelWindowProc(Win32::HWND hwnd, Win32::UINT message, Win32::WPARAM wParam,
                                            Win32::LPARAM lParam);
    // The class procedure of the framework's window classes (creation).
    static Win32::LRESULT CreationWindowProc(Win32::HWND hwnd, Win32::UINT message, Win32::WPARAM wParam,
                                            Win32::LPARAM lParam);

    // Own virtual operations.
    virtual Core::IEventProvider& GetDeletedEvent() { return deletedEvent; }
    virtual void DispatchEvent(INativeEvent& event);
    virtual void HandleNativeEvent(INativeEvent& event);
    virtual bool CreateAsChildOfWidget(IWidgetBase& parent);
    virtual bool CreateAsChild(IWidget& parent);
    // Makes the native window; false when it could not be made.
    bool Create(Win32::HWND parent) override = 0;

    // IWindow.
    void SetTopMost() override;
    void SetTitle(const char* title) override;
    const char* GetTitle() override;
    void SetContentWidget(IWidget* widget, bool owned) override;
    void SetOwner(Win32::HWND owner) override;
    void DoModal() override;
    void EndModal() override;
    void SetModal(bool modal) override;

    // IObject / IEnable / I2DSize.
    Win32::HWND GetTopLevelWindow() override;
    void Show(bool show) override;
    bool IsVisible() const override;
    void SetPosition(const Core::C2DPoint& position) override;
    void MoveBy(const Core::C2DPoint& delta) override;
    Core::C2DPoint GetPosition() const override;
    void BringToFront() override;
    bool IsTransparent() const override;
    void SetFocus(bool focus) override;
    bool HasFocus() const override;
    void SetOpacity(float opacity) override;
    void Enable(bool enable) override;
    void SetSize(const Core::C2DSize& size) override;
    Core::C2DSize GetSize() const override;

    // ISystemObject.
    void Destroy() override;
    Core::C2DSize GetClientSize() const override;
    Core::C2DRectangle GetClientRect() const override;
    System::ITimerProvider& GetTimerProvider() override { return timerProvider; }
    System::IThreadInvoker& GetThreadInvoker() override { return threadInvoker; }
    double GetScaleFactor() const override;
    void SendNativeEvent(INativeEvent& event) override;

    // IWindowProc.
    void DefWindowProc(INativeEvent& event) override;

    bool IsModalLoopRunning() const { return modalLoopRunning; }

protected:
    // The creation routines; the class name gets the module prefix.
    bool CreateWithDialogClass(Win32::HWND parent, Win32::DWORD style);
    bool CreateWithFrameClass(Win32::HWND parent, Win32::DWORD style, Win32::DWORD exStyle);
    bool CreateWithGenericClass(Win32::HWND parent, int flags);

    // Generic handling before dispatch; false when the message is finished.
    virtual bool PreTranslateEvent(INativeEvent& event, Core::CEventProvider*& raiseAfter);
    // Raises the providers after dispatch.
    virtual void ProcessEvent(INativeEvent& event, Core::CEventProvider* raiseAfter);
    void OnContentSizeChanged() override;

    void AttachWindow(Win32::HWND window);
    void DetachWindow();
    // The content part of DetachWindow (also at WM_NCDESTROY pre-translation).
    void DetachContent();
    // Follows the deletion of the content widget (null: none), so that a content deleted while
    // the window lives is forgotten rather than used.
    void WatchContent(IWidget* widget);
    void OnContentDeleted();

    TGUIWin32TimerProvider<IWindow> timerProvider;
    Win32::WNDPROC previousProcedure = nullptr;
    CWin32WindowThreadInvoker threadInvoker;
    bool contentSubscribed = false;
    CWidgetRoot* watchedContent = nullptr;
    Core::TCommand<CWindowBase> contentDeletedCommand{this, &CWindowBase::OnContentDeleted};
    bool modalLoopRunning = false;
    bool modal = false;
    int dpiDepth = 0;

private:
    bool CreateWithClass(Win32::HWND parent, const char* suffix, Win32::UINT classStyle, int colorIndex,
                         Win32::DWORD style, Win32::DWORD exStyle);
    // Client size at 96 DPI for the stored window size and the window's style.
    Core::C2DSize LogicalClientOfStoredSize() const;
    void OnDpiChanged(INativeEvent& event);
    void OnGetDpiScaledSize(INativeEvent& event);
};

} // namespace Velmo::GUI
