#pragma once

// A native child widget that draws with OpenGL: it owns the WGL context of its window (made
// with the window, multisampled when the driver offers it, deleted with the window), makes it
// current only around its own drawing steps, and calls its hooks: context created, destroy,
// resize, draw and overlay, each with the context current. Where OpenGL cannot render, the
// window is made all the same and stays empty (the reason is logged once). GUI thread only.

#include "Velmo/Core/2DRectangle.h"
#include "Velmo/GUI/OpenGL/OpenGLContext.h"
#include "Velmo/GUI/Widget.h"

namespace Velmo::GUI::OpenGL
{

class COpenGLWidgetBase : public CWidget
{
public:
    explicit COpenGLWidgetBase(bool multisamplingWanted);
    ~COpenGLWidgetBase() override;

    // Creates the window with its context; a second window replaces the first when a
    // multisampled format was found. False when no window could be made.
    bool CreateAsChild(IWidget& parent) override;
    void DispatchEvent(INativeEvent& event) override;

    // GetDC and binding of the context; DoneCurrent releases both.
    bool MakeCurrent();
    void DoneCurrent();

    // The GL strings read at creation ("" without OpenGL).
    const char* GetVendor() const { return gl.GetVendor(); }
    const char* GetVersion() const { return gl.GetVersion(); }
    const char* GetRenderer() const { return gl.GetRenderer(); }
    int GetPixelFormatIndex() const { return gl.GetPixelFormatIndex(); }

protected:
    virtual void OnGLContextCreated() {}
    virtual void OnGLDestroy() {}
    virtual void OnGLResize() {}
    virtual void OnGLDraw() {}
    virtual void OnGLDrawOverlay(const Core::C2DRectangle& area) {}

private:
    COpenGLContext gl;
};

} // namespace Velmo::GUI::OpenGL
