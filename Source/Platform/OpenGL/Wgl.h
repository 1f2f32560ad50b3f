#pragma once

#include <cstdint>

#include "Platform/OpenGL/GLDeviceContexts.h"
#include "Platform/Win32/Win32.h"

// A WGL-shaped layer over EGL on Mesa: pixel formats, rendering contexts made current on a
// device context, and SwapBuffers, with the names, constant values and call sequences the GUI
// code expects of WGL. Rendering is offscreen (a surfaceless EGL display and a framebuffer
// object per context, multisampled when the pixel format asks for it); SwapBuffers reads the
// frame back and hands it to the device context's owner through the binding below. Contexts
// are OpenGL compatibility contexts, so the fixed-function pipeline and GLU work.
//
// Where no EGL display can be had, every call fails (no pixel format, no context) and
// GetOpenGLUnavailableReason() says why. Thread-safe; a context is current on one thread at a
// time, as in WGL.
namespace Velmo::Win32
{

struct HDC__;
using HDC = HDC__*;
struct HGLRC__;
using HGLRC = HGLRC__*;
using PROC = void (*)();

struct PIXELFORMATDESCRIPTOR
{
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
};
static_assert(sizeof(PIXELFORMATDESCRIPTOR) == 40, "the descriptor's size is part of its contract");

constexpr DWORD PFD_DOUBLEBUFFER = 0x00000001;
constexpr DWORD PFD_DRAW_TO_WINDOW = 0x00000004;
constexpr DWORD PFD_DRAW_TO_BITMAP = 0x00000008;
constexpr DWORD PFD_SUPPORT_OPENGL = 0x00000020;
constexpr BYTE PFD_TYPE_RGBA = 0;
constexpr BYTE PFD_TYPE_COLORINDEX = 1;
constexpr BYTE PFD_MAIN_PLANE = 0;

// Attributes of wglChoosePixelFormatARB.
constexpr int WGL_DRAW_TO_WINDOW_ARB = 0x2001;
constexpr int WGL_ACCELERATION_ARB = 0x2003;
constexpr int WGL_SUPPORT_OPENGL_ARB = 0x2010;
constexpr int WGL_DOUBLE_BUFFER_ARB = 0x2011;
constexpr int WGL_PIXEL_TYPE_ARB = 0x2013;
constexpr int WGL_COLOR_BITS_ARB = 0x2014;
constexpr int WGL_ALPHA_BITS_ARB = 0x201B;
constexpr int WGL_DEPTH_BITS_ARB = 0x2022;
constexpr int WGL_STENCIL_BITS_ARB = 0x2023;
constexpr int WGL_NO_ACCELERATION_ARB = 0x2025;
constexpr int WGL_GENERIC_ACCELERATION_ARB = 0x2026;
constexpr int WGL_FULL_ACCELERATION_ARB = 0x2027;
constexpr int WGL_TYPE_RGBA_ARB = 0x202B;
constexpr int WGL_SAMPLE_BUFFERS_ARB = 0x2041;
constexpr int WGL_SAMPLES_ARB = 0x2042;

using PFNWGLCHOOSEPIXELFORMATARBPROC = BOOL (*)(HDC dc, const int* intAttributes, const float* floatAttributes,
                                                UINT maxFormats, int* formats, UINT* count);
using PFNWGLGETEXTENSIONSSTRINGARBPROC = const char* (*)(HDC dc);

// Installs a binding (not owned; null returns to the GDI one). Call before any DC is used.
void SetGLDeviceContexts(IGLDeviceContexts* binding);
// The binding tells that an owner is gone (a window destroyed), so that a later owner at the same
// address starts without a pixel format.
void ForgetPixelFormat(const void* owner);

// True when an EGL display with OpenGL could be opened (tried once, on first use).
bool IsOpenGLAvailable();
// Why OpenGL is unavailable ("" when it is available).
const char* GetOpenGLUnavailableReason();

// The best matching format's index (1-based), 0 when none fits or OpenGL is unavailable.
int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor);
// Gives the DC's owner that format; a later call replaces it.
BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* descriptor);
// The owner's format, 0 when none was set.
int GetPixelFormat(HDC dc);

// A context for the DC's pixel format; null without one.
HGLRC wglCreateContext(HDC dc);
// Deletes a context (released first when current on this thread).
BOOL wglDeleteContext(HGLRC context);
// Makes the context current on the DC (sized to it), or with two nulls releases the current one.
BOOL wglMakeCurrent(HDC dc, HGLRC context);
HGLRC wglGetCurrentContext();
HDC wglGetCurrentDC();
// WGL extension entries ("wglChoosePixelFormatARB", "wglGetExtensionsStringARB") and GL entry
// points; null without a current context.
PROC wglGetProcAddress(const char* name);
// Resolves the current context's frame and hands it to the DC's binding.
BOOL SwapBuffers(HDC dc);

} // namespace Velmo::Win32
