#pragma once

namespace Velmo::GUI::OpenGL
{

// True when OpenGL views can render. The first time they cannot, the reason goes to the
// diagnostic log, once for the whole process: views then stay empty without repeating it.
bool CheckOpenGLAvailable();

namespace Testing
{
// Forgets that the reason was reported, so that a test sees the first report again.
void ForgetOpenGLUnavailableReport();
} // namespace Testing

} // namespace Velmo::GUI::OpenGL
