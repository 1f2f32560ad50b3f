#pragma once

// The WGL rendering context of one window, as an OpenGL widget keeps it: a pixel format chosen
// at each creation (multisampled when the driver offers it, which takes a second creation of
// the window since a window's format is set once), the context made in WM_CREATE and deleted
// in WM_DESTROY, current only around the widget's drawing steps, and the painting of a frame.
// Where OpenGL cannot render, every step fails quietly (reported once) and nothing is drawn.
// GUI thread only. Not copyable; deletes a context it still holds.

#include <functional>
#include <string>

#include "Platform/OpenGL/Wgl.h"
#include "Platform/Win32/Win32.h"

namespace Velmo::GUI::OpenGL
{

class COpenGLContext
{
public:
    explicit COpenGLContext(bool multisamplingWanted);
    ~COpenGLContext();
    COpenGLContext(const COpenGLContext&) = delete;
    COpenGLContext& operator=(const COpenGLContext&) = delete;

    // Start of each creation: the descriptor as the widget asks it (RGBA, 32 colour and depth
    // bits, double-buffered) and no format chosen.
    void BeginCreation();
    // WM_CREATE: the window gets the chosen format (ChoosePixelFormat's when none was chosen)
    // and a context. False when that failed.
    bool OnCreate(Win32::HWND window);
    // After the first creation: reads the GL strings, then, when multisampling is wanted and
    // offered, looks for a format with 4, then 2 samples. True when one was found: the context
    // is gone and the window must be destroyed and created again, whose WM_CREATE uses it.
    bool ReadStringsAndChooseMultisample(Win32::HWND window);
    // WM_DESTROY: `onDestroy` runs with the context current, then the context is deleted.
    void OnDestroy(Win32::HWND window, const std::function<void()>& onDestroy);

    // GetDC of the window and binding of the context; DoneCurrent releases both.
    bool MakeCurrent(Win32::HWND window);
    void DoneCurrent();
    // WM_PAINT: BeginPaint; when the context binds to the paint DC, `draw` and SwapBuffers;
    // then release and EndPaint.
    void Paint(Win32::HWND window, const std::function<void()>& draw);

    bool HasContext() const { return context != nullptr; }
    int GetPixelFormatIndex() const { return pixelFormat; }
    const char* GetVendor() const { return vendor.c_str(); }
    const char* GetVersion() const { return version.c_str(); }
    const char* GetRenderer() const { return renderer.c_str(); }

private:
    void DeleteContext();

    Win32::PIXELFORMATDESCRIPTOR descriptor{};
    Win32::HGLRC context = nullptr;
    Win32::HDC currentDC = nullptr;
    Win32::HWND currentWindow = nullptr;
    int pixelFormat = -1;
    std::string vendor;
    std::string version;
    std::string renderer;
    bool multisamplingWanted;
};

} // namespace Velmo::GUI::OpenGL
