/*
 * Asks the platform layer on each call whether OpenGL can render, and logs the reason at the first
 * failure.
 */
#include "Velmo/GUI/OpenGL/OpenGLAvailability.h"

#include <atomic>

#include "Platform/OpenGL/Wgl.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::GUI::OpenGL
{

namespace
{
std::atomic<bool> openGLUnavailableReported{false};
} // namespace

bool CheckOpenGLAvailable()
{
    if (Win32::IsOpenGLAvailable())
        return true;
    // The exchange returns the old value, so when several threads fail at once just one sees false
    // and logs.
    if (!openGLUnavailableReported.exchange(true))
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning, "%s; OpenGL views stay empty",
                                     Win32::GetOpenGLUnavailableReason());
    return false;
}

namespace Testing
{
void ForgetOpenGLUnavailableReport()
{
    openGLUnavailableReported.store(false);
}
} // namespace Testing

} // namespace Velmo::GUI::OpenGL
