/*
 * Ties a custom widget to the light widget framework through three small adapters, one each for
 * drawing, mouse and keyboard, which are members of the wrapper. They share a plain pointer to the
 * custom widget, which the wrapper alone owns, so none of them may be used once it is gone. They
 * store no renderer or target but ask the widget at each use, and take null to mean that there is
 * nothing to forward to. The two input adapters are built on the light widget's original targets,
 * which get what the custom ones leave.
 */
#pragma once

// The light widget that hosts one custom widget: draws it through its native renderer, gives
// its mouse and keyboard targets the first say over input (the light widget's own handling
// takes what they leave) and is the notifier the custom widget calls back into. GUI thread only.

#include <memory>

#include "Velmo/AppEngine/CustomWidget.h"
#include "Velmo/GUI/DelegatingTargets.h"
#include "Velmo/GUI/LightWidget.h"
#include "Velmo/Graphics/2DGraphicsBase.h"

namespace Velmo::AppEngine
{

// The custom widget's drawing as the light widget's graphics.
class CCustomWidgetGraphics : public Graphics::C2DGraphicsBase
{
public:
    explicit CCustomWidgetGraphics(ICustomWidget* widget) : widget(widget) {}
    void Draw(Graphics::IDrawSurface& surface) override;
    bool HitTest(const Core::C2DPoint& point) const override;
    // False tells the caller that the opacity was not applied; the native renderer's interface has
    // no way to take one.
    bool SetOpacity(double) override { return false; }
    bool IsTransparent() const override;
    void SetSize(const Core::C2DSize& size) override;

private:
    ICustomNative2DRenderer* Renderer() const { return widget != nullptr ? widget->GetNativeRenderer() : nullptr; }
    ICustomWidget* widget;
};

class CCustomWidgetMouseHandler : public GUI::CMouseTarget
{
public:
    CCustomWidgetMouseHandler(GUI::IMouseTarget* next, ICustomWidget* widget) : CMouseTarget(next), widget(widget) {}
    void OnLButtonDown(const GUI::IMouseEvent& event) override;
    void OnLButtonUp(const GUI::IMouseEvent& event) override;
    void OnLButtonClick(const GUI::IMouseEvent& event) override;
    void OnLButtonDoubleClick(const GUI::IMouseEvent& event) override;
    void OnRButtonDown(const GUI::IMouseEvent& event) override;
    void OnRButtonUp(const GUI::IMouseEvent& event) override;
    void OnRButtonClick(const GUI::IMouseEvent& event) override;
    void OnRButtonDoubleClick(const GUI::IMouseEvent& event) override;
    void OnMouseEnter(const GUI::IMouseEvent& event) override;
    void OnMouseMove(const GUI::IMouseEvent& event) override;
    void OnMouseHover(const GUI::IMouseEvent& event) override;
    void OnMouseLeave(const GUI::IEvent& event) override;
    bool OnMouseDrag(const GUI::IMouseEvent& event) override;
    void OnMouseWheel(const GUI::IMouseWheelEvent& event) override;

private:
    ICustomMouseTarget* Target() const { return widget != nullptr ? widget->GetMouseTarget() : nullptr; }
    ICustomWidget* widget;
};

// Key presses and releases stop at a custom target that handles them, while focus events reach
// both it and the light widget's target.
class CCustomWidgetKeyboardHandler : public GUI::CKeyboardTarget
{
public:
    CCustomWidgetKeyboardHandler(GUI::IKeyboardTarget* next, ICustomWidget* widget)
        : CKeyboardTarget(next), widget(widget)
    {
    }
    void OnKeyDown(const GUI::IKeyEvent& event) override;
    void OnKeyUp(const GUI::IKeyEvent& event) override;
    bool AcceptsKeyEvent(const GUI::IKeyEvent& event) override;
    void OnSetFocus(const GUI::IEvent& event) override;
    void OnKillFocus(const GUI::IEvent& event) override;

private:
    ICustomKeyboardTarget* Target() const { return widget != nullptr ? widget->GetKeyboardTarget() : nullptr; }
    ICustomWidget* widget;
};

class CCustomWidgetWrapper : public GUI::CLightWidget, public virtual ICustomWidgetHost
{
public:
    // Takes the widget over.
    explicit CCustomWidgetWrapper(ICustomWidget* widget);
    ~CCustomWidgetWrapper() override;
    // The adapters point at this object's own custom widget, so a copied wrapper would draw and
    // take input through a widget that belongs to another.
    CCustomWidgetWrapper(const CCustomWidgetWrapper&) = delete;
    CCustomWidgetWrapper& operator=(const CCustomWidgetWrapper&) = delete;

    // The graphics live inside the wrapper and stay its property. The using declaration keeps the
    // base class's other overloads visible, which this override would hide; Invalidate needs the
    // same below.
    Graphics::I2DGraphics* GetGraphics() override { return &graphics; }
    using GUI::CLightWidget::GetGraphics;
    // Null until the constructor has made the handlers, so code that runs during construction must
    // go to the base class's version instead.
    GUI::IKeyboardTarget* GetKeyboardTarget() override { return keyboardHandler.get(); }
    GUI::IMouseTarget* GetMouseTarget() override { return mouseHandler.get(); }

    using GUI::CLightWidget::Invalidate;
    void Invalidate(int x, int y, int width, int height) override;
    void UpdateSize() override;
    void Disconnect() override;
    GUI::ILightWidget& GetLightWidget() override { return *this; }
    ICustomWidget* GetCustomWidget() override { return widget.get(); }

private:
    // Declared before the parts that point to it, so it would by default be destroyed after them;
    // the destructor resets it by hand to have it go before the handlers.
    std::unique_ptr<ICustomWidget> widget;
    CCustomWidgetGraphics graphics;
    std::unique_ptr<CCustomWidgetMouseHandler> mouseHandler;
    std::unique_ptr<CCustomWidgetKeyboardHandler> keyboardHandler;
};

} // namespace Velmo::AppEngine
