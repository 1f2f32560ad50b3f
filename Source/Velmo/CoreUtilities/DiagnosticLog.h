#pragma once

namespace Velmo::Core
{
class IMessageLog;
}

namespace Velmo::CoreUtilities
{

// The process-wide sink of the framework's own diagnostics: refused input (a corrupt stored
// object, a malformed file), files that could not be read or written. Without a log set, each
// line goes to standard error behind "Velmo: ". Never called from the audio thread.

// The log receives every later diagnostic (not owned; null returns to standard error). It must
// stay valid until replaced.
void SetDiagnosticLog(Core::IMessageLog* log);

// Formats one line (printf rules, C locale, cut at 1 KiB) and hands it to the log as a message
// of `type` (IMessageLog::EMessageType) at level 0. The same line logged several times in a row
// goes out the first three times; further ones are counted, and the count goes out as one line
// ("The line "..." came <n> more times") when another line is logged, every 10 s while the
// repeats go on, when the log is replaced and at exit.
void LogDiagnostic(int type, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace Velmo::CoreUtilities
