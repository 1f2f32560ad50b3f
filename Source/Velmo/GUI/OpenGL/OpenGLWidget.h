#pragma once

// An OpenGL widget with a rotatable view: a perspective projection, a view transformation
// (translation, rotation in three angles, scale per axis) with change events and a home view,
// and a mouse target: dragging rotates like a trackball (or pans with Control, or with both
// buttons), the wheel moves along the depth axis, a right click returns home. Derived classes
// draw the scene in model coordinates (DrawContent). GUI thread only.

#include "Velmo/Core/Command.h"
#include "Velmo/GUI/MouseTarget.h"
#include "Velmo/GUI/OpenGL/OpenGLViewState.h"
#include "Velmo/GUI/OpenGL/OpenGLWidgetBase.h"

namespace Velmo::GUI::OpenGL
{

class COpenGLWidget : public COpenGLWidgetBase
{
public:
    COpenGLWidget();

    // Scale per axis; a change redraws.
    void SetXRatio(float value) { view.SetXRatio(value); }
    void SetYRatio(float value) { view.SetYRatio(value); }
    void SetZRatio(float value) { view.SetZRatio(value); }
    float GetXRatio() const { return view.GetXRatio(); }
    float GetYRatio() const { return view.GetYRatio(); }
    float GetZRatio() const { return view.GetZRatio(); }
    // A change redraws and notifies the component's event.
    void SetTranslationX(float value) { view.SetTranslationX(value); }
    void SetTranslationY(float value) { view.SetTranslationY(value); }
    void SetTranslationZ(float value) { view.SetTranslationZ(value); }
    float GetTranslationX() const { return view.GetTranslationX(); }
    float GetTranslationY() const { return view.GetTranslationY(); }
    float GetTranslationZ() const { return view.GetTranslationZ(); }
    // Degrees (kept as radians); a change redraws and notifies the component's event.
    void SetRotationX(float degrees) { view.SetRotationX(degrees); }
    void SetRotationY(float degrees) { view.SetRotationY(degrees); }
    void SetRotationZ(float degrees) { view.SetRotationZ(degrees); }
    float GetRotationX() const { return view.GetRotationX(); }
    float GetRotationY() const { return view.GetRotationY(); }
    float GetRotationZ() const { return view.GetRotationZ(); }
    Core::IEventProvider& GetTranslationXChangedEvent() { return view.GetTranslationChangedEvent(0); }
    Core::IEventProvider& GetTranslationYChangedEvent() { return view.GetTranslationChangedEvent(1); }
    Core::IEventProvider& GetTranslationZChangedEvent() { return view.GetTranslationChangedEvent(2); }
    Core::IEventProvider& GetRotationXChangedEvent() { return view.GetRotationChangedEvent(0); }
    Core::IEventProvider& GetRotationYChangedEvent() { return view.GetRotationChangedEvent(1); }
    Core::IEventProvider& GetRotationZChangedEvent() { return view.GetRotationChangedEvent(2); }
    // Stored only; ResetView applies them.
    void SetHomeTranslationX(float value) { view.SetHomeTranslationX(value); }
    void SetHomeTranslationY(float value) { view.SetHomeTranslationY(value); }
    void SetHomeTranslationZ(float value) { view.SetHomeTranslationZ(value); }
    void SetHomeRotationX(float degrees) { view.SetHomeRotationX(degrees); }
    void SetHomeRotationY(float degrees) { view.SetHomeRotationY(degrees); }
    void SetHomeRotationZ(float degrees) { view.SetHomeRotationZ(degrees); }
    // The home view becomes current, redraws, and all six events fire.
    void ResetView() { view.ResetView(); }
    // Begun and ended around every mouse gesture.
    Core::CCapture& GetUserCapture() { return view.GetUserCapture(); }

    IMouseTarget& GetMouseTarget() override { return mouseTarget; }

protected:
    // The scene, in model coordinates; the context is current.
    virtual void DrawContent() {}

    void OnGLResize() override;
    void OnGLDraw() override;

private:
    // Handles presses, releases, drags and the wheel; passes everything else to the widget's
    // native mouse target.
    class CMouseTarget : public IMouseTarget
    {
    public:
        explicit CMouseTarget(COpenGLWidget& widget) : widget(widget) {}

        void OnLButtonDown(const IMouseEvent& event) override;
        void OnLButtonUp(const IMouseEvent& event) override;
        void OnLButtonClick(const IMouseEvent& event) override { Next().OnLButtonClick(event); }
        void OnLButtonDoubleClick(const IMouseEvent& event) override { Next().OnLButtonDoubleClick(event); }
        void OnRButtonDown(const IMouseEvent& event) override;
        void OnRButtonUp(const IMouseEvent& event) override { Next().OnRButtonUp(event); }
        void OnRButtonClick(const IMouseEvent& event) override { Next().OnRButtonClick(event); }
        void OnRButtonDoubleClick(const IMouseEvent& event) override { Next().OnRButtonDoubleClick(event); }
        void OnMouseEnter(const IMouseEvent& event) override { Next().OnMouseEnter(event); }
        void OnMouseMove(const IMouseEvent& event) override { Next().OnMouseMove(event); }
        void OnMouseHover(const IMouseEvent& event) override { Next().OnMouseHover(event); }
        void OnMouseLeave(const IEvent& event) override { Next().OnMouseLeave(event); }
        // Always true.
        bool OnMouseDrag(const IMouseEvent& event) override;
        void OnMouseWheel(const IMouseWheelEvent& event) override;

    private:
        IMouseTarget& Next() { return widget.CWidget::GetMouseTarget(); }
        // The event's position in device pixels.
        Core::C2DPoint DevicePosition(const IMouseEvent& event) const;

        COpenGLWidget& widget;
    };

    void RedrawView() { InvalidateAll(); }
    static void DrawScene(void* widget);

    Core::TCommand<COpenGLWidget> invalidate;
    COpenGLViewState view;
    CMouseTarget mouseTarget;
};

} // namespace Velmo::GUI::OpenGL
