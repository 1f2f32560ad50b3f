/*
 * Carries a window's WGL context from creation to destruction. BeginCreation clears the format and
 * OnCreate sets one and makes the context; when ReadStringsAndChooseMultisample then finds a
 * better format, it leaves it in pixelFormat for the OnCreate of the second window, so
 * BeginCreation must not run in between. MakeCurrent and DoneCurrent bracket GL work outside
 * painting and keep their DC in currentDC, while Paint binds to the DC of BeginPaint instead.
 */
#include "Velmo/GUI/OpenGL/OpenGLContext.h"

#include <GL/gl.h>

#include <cstring>

#include "Velmo/GUI/OpenGL/OpenGLAvailability.h"

namespace Velmo::GUI::OpenGL
{

using namespace Win32;

namespace
{
std::string GLString(GLenum name)
{
    // Null without a current context; a std::string must not be built from that.
    const GLubyte* text = glGetString(name);
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}
} // namespace

COpenGLContext::COpenGLContext(bool multisamplingWanted) : multisamplingWanted(multisamplingWanted)
{
}

COpenGLContext::~COpenGLContext()
{
    DoneCurrent();
    DeleteContext();
}

void COpenGLContext::DeleteContext()
{
    if (context != nullptr)
        wglDeleteContext(context);
    context = nullptr;
}

void COpenGLContext::BeginCreation()
{
    descriptor = PIXELFORMATDESCRIPTOR{};
    descriptor.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = 32;
    descriptor.cDepthBits = 32;
    descriptor.iLayerType = PFD_MAIN_PLANE;
    pixelFormat = -1;
}

bool COpenGLContext::OnCreate(HWND window)
{
    if (!CheckOpenGLAvailable())
        return false;
    HDC dc = GetDC(window);
    if (dc == nullptr)
        return false;
    // -1 means that nothing was chosen yet, and ChoosePixelFormat returns 0 on failure, hence the
    // test for a positive index below.
    if (pixelFormat == -1)
        pixelFormat = ChoosePixelFormat(dc, &descriptor);
    if (pixelFormat > 0 && SetPixelFormat(dc, pixelFormat, &descriptor))
    {
        DeleteContext();
        context = wglCreateContext(dc);
    }
    // The context outlives this DC: it can be bound later to another DC of the same pixel format.
    ReleaseDC(window, dc);
    return context != nullptr;
}

bool COpenGLContext::ReadStringsAndChooseMultisample(HWND window)
{
    if (!MakeCurrent(window))
        return false;
    vendor = GLString(GL_VENDOR);
    renderer = GLString(GL_RENDERER);
    version = GLString(GL_VERSION);
    const std::string extensions = GLString(GL_EXTENSIONS);
    // wglGetProcAddress needs a current context, so the lookup sits between MakeCurrent and
    // DoneCurrent. A null result ends the loop below on its first pass.
    auto choose = multisamplingWanted && extensions.find("GL_ARB_multisample") != std::string::npos
                      ? reinterpret_cast<PFNWGLCHOOSEPIXELFORMATARBPROC>(wglGetProcAddress("wglChoosePixelFormatARB"))
                      : nullptr;
    bool found = false;
    for (int samples : {4, 2})
    {
        if (choose == nullptr)
            break;
        const int attributes[] = {WGL_DRAW_TO_WINDOW_ARB, 1, WGL_SUPPORT_OPENGL_ARB, 1, WGL_ACCELERATION_ARB,
                                  WGL_FULL_ACCELERATION_ARB, WGL_COLOR_BITS_ARB, 24, WGL_ALPHA_BITS_ARB, 8,
                                  WGL_DEPTH_BITS_ARB, 16, WGL_STENCIL_BITS_ARB, 0, WGL_DOUBLE_BUFFER_ARB, 1,
                                  WGL_SAMPLE_BUFFERS_ARB, 1, WGL_SAMPLES_ARB, samples, 0};
        int index = 0;
        UINT count = 0;
        // The call may succeed without a match, so index counts only when count is above 0.
        if (choose(currentDC, attributes, nullptr, 1, &index, &count) && count > 0)
        {
            pixelFormat = index;
            found = true;
            break;
        }
    }
    DoneCurrent();
    if (found)
    {
        // The window keeps its first format: the caller makes it again, with this one.
        DeleteContext();
        ForgetPixelFormat(window);
    }
    return found;
}

void COpenGLContext::OnDestroy(HWND window, const std::function<void()>& onDestroy)
{
    // When the context cannot be bound, onDestroy is skipped, but the context is still deleted.
    if (MakeCurrent(window) && onDestroy)
        onDestroy();
    DoneCurrent();
    DeleteContext();
    ForgetPixelFormat(window);
}

bool COpenGLContext::MakeCurrent(HWND window)
{
    // Releases the DC of an earlier call, which would leak once currentDC is overwritten.
    DoneCurrent();
    if (context == nullptr)
        return false;
    currentDC = GetDC(window);
    currentWindow = window;
    if (currentDC != nullptr && wglMakeCurrent(currentDC, context))
        return true;
    // Binding failed, perhaps with a DC already taken: this gives it back.
    DoneCurrent();
    return false;
}

void COpenGLContext::DoneCurrent()
{
    if (currentDC == nullptr)
        return;
    wglMakeCurrent(nullptr, nullptr);
    ReleaseDC(currentWindow, currentDC);
    currentDC = nullptr;
    currentWindow = nullptr;
}

void COpenGLContext::Paint(HWND window, const std::function<void()>& draw)
{
    // BeginPaint and EndPaint run even without a context, because they validate the update region;
    // otherwise Windows would keep sending WM_PAINT.
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(window, &paint);
    if (context != nullptr && dc != nullptr && wglMakeCurrent(dc, context))
    {
        if (draw)
            draw();
        SwapBuffers(dc);
    }
    if (context != nullptr)
        wglMakeCurrent(nullptr, nullptr);
    EndPaint(window, &paint);
}

} // namespace Velmo::GUI::OpenGL
