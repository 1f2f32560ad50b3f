#pragma once

// The scene the OpenGL window-layer tests draw and read back: a pixel format and a triangle
// in a 64 x 48 view.

#include "Platform/OpenGL/Wgl.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace Velmo::Tests
{

// Double-buffered RGBA with 32-bit colour and depth.
inline Win32::PIXELFORMATDESCRIPTOR TestPixelFormat()
{
    Win32::PIXELFORMATDESCRIPTOR pfd{};
    pfd.nSize = 40;
    pfd.nVersion = 1;
    pfd.dwFlags = Win32::PFD_DRAW_TO_WINDOW | Win32::PFD_SUPPORT_OPENGL | Win32::PFD_DOUBLEBUFFER;
    pfd.iPixelType = Win32::PFD_TYPE_RGBA;
    pfd.cColorBits = 32;
    pfd.cDepthBits = 32;
    return pfd;
}

// Red at the top, green bottom left, blue bottom right, on black (of the given alpha).
inline void DrawTestTriangle(float clearAlpha = 0)
{
    glClearColor(0, 0, 0, clearAlpha);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluOrtho2D(0, 64, 0, 48);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glShadeModel(GL_SMOOTH);
    glBegin(GL_TRIANGLES);
    glColor3f(1, 0, 0);
    glVertex2f(32, 46);
    glColor3f(0, 1, 0);
    glVertex2f(2, 2);
    glColor3f(0, 0, 1);
    glVertex2f(62, 2);
    glEnd();
}

} // namespace Velmo::Tests
