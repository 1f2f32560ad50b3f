#include "Velmo/GUI/OpenGL/OpenGLAvailability.h"

#include <atomic>

#include "Platform/OpenGL/Wgl.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::GUI::OpenGL
{

bool CheckOpenGLAvailable()
{
    static std::atomic<bool> reported{false};
    if (Win32::IsOpenGLAvailable())
        return true;
    if (!reported.exchange(true))
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning, "%s; OpenGL views stay empty",
                                     Win32::GetOpenGLUnavailableReason());
    return false;
}

} // namespace Velmo::GUI::OpenGL
