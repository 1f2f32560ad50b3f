#include "Velmo/AppEngine/Scripting/ScriptCompileCheck.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "Velmo/AppEngine/Scripting/ScriptAllocator.h"
#include "Velmo/AppEngine/Scripting/ScriptWorkClock.h"

namespace Velmo::AngelScriptEngine
{

namespace
{
// What the server answers: that it read the text, then how the compile ended.
constexpr char TakenCode = 'R';
constexpr char PassedCode = 'P';
constexpr char OverMemoryCode = 'M';
constexpr char OverTimeCode = 'T';

// A request: its size and limits, then the text.
struct SHeader
{
    uint64_t size;
    int64_t milliseconds;
    int64_t memoryBytes;
};

// Address space the server may take beyond what it has before a text: the compile's memory
// plus room for the library's own growth and fragmentation.
constexpr int64_t AddressSpaceSlack = int64_t(256) << 20;

void LimitServer(std::chrono::milliseconds time, int64_t memoryBytes)
{
    // Processor time as a second line behind the host's kill: the limit counts the server's
    // whole life, so each text gets what it has used so far plus its own share.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto used = static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec);
    const rlimit cpu{used + static_cast<rlim_t>(time.count() / 1000 + 2), RLIM_INFINITY};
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
#else
    (void)memoryBytes;
#endif
}

bool ReadAll(int fd, void* data, std::size_t size)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0)
    {
        const ssize_t got = ::read(fd, bytes, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

void WriteCode(int fd, char code)
{
    while (::write(fd, &code, 1) < 0 && errno == EINTR)
    {
    }
}

[[noreturn]] void Serve(int fd, const CScriptCompileCheck::Compile& compile)
{
    // Only the host's end of the socket may keep the server: with copies of other descriptors
    // (another server's socket among them) it would outlive the host.
    for (int other = 3; other < 1024; ++other)
        if (other != fd)
            ::close(other);
    // A fault of the library ends the server with its signal, which is the verdict: no
    // handler of the host (a crash reporter, a sanitizer's) runs in it.
    for (const int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGXCPU})
        ::signal(fault, SIG_DFL);
    ::signal(SIGPIPE, SIG_IGN);
    std::string request;
    for (;;)
    {
        SHeader header{};
        if (!ReadAll(fd, &header, sizeof header))
            _exit(0); // the host is gone or let this server go
        request.resize(header.size);
        if (!ReadAll(fd, request.data(), request.size()))
            _exit(0);
        WriteCode(fd, TakenCode);
        const std::chrono::milliseconds time(header.milliseconds);
        LimitServer(time, header.memoryBytes);
        CScriptAllocator::SGuard guard;
        guard.mode = CScriptAllocator::EMode::Compile;
        guard.limit = header.memoryBytes;
        // The compile's processor time, which a busy machine does not stretch; the wall clock
        // is the backstop of a starved one.
        guard.processorLimit = time;
        guard.deadline = std::chrono::steady_clock::now() + CScriptWorkClock::Backstop(time);
        CScriptAllocator::Push(guard);
        char code = PassedCode;
        try
        {
            compile(request);
        }
        catch (const std::bad_alloc&)
        {
            code = guard.overTime ? OverTimeCode : OverMemoryCode;
        }
        CScriptAllocator::Pop(guard);
        WriteCode(fd, code);
        // A compile abandoned midway leaves the library's state untrusted: no further text.
        // No exit handlers, no destructors: the copies of the host's objects stay as they are.
        if (code != PassedCode)
            _exit(0);
    }
}

// Waits for one byte until `deadline`: 1 read, 0 end of the stream (or an error), -1 time up.
int ReadCode(int fd, std::chrono::steady_clock::time_point deadline, char& code)
{
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return -1;
        pollfd wait{fd, POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(std::min<long long>(left.count() + 1, 1000)));
        if (ready < 0 && errno != EINTR)
            return 0;
        if (ready <= 0)
            continue;
        const ssize_t got = ::recv(fd, &code, 1, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        return got == 1 ? 1 : 0;
    }
}

// Writes all of `data` until `deadline`; false when the server is gone or the time is up.
bool WriteAll(int fd, const char* data, std::size_t size, std::chrono::steady_clock::time_point deadline)
{
    while (size > 0)
    {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent > 0)
        {
            data += sent;
            size -= static_cast<std::size_t>(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd wait{fd, POLLOUT, 0};
        if (::poll(&wait, 1, static_cast<int>(std::min<long long>(left.count() + 1, 1000))) < 0 && errno != EINTR)
            return false;
    }
    return true;
}
} // namespace

CScriptCompileCheck::~CScriptCompileCheck()
{
    Stop();
}

void CScriptCompileCheck::Stop()
{
    EndServer(true, nullptr);
}

void CScriptCompileCheck::EndServer(bool kill, int* status)
{
    if (channel >= 0)
        ::close(channel);
    channel = -1;
    if (server > 0)
    {
        if (kill)
            ::kill(server, SIGKILL);
        int ended = 0;
        pid_t waited = 0;
        while ((waited = ::waitpid(server, &ended, 0)) < 0 && errno == EINTR)
        {
        }
        if (status != nullptr)
            *status = waited == server ? ended : 0;
    }
    server = 0;
    texts = 0;
}

bool CScriptCompileCheck::Start(const Compile& compile, const OnCompileThread& onCompileThread, int& error)
{
    if (onCompileThread)
    {
        bool started = false;
        onCompileThread([&] { started = Start(compile, {}, error); });
        return started;
    }
    int ends[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    {
        error = errno;
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0)
    {
        error = errno;
        ::close(ends[0]);
        ::close(ends[1]);
        return false;
    }
    if (child == 0)
        Serve(ends[1], compile);
    ::close(ends[1]);
    ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    server = child;
    channel = ends[0];
    texts = 0;
    return true;
}

CScriptCompileCheck::SResult CScriptCompileCheck::Check(const Compile& compile, const std::string& request,
                                                        std::chrono::milliseconds time, int64_t memoryBytes,
                                                        const OnCompileThread& onCompileThread)
{
    SResult result;
    // A server gone while idle (killed from outside, say) is replaced before it gets the text.
    if (server > 0)
    {
        int status = 0;
        if (texts >= MaxTextsPerServer || ::waitpid(server, &status, WNOHANG) == server)
        {
            if (texts < MaxTextsPerServer)
                server = 0; // reaped already
            Stop();
        }
    }
    // Two tries: a server that could not take the text (it never read it) says nothing of the
    // text, so a fresh one gets it once more.
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        if (server == 0 && !Start(compile, onCompileThread, result.error))
        {
            result.outcome = EOutcome::NotStarted;
            return result;
        }
        if (Send(request, time, memoryBytes, result))
            return result;
        Stop();
    }
    result.outcome = EOutcome::NotStarted;
    result.error = ECHILD;
    return result;
}

bool CScriptCompileCheck::Send(const std::string& request, std::chrono::milliseconds time, int64_t memoryBytes,
                               SResult& result)
{
    // The server stops itself at `time` of its processor time: the host waits as long as a
    // busy machine may stretch that.
    const auto deadline = std::chrono::steady_clock::now() + CScriptWorkClock::Backstop(time);
    const SHeader header{request.size(), time.count(), memoryBytes};
    char code = 0;
    if (!WriteAll(channel, reinterpret_cast<const char*>(&header), sizeof header, deadline) ||
        !WriteAll(channel, request.data(), request.size(), deadline) || ReadCode(channel, deadline, code) != 1 ||
        code != TakenCode)
        return false;
    const int got = ReadCode(channel, deadline, code);
    if (got == 1 && code == PassedCode)
    {
        ++texts;
        result.outcome = EOutcome::Passed;
        return true;
    }
    // Whatever else happened, this server takes no further text.
    int status = 0;
    EndServer(got != 0, &status);
    if (got < 0)
        result.outcome = EOutcome::OverTime;
    else if (got == 1 && code == OverTimeCode)
        result.outcome = EOutcome::OverTime;
    else if (got == 1 && code == OverMemoryCode)
        result.outcome = EOutcome::OverMemory;
    else
    {
        result.outcome = EOutcome::Failed;
        if (WIFSIGNALED(status))
            result.signal = WTERMSIG(status);
        // A server stopped by its processor-time limit took too long, whatever the clock said.
        if (result.signal == SIGXCPU)
        {
            result.outcome = EOutcome::OverTime;
            result.signal = 0;
        }
    }
    return true;
}

bool CScriptCompileCheck::PassedBefore(uint64_t key, const std::string& request, std::chrono::milliseconds time,
                                       int64_t memoryBytes) const
{
    for (const SPassed& text : passed)
        if (text.key == key && text.request == request)
            return time >= text.time && memoryBytes >= text.memoryBytes;
    return false;
}

void CScriptCompileCheck::NotePassed(uint64_t key, const std::string& request, std::chrono::milliseconds time,
                                     int64_t memoryBytes)
{
    if (request.size() > MaxPassedBytes)
        return;
    for (auto at = passed.begin(); at != passed.end(); ++at)
        if (at->key == key && at->request == request)
        {
            // The smallest limits it passed under stand for it.
            at->time = std::min(at->time, time);
            at->memoryBytes = std::min(at->memoryBytes, memoryBytes);
            return;
        }
    while (!passed.empty() && (passed.size() >= MaxPassedTexts || passedBytes + request.size() > MaxPassedBytes))
    {
        passedBytes -= passed.front().request.size();
        passed.pop_front();
    }
    passed.push_back({key, request, time, memoryBytes});
    passedBytes += request.size();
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
