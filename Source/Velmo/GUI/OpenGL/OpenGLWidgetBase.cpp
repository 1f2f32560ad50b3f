/*
 * Ties an OpenGL context to the life of a native child window by handling its create, destroy,
 * size and paint messages. Creation may run twice, because the pixel format can be chosen only
 * after a first context has been tried. The drawing hooks are called between binding and releasing
 * the context.
 */
#include "Velmo/GUI/OpenGL/OpenGLWidgetBase.h"

#include "Velmo/GUI/Event.h"

namespace Velmo::GUI::OpenGL
{

using namespace Win32;

COpenGLWidgetBase::COpenGLWidgetBase(bool multisamplingWanted) : gl(multisamplingWanted)
{
}

// Derived parts are already gone here, so a window destroyed now reaches only this class's empty
// OnGLDestroy.
COpenGLWidgetBase::~COpenGLWidgetBase()
{
    // The window goes while the context's owner is still whole, so WM_DESTROY deletes it.
    Destroy();
}

bool COpenGLWidgetBase::CreateAsChild(IWidget& parent)
{
    const HWND parentWindow = parent.GetNativeHandle();
    gl.BeginCreation();
    bool created = CreateChildWindow(parentWindow, false, false, 0);
    if (!created)
        return false;
    if (gl.ReadStringsAndChooseMultisample(GetNativeHandle()))
    {
        // A window's pixel format is set once: the multisampled one needs a new window.
        Destroy();
        created = CreateChildWindow(parentWindow, false, false, 0);
    }
    // DoneCurrent below runs even when binding failed or the second window could not be made.
    if (created && gl.MakeCurrent(GetNativeHandle()))
        OnGLContextCreated();
    gl.DoneCurrent();
    return created;
}

bool COpenGLWidgetBase::MakeCurrent()
{
    return gl.MakeCurrent(GetNativeHandle());
}

void COpenGLWidgetBase::DoneCurrent()
{
    gl.DoneCurrent();
}

void COpenGLWidgetBase::DispatchEvent(INativeEvent& event)
{
    const HWND window = event.GetNativeHandle();
    switch (event.GetMessage())
    {
    case WM_CREATE:
        CWidget::DispatchEvent(event);
        // A result of -1 makes Windows abandon the window, so no context is set up for it.
        if (event.GetResult() != -1)
        {
            gl.OnCreate(window);
            event.SetResult(0);
        }
        return;
    case WM_DESTROY:
        // GL cleanup comes first, before CWidget handles the message.
        gl.OnDestroy(window, [this] { OnGLDestroy(); });
        CWidget::DispatchEvent(event);
        return;
    case WM_SIZE:
        CWidget::DispatchEvent(event);
        if (gl.MakeCurrent(window))
            OnGLResize();
        gl.DoneCurrent();
        return;
    case WM_PAINT:
    {
        // CWidget never sees WM_PAINT; the overlay is drawn after the scene, over the full widget
        // area.
        const Core::C2DSize size = GetSize();
        gl.Paint(window, [this, size] {
            OnGLDraw();
            OnGLDrawOverlay(Core::C2DRectangle(0, 0, size.width, size.height));
        });
        event.SetResult(0);
        return;
    }
    default:
        CWidget::DispatchEvent(event);
        return;
    }
}

} // namespace Velmo::GUI::OpenGL
