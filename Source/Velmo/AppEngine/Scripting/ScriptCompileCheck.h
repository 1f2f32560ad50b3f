#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>

namespace Velmo::AngelScriptEngine
{

// Compiles script text first in a checking process (the compile server), where a fault of the
// script library (a crash, an abort, a compile that never ends or takes all memory) cannot
// reach the host; the host compiles the same text only when the server finished it.
//
// The server is a fork() of the host, made when a text is first checked and kept for the
// texts after it: each request goes over a socket, the server runs `compile` on it under the
// limits and answers a verdict. A fork and not a helper program: the server has the engine
// with the very interface the host registered (the skin's model classes too) without a second
// build of the framework to ship and find. The host has other threads, so whatever they held
// at the fork stays held in the server: the server touches only the engine's copy and its own
// guard; a server that cannot take a text (stuck or gone before it read it) is replaced and
// the text sent once more, and one that gets stuck on a text is killed at the time limit's
// wall-clock backstop like a slow one (the text is then refused, never compiled unguarded). The
// server is made on the thread whose stack the compile needs (it has that thread alone); the
// requests go from whichever thread checks.
//
// A verdict comes only from a server that every earlier text left as it was: the server is
// replaced after any text it did not pass (it ends itself or is killed), after
// MaxTextsPerServer texts, and when the owner stops it (the engine it copied no longer
// matches the host's).
class CScriptCompileCheck
{
public:
    enum class EOutcome
    {
        Passed,     // the compile ended (with or without errors of the script)
        OverTime,   // killed at the time limit
        OverMemory, // passed the memory limit
        Failed,     // the library crashed or aborted (signal) or the server ended otherwise
        NotStarted, // no server could be made or take the text
    };
    struct SResult
    {
        EOutcome outcome = EOutcome::NotStarted;
        int signal = 0; // Failed: the signal that ended the server, if one did
        int error = 0;  // NotStarted: errno
    };
    // What the server runs for each request (its text as the host sent it).
    using Compile = std::function<void(const std::string& request)>;
    // Runs the work it is given (making a server) on the thread whose stack the compile needs,
    // and waits for it.
    using OnCompileThread = std::function<void(const std::function<void()>& work)>;

    // Texts one server checks before it is replaced.
    static constexpr int MaxTextsPerServer = 256;

    CScriptCompileCheck() = default;
    CScriptCompileCheck(const CScriptCompileCheck&) = delete;
    CScriptCompileCheck& operator=(const CScriptCompileCheck&) = delete;
    ~CScriptCompileCheck();

    // Checks `request` under `time` of the server's processor time (the wall-clock backstop of
    // CScriptWorkClock behind it) and `memoryBytes` of script allocations
    // (the script allocator's compile guard, with an address-space limit behind it outside
    // sanitizer builds). Without a running server one is made first, a fork that runs
    // `compile` for this request and the later ones: made through `onCompileThread` when one
    // is given (the server has that thread alone), else on the calling thread. A running
    // server is only talked to, on the calling thread.
    SResult Check(const Compile& compile, const std::string& request, std::chrono::milliseconds time,
                  int64_t memoryBytes, const OnCompileThread& onCompileThread = {});
    // Ends the server (the next check makes a new one).
    void Stop();

    // Texts that passed, each with the key of what it compiled against (the interface, and the
    // module a function compiles into): the same text with the same key under limits no smaller
    // does the same work in the library, so it passes again without a server. Only passes are
    // kept (at most MaxPassedTexts, MaxPassedBytes of text; the oldest go first).
    bool PassedBefore(uint64_t key, const std::string& request, std::chrono::milliseconds time,
                      int64_t memoryBytes) const;
    void NotePassed(uint64_t key, const std::string& request, std::chrono::milliseconds time, int64_t memoryBytes);
    static constexpr std::size_t MaxPassedTexts = 64;
    static constexpr std::size_t MaxPassedBytes = std::size_t(4) << 20;
    // The server's process id (0 without one) and the texts it checked.
    pid_t Server() const { return server; }
    int TextsChecked() const { return texts; }

    // What the compile did, for the report line: "took longer than 5000 ms", "made the
    // script library fail (signal 11)", ...
    static std::string Describe(const SResult& result, std::chrono::milliseconds time, int64_t memoryBytes);

private:
    bool Start(const Compile& compile, const OnCompileThread& onCompileThread, int& error);
    // One attempt; false when the server did not take the text (it is gone, or stuck before
    // it read it), so that a fresh one may be tried.
    bool Send(const std::string& request, std::chrono::milliseconds time, int64_t memoryBytes, SResult& result);
    void EndServer(bool kill, int* status);

    pid_t server = 0;
    int channel = -1;
    int texts = 0;

    struct SPassed
    {
        uint64_t key;
        std::string request;
        std::chrono::milliseconds time;
        int64_t memoryBytes;
    };
    std::deque<SPassed> passed;
    std::size_t passedBytes = 0;
};

} // namespace Velmo::AngelScriptEngine
