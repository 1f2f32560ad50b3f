#include "Velmo/CoreUtilities/DiagnosticLog.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/CLocale.h"

namespace Velmo::CoreUtilities
{

namespace
{
std::mutex& LogLock()
{
    static std::mutex lock;
    return lock;
}

Core::IMessageLog* currentLog = nullptr;
} // namespace

void SetDiagnosticLog(Core::IMessageLog* log)
{
    std::lock_guard<std::mutex> guard(LogLock());
    currentLog = log;
}

void LogDiagnostic(int type, const char* format, ...)
{
    if (format == nullptr)
        return;
    char line[1024];
    {
        CScopedCLocale cLocale;
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(line, sizeof line, format, arguments);
        va_end(arguments);
    }
    std::lock_guard<std::mutex> guard(LogLock());
    if (currentLog)
        currentLog->LogMessage(type, line, 0);
    else
        std::fprintf(stderr, "Velmo: %s\n", line);
}

} // namespace Velmo::CoreUtilities
