#include "Velmo/AppEngine/Scripting/ScriptCompileCheck.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "Velmo/AppEngine/Scripting/ScriptAllocator.h"

namespace Velmo::AngelScriptEngine
{

namespace
{
// What the child reports through its pipe before it ends.
constexpr char PassedCode = 'P';
constexpr char OverMemoryCode = 'M';
constexpr char OverTimeCode = 'T';

// Address space the child may take beyond what it has at the fork: the compile's memory
// plus room for the library's own growth and fragmentation.
constexpr int64_t AddressSpaceSlack = int64_t(256) << 20;

void LimitChild(std::chrono::milliseconds time, int64_t memoryBytes)
{
    // Processor time as a second line behind the parent's kill.
    const rlim_t seconds = static_cast<rlim_t>(time.count() / 1000 + 2);
    const rlimit cpu{seconds, seconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
#if !VELMO_SANITIZED_ALLOCATOR
    // Sanitizers reserve huge shadow mappings: there the compile guard alone limits memory.
    long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r"))
    {
        if (std::fscanf(statm, "%ld", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    if (pages > 0)
    {
        const auto current = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        const rlimit space{current + static_cast<rlim_t>(memoryBytes + AddressSpaceSlack), RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &space);
    }
#endif
}

void WriteCode(int fd, char code)
{
    while (::write(fd, &code, 1) < 0 && errno == EINTR)
    {
    }
}

[[noreturn]] void RunChild(int fd, const std::function<void()>& compile, std::chrono::milliseconds time,
                           int64_t memoryBytes)
{
    LimitChild(time, memoryBytes);
    CScriptAllocator::SGuard guard;
    guard.mode = CScriptAllocator::EMode::Compile;
    guard.limit = memoryBytes;
    guard.deadline = std::chrono::steady_clock::now() + time;
    CScriptAllocator::Push(guard);
    char code = PassedCode;
    try
    {
        compile();
    }
    catch (const std::bad_alloc&)
    {
        code = guard.overTime ? OverTimeCode : OverMemoryCode;
    }
    WriteCode(fd, code);
    // No exit handlers, no destructors: the child's copies of the host's objects stay as they are.
    _exit(0);
}
} // namespace

CScriptCompileCheck::SResult CScriptCompileCheck::Run(const std::function<void()>& compile,
                                                      std::chrono::milliseconds time, int64_t memoryBytes)
{
    SResult result;
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0)
    {
        result.error = errno;
        return result;
    }
    const pid_t child = ::fork();
    if (child < 0)
    {
        result.error = errno;
        ::close(ends[0]);
        ::close(ends[1]);
        return result;
    }
    if (child == 0)
    {
        ::close(ends[0]);
        RunChild(ends[1], compile, time, memoryBytes);
    }
    ::close(ends[1]);

    // The pipe tells the end, whatever the host did with SIGCHLD.
    const auto deadline = std::chrono::steady_clock::now() + time;
    char code = 0;
    bool ended = false;
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd wait{ends[0], POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(std::min<long long>(left.count() + 1, 1000)));
        if (ready < 0 && errno != EINTR)
            break;
        if (ready <= 0)
            continue;
        const ssize_t got = ::read(ends[0], &code, 1);
        if (got < 0 && errno == EINTR)
            continue;
        ended = true;
        if (got != 1)
            code = 0;
        break;
    }
    ::close(ends[0]);
    if (!ended)
        ::kill(child, SIGKILL);
    int status = 0;
    pid_t waited = 0;
    while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR)
    {
    }
    if (!ended)
        result.outcome = EOutcome::OverTime;
    else if (code == PassedCode)
        result.outcome = EOutcome::Passed;
    else if (code == OverTimeCode)
        result.outcome = EOutcome::OverTime;
    else if (code == OverMemoryCode)
        result.outcome = EOutcome::OverMemory;
    else
    {
        result.outcome = EOutcome::Failed;
        if (waited == child && WIFSIGNALED(status))
            result.signal = WTERMSIG(status);
        // A child stopped by its processor-time limit took too long, whatever the clock said.
        if (result.signal == SIGXCPU)
            result.outcome = EOutcome::OverTime;
    }
    return result;
}

std::string CScriptCompileCheck::Describe(const SResult& result, std::chrono::milliseconds time, int64_t memoryBytes)
{
    switch (result.outcome)
    {
    case EOutcome::Passed:
        return "compiled";
    case EOutcome::OverTime:
        return "took longer than " + std::to_string(time.count()) + " ms";
    case EOutcome::OverMemory:
        return "needs more than the " + std::to_string(memoryBytes >> 20) + " MiB left of the skin's memory budget";
    case EOutcome::Failed:
        return result.signal != 0 ? "made the script library fail (signal " + std::to_string(result.signal) + ")"
                                  : std::string("made the script library fail");
    case EOutcome::NotStarted:
        break;
    }
    return std::string("could not be checked (") + std::strerror(result.error) + ")";
}

} // namespace Velmo::AngelScriptEngine
