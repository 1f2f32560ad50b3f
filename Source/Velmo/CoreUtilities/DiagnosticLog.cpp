#include "Velmo/CoreUtilities/DiagnosticLog.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "Velmo/Core/MessageLog.h"
#include "Velmo/Core/CLocale.h"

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

// Hands one line to the log, or to standard error; the caller holds the lock.
void Emit(int type, const char* line)
{
    if (currentLog)
        currentLog->LogMessage(type, line, 0);
    else
        std::fprintf(stderr, "Velmo: %s\n", line);
}

// The same line logged again and again is counted rather than repeated once a few have gone
// out: a state with thousands of bad rows, or a peer repeating a refused message, gives a
// handful of lines and a count. The count goes
// out when another source logs, at least every RepeatReport while the repeats go on, and at
// exit. Guarded by the log lock.
class CRepeatedLines
{
public:
    static constexpr int Burst = 3;
    static constexpr std::chrono::seconds RepeatReport{10};

    // The lock is made first, so that it outlives this object.
    CRepeatedLines() { LogLock(); }
    // At exit the log that was set may be gone: a count still open goes to standard error.
    ~CRepeatedLines()
    {
        std::lock_guard<std::mutex> guard(LogLock());
        currentLog = nullptr;
        Report();
    }

    // True when the line is to go out; otherwise it was counted.
    bool Admit(int type, const char* line)
    {
        if (!started || lastLine != line)
        {
            Report();
            started = true;
            lastLine = line;
            seen = 1;
            return true;
        }
        if (++seen <= Burst)
            return true;
        const auto now = std::chrono::steady_clock::now();
        if (left == 0)
            firstLeft = now;
        ++left;
        lastType = type;
        if (now - firstLeft >= RepeatReport)
            Report();
        return false;
    }

    // A new log starts with no source seen.
    void Restart()
    {
        Report();
        started = false;
    }

    void Report()
    {
        if (left == 0)
            return;
        char summary[1200];
        std::snprintf(summary, sizeof summary, "The line \"%s\" came %d more times", lastLine.c_str(), left);
        Emit(lastType, summary);
        left = 0;
    }

private:
    bool started = false;
    int seen = 0;
    int left = 0;
    int lastType = 0;
    std::string lastLine;
    std::chrono::steady_clock::time_point firstLeft;
};

CRepeatedLines& RepeatedLines()
{
    static CRepeatedLines lines;
    return lines;
}
} // namespace

void SetDiagnosticLog(Core::IMessageLog* log)
{
    CRepeatedLines& repeats = RepeatedLines();
    std::lock_guard<std::mutex> guard(LogLock());
    // A count belongs to the log that received the lines it follows.
    repeats.Restart();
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
    CRepeatedLines& repeats = RepeatedLines();
    std::lock_guard<std::mutex> guard(LogLock());
    if (repeats.Admit(type, line))
        Emit(type, line);
}

} // namespace Velmo::CoreUtilities
