#pragma once

// Test controls of the OpenGL layer.
namespace Velmo::Win32::Testing
{
// While true, the layer behaves as on a machine without an EGL display: IsOpenGLAvailable is
// false, with a reason, and every pixel format and context call fails.
void SimulateOpenGLUnavailable(bool unavailable);
} // namespace Velmo::Win32::Testing
