/*
 * Routes a widget's size, paint and mouse events into its view state and draws the scene with the
 * result. The base class calls the resize and draw hooks with the GL context current; the mouse
 * target turns event positions into device pixels before the view sees them. A view change runs
 * the invalidate command, and the next paint reads the new translation, rotation and scale.
 */
#include "Velmo/GUI/OpenGL/OpenGLWidget.h"

#include <GL/gl.h>

#include "Velmo/GUI/Event.h"
#include "Velmo/GUI/OpenGL/ViewTransform.h"
#include "Velmo/GUI/WindowHelpers.h"

namespace Velmo::GUI::OpenGL
{

namespace
{
constexpr int kModifierShift = 1;
constexpr int kModifierControl = 3;
constexpr int kButtonLeft = 0;
constexpr int kButtonRight = 1;

// The window's client size in device pixels.
Core::C2DSize DeviceSize(Win32::HWND window)
{
    Win32::RECT client{};
    if (window == nullptr || !Win32::GetClientRect(window, &client))
        return {};
    return Core::C2DSize(client.right - client.left, client.bottom - client.top);
}
} // namespace

// The view keeps a pointer to the command, so invalidate must stay declared before view in the
// class.
COpenGLWidget::COpenGLWidget()
    : COpenGLWidgetBase(true), invalidate(this, &COpenGLWidget::RedrawView), view(&invalidate), mouseTarget(*this)
{
}

void COpenGLWidget::OnGLResize()
{
    const Core::C2DSize size = DeviceSize(GetNativeHandle());
    SetUpPerspectiveView(size.width, size.height);
}

// DrawTransformedView takes a plain function pointer; the void* must be the COpenGLWidget pointer
// that OnGLDraw passes.
void COpenGLWidget::DrawScene(void* widget)
{
    static_cast<COpenGLWidget*>(widget)->DrawContent();
}

void COpenGLWidget::OnGLDraw()
{
    DrawTransformedView(view.GetTranslation(), view.GetRotation(), view.GetScale(), &DrawScene, this);
}

Core::C2DPoint COpenGLWidget::CMouseTarget::DevicePosition(const IMouseEvent& event) const
{
    // Scales logical to device pixels: x = 100 at a factor of 1.5 gives 150.
    const double scale = GetWindowScaleFactor(widget.GetNativeHandle());
    const Core::C2DPoint position = event.GetPosition();
    return Core::C2DPoint(RoundHalfAway(position.x * scale), RoundHalfAway(position.y * scale));
}

void COpenGLWidget::CMouseTarget::OnLButtonDown(const IMouseEvent& event)
{
    const Core::C2DPoint position = DevicePosition(event);
    widget.view.OnLeftButtonDown(position.x, position.y);
}

void COpenGLWidget::CMouseTarget::OnLButtonUp(const IMouseEvent&)
{
    widget.view.OnLeftButtonUp();
}

void COpenGLWidget::CMouseTarget::OnRButtonDown(const IMouseEvent&)
{
    widget.view.OnRightButtonDown();
}

void COpenGLWidget::CMouseTarget::OnMouseWheel(const IMouseWheelEvent& event)
{
    widget.view.OnWheel(event.GetDelta(), event.IsModifierDown(kModifierShift));
}

bool COpenGLWidget::CMouseTarget::OnMouseDrag(const IMouseEvent& event)
{
    // Without a left press recorded by the view there is no gesture to continue, but the drag
    // still counts as handled.
    if (!widget.view.IsDragging())
        return true;
    const Core::C2DPoint position = DevicePosition(event);
    Core::C2DSize size = DeviceSize(widget.GetNativeHandle());
    int viewport[4] = {0, 0, 0, 0};
    double projection[16] = {};
    // OnDrag ignores windows this small, so the GL state need not be read and the zeroed arrays go
    // unused.
    if (size.width > 1 && size.height > 1)
    {
        if (widget.MakeCurrent())
        {
            glGetIntegerv(GL_VIEWPORT, viewport);
            glGetDoublev(GL_PROJECTION_MATRIX, projection);
        }
        else
        {
            size = Core::C2DSize(); // nothing to turn without a context: the step only moves on
        }
        widget.DoneCurrent();
    }
    const bool pan = event.IsModifierDown(kModifierControl) ||
                     (event.IsButtonDown(kButtonLeft) && event.IsButtonDown(kButtonRight));
    const Core::C2DSize logical = widget.GetSize();
    widget.view.OnDrag(position.x, position.y, size.width, size.height, logical.width, logical.height, pan, viewport,
                       projection);
    return true;
}

} // namespace Velmo::GUI::OpenGL
