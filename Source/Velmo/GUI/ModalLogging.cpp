#include "Platform/Win32/ModalAnswers.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::GUI
{
namespace
{
// Modal elements cancelled by the window layer's unattended policy are reported through the
// framework's diagnostics, like every other refusal.
void LogUnattendedModal(const char* line)
{
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning, "%s", line);
}

const bool modalLogInstalled = (Win32::SetModalLogSink(&LogUnattendedModal), true);
} // namespace
} // namespace Velmo::GUI
