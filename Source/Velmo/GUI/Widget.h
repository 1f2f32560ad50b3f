#pragma once

#include "Velmo/GUI/NativeKeyboardTarget.h"
#include "Velmo/GUI/NativeMouseTarget.h"
#include "Velmo/GUI/WidgetBase.h"
#include "Velmo/GUI/WidgetDrawer.h"
#include "Velmo/Graphics/2DDrawer.h"

#include <memory>

namespace Velmo::Graphics
{
class CDIBBitmap;
class COffscreen;
class I2DGraphics;
} // namespace Velmo::Graphics

namespace Velmo::GUI
{

class CWidget;

// Draws a widget and all its child windows into a drawing surface.
class CRecursiveWidgetDrawer : public Graphics::I2DDrawer
{
public:
    explicit CRecursiveWidgetDrawer(CWidget& widget) : widget(widget) {}

    void Draw(Graphics::IDrawSurface& surface) override;
    bool HitTest(const Core::C2DPoint& point) const override;
    // Not applied.
    bool SetOpacity(double) override { return false; }

private:
    CWidget& widget;
};

// The native child widget: the toolkit's own child window classes or a
// subclassed system control; dispatch of messages to the events, mouse and
// keyboard targets; mouse capture; painting, directly or through a back
// buffer, with what shows through a transparent widget painted first, with
// the widget's opacity, at the window's DPI. A plain CWidget has no graphics;
// derived classes supply them (GetGraphics) and implement CreateAsChild.
// GUI thread only.
class CWidget : public CWidgetBase, public virtual ICreatableWidget
{
public:
    CWidget();
    ~CWidget() override;

    // Window creation for derived classes (their CreateAsChild calls one).
    // A window of the toolkit's own class; answers whether one was made.
    bool CreateChildWindow(Win32::HWND parent, bool clipChildren, bool doubleClicks, Win32::UINT classStyle);
    // A system control ("Button", "Edit", ...) that is then subclassed; UTF-8 class name and text.
    bool CreateNativeWindow(Win32::DWORD exStyle, const char* className, const char* text, Win32::DWORD style,
                            IWidget* parent);
    // The window procedure of the toolkit's child window classes.
    static Win32::LRESULT ChildWindowClassProc(Win32::HWND hwnd, Win32::UINT message, Win32::WPARAM wParam,
                                              Win32::LPARAM lParam);

    // IChildCreate. CreateInWindow makes the widget a child of the window's
    // handle (through the adapter over it) and hands it to the window as content.
    bool CreateInWindow(IWindow& window) override;
    bool CreateAsChildOfWidget(IWidgetBase& parent) override;

    // Own virtual operations.
    void PaintToDC(Win32::HDC hdc) override;
    virtual void DrawToSurface(Graphics::IDrawSurface& surface);
    bool ApplyOpacity() override;
    void DispatchEvent(INativeEvent& event) override;
    // Null: a plain CWidget has no graphics.
    virtual Graphics::I2DGraphics* GetGraphics() { return nullptr; }
    virtual IMouseTarget& GetMouseTarget() { return nativeMouseTarget; }
    virtual IKeyboardTarget& GetKeyboardTarget() { return nativeKeyboardTarget; }
    // Decides WM_NCHITTEST: false lets the mouse through to the window below.
    virtual bool AcceptsMouseAt(const Core::C2DPoint& point);

    // The widget with what shows through it, into a DC (region: device coordinates of the DC).
    void Paint(Win32::HDC hdc, Win32::HRGN region);
    // The widget and its descendants, without looking below.
    void PaintTree(Win32::HDC hdc, Win32::HRGN region);
    // Draws a window and its visible children into a surface.
    static void DrawWindowTree(Win32::HWND window, Graphics::IDrawSurface& surface);

    // Interface operations CWidget overrides.
    bool IsTransparent() const override;
    void SetSize(const Core::C2DSize& size) override;
    void RedrawRect(const Core::C2DRectangle& area, bool all) override;
    void SetDrawOnEraseBackground(bool draw) override { drawOnErase = draw; }
    void SetDoubleBuffered(int mode) override;
    Graphics::I2DDrawer& GetRecursiveDrawer() override { return recursiveDrawer; }

    CWidgetDrawer& GetWidgetDrawer() { return widgetDrawer; }
    int GetBufferingMode() const { return bufferingMode; }

protected:
    // Makes or drops the back buffer for the client size (device pixels).
    void EnsureBackBuffer(const Core::C2DSize& clientSize);

private:
    void OnPaint();
    void OnKey(INativeEvent& event, bool down);
    void OnMouse(INativeEvent& event);
    void Enter(const IMouseEvent& event);
    void Capture();
    void Release();
    void InvalidateAfterPlacement(const Core::C2DSize& newSize, bool shownOnly);
    // The device size of the window (its window rectangle).
    Core::C2DSize WindowDeviceSize() const;
    // PaintTree of the widget of `window`, a child of the window `region` belongs to, over the
    // part of the region it covers; nothing when the window has no shown widget.
    static void PaintChildTree(Win32::HDC hdc, Win32::HWND window, Win32::HRGN region);
    void DeletePendingRegion();

    int bufferingMode = 0;
    std::unique_ptr<Graphics::CDIBBitmap> dibBuffer;
    std::unique_ptr<Graphics::COffscreen> deviceBuffer;
    Win32::HRGN pendingRegion = nullptr;
    bool releasingCapture = false;
    CNativeMouseTarget nativeMouseTarget;
    CNativeKeyboardTarget nativeKeyboardTarget;
    Core::C2DRectangle lastRectangle;
    bool drawOnErase = false;
    bool rightButtonDown = false;
    bool leftButtonDown = false;
    bool middleButtonDown = false;
    CWidgetDrawer widgetDrawer;
    CRecursiveWidgetDrawer recursiveDrawer;
};

} // namespace Velmo::GUI
