#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace Velmo::AngelScriptEngine
{

// Runs a compile of the script library first in a child process, where a fault of the
// library (a crash, an abort, a compile that never ends or takes all memory) cannot reach the
// host; the host compiles the same text only when the child finished.
//
// The child is a fork() of the host, not a helper program: it has the engine with the very
// interface, modules and sections the host compiles against, without a second build of the
// framework to ship and find. The host has other threads, so whatever they held at the fork
// stays held in the child: the child touches only the engine's copy and its own guard, and
// a child that gets stuck is killed at the time limit like a slow one (the compile is then
// refused, never run unguarded). Call it on the thread whose stack the compile needs: the
// child has that thread alone.
class CScriptCompileCheck
{
public:
    enum class EOutcome
    {
        Passed,     // the compile ended (with or without errors of the script)
        OverTime,   // killed at the time limit
        OverMemory, // passed the memory limit
        Failed,     // the library crashed or aborted (signal) or the child ended otherwise
        NotStarted, // no child could be made
    };
    struct SResult
    {
        EOutcome outcome = EOutcome::NotStarted;
        int signal = 0;  // Failed: the signal that ended the child, if one did
        int error = 0;   // NotStarted: errno
    };

    // Runs `compile` in a child under `time` of wall-clock time and `memoryBytes` of script
    // allocations (the script allocator's compile guard, with an address-space limit behind
    // it outside sanitizer builds).
    static SResult Run(const std::function<void()>& compile, std::chrono::milliseconds time, int64_t memoryBytes);

    // What the compile did, for the report line: "took longer than 5000 ms", "made the
    // script library fail (signal 11)", ...
    static std::string Describe(const SResult& result, std::chrono::milliseconds time, int64_t memoryBytes);
};

} // namespace Velmo::AngelScriptEngine
