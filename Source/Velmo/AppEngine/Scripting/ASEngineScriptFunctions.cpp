/*
 * Gives scripts their global functions for output, random numbers, shell commands, and compiling
 * or running code from text. Printing and random numbers work from script threads too, while the
 * others first require the owner thread and otherwise set a script exception and return a failure
 * value. Shell commands, with or without captured output, end in one spawn routine after a
 * permission check. Code given as text either runs at once or is compiled into a Bytecode object,
 * which goes out as an untyped pointer and comes back that way to be run. The eval variants share
 * one text rewrite and one result type, a handle to "any".
 */
#include "Velmo/AppEngine/Scripting/ASEngine.h"

#include <angelscript.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "Velmo/AppEngine/Scripting/ASEngineShared.h"
#include "Velmo/Core/MessageLog.h"

extern char** environ;

// The global functions CASEngine registers for scripts: print, rand, system, exec, eval and
// compile.

namespace Velmo::AngelScriptEngine
{

namespace
{
namespace AS = AngelScript;
using EngineShared::Bytecode;
using EngineShared::ContainsNul;
using EngineShared::SetScriptException;
} // namespace


void CASEngine::Print(const std::string& text)
{
    // The message log is used on the owner thread only; text from script threads goes to standard
    // output, flushed at once.
    if (messageLog != nullptr && OnOwnerThread())
        messageLog->LogMessage(Core::IMessageLog::MessageInformation, text.c_str(), 0);
    else if (!text.empty())
    {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
}

double CASEngine::Rand(double min, double max)
{
    // Script threads can get here at the same time, and each draw goes through the one shared
    // generator.
    std::lock_guard<std::mutex> guard(randomLock);
    return random.NextDouble(min, max);
}

namespace
{
// On false the script exception is already set, so the caller only has to return. The global
// setting is tested before the engine's own permission.
bool CheckSystemAllowed(bool allowedForEngine)
{
    if (!CASEngine::IsSystemCommandEnabled())
    {
        SetScriptException("The system function is turned off in the settings");
        return false;
    }
    if (!allowedForEngine)
    {
        SetScriptException("The system function is not available to this skin");
        return false;
    }
    return true;
}

constexpr const char OwnerThreadOnlyText[] = "Not available in a script thread";
} // namespace

int CASEngine::System(const std::string& command)
{
    if (!OnOwnerThread())
    {
        SetScriptException(OwnerThreadOnlyText);
        return -1;
    }
    if (!CheckSystemAllowed(systemCommandAllowed))
        return -1;
    return RunSystemCommand(command, nullptr);
}

int CASEngine::SystemWithOutput(const std::string& command, std::string& output)
{
    if (!OnOwnerThread())
    {
        SetScriptException(OwnerThreadOnlyText);
        return -1;
    }
    if (!CheckSystemAllowed(systemCommandAllowed))
        return -1;
    return RunSystemCommand(command, &output);
}

// The result mixes three kinds of number: an errno value when nothing was started, the shell's
// exit status, or 128 plus the signal that ended it. "exit 3" gives 3, and a shell killed by
// signal 9 gives 137.
int CASEngine::RunSystemCommand(const std::string& command, std::string* output)
{
    if (output != nullptr)
        output->clear();
    // The shell takes a C string and would run just the part before the NUL.
    if (ContainsNul(command))
        return EINVAL;
    int pipeEnds[2] = {-1, -1};
    // Close-on-exec keeps the pipe out of other programs the host starts meanwhile; a stray copy
    // of the write end would hold back end of file.
    if (output != nullptr && ::pipe2(pipeEnds, O_CLOEXEC) != 0)
        return errno;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is at its end from the start; without capture nothing is printed.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output != nullptr)
    {
        // Output and errors share one pipe, so they arrive in the order written.
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 2);
    }
    else
    {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    // File actions run in the order added: this has to follow the dup2 calls, as it closes the
    // child's original pipe ends along with the host's other descriptors.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::string shell = "/bin/sh";
    std::string option = "-c";
    std::string text = command;
    char* argv[] = {shell.data(), option.data(), text.data(), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawn(&child, "/bin/sh", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end has to be closed before reading, or the loop would never see end of
    // file. Reading comes before waitpid because a child blocked on a full pipe would never exit.
    if (output != nullptr)
    {
        ::close(pipeEnds[1]);
        if (spawned == 0)
        {
            char chunk[1024];
            for (;;)
            {
                const ssize_t got = ::read(pipeEnds[0], chunk, sizeof chunk);
                if (got < 0 && errno == EINTR)
                    continue;
                if (got <= 0)
                    break;
                output->append(chunk, static_cast<std::size_t>(got));
            }
        }
        ::close(pipeEnds[0]);
    }
    if (spawned != 0)
        return spawned;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0)
        if (errno != EINTR)
            return 0;
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return 0;
}

bool CASEngine::Exec(const std::string& code)
{
    if (!OnOwnerThread())
    {
        SetScriptException(OwnerThreadOnlyText);
        return false;
    }
    return EnsureModule() && ExecuteCode(code.c_str(), nullptr, 0) == AS::asEXECUTION_FINISHED;
}

bool CASEngine::ExecBytecode(const void* bytecode)
{
    if (!OnOwnerThread())
    {
        SetScriptException(OwnerThreadOnlyText);
        return false;
    }
    if (bytecode == nullptr)
        return false;
    // The cast holds only for pointers made by Compile or CompileEval.
    return static_cast<const Bytecode*>(bytecode)->GetValue().Execute(nullptr);
}

namespace
{
// "eval" text: used as written when it says "return" anywhere, else made the operand of
// "return any(...)", without one trailing ";".
std::string EvalText(const std::string& code)
{
    // For example, "1 + 2;" becomes "return any(1 + 2);".
    if (code.find("return") != std::string::npos)
        return code;
    std::string expression = code;
    if (!expression.empty() && expression.back() == ';')
        expression.pop_back();
    return "return any(" + expression + ");";
}
} // namespace

void* CASEngine::Compile(const std::string& code)
{
    if (!OnOwnerThread())
    {
        SetScriptException(OwnerThreadOnlyText);
        return nullptr;
    }
    IASScript* script = CompileScript(code.c_str(), nullptr, nullptr, 0);
    return script != nullptr ? new Bytecode(script) : nullptr;
}

void* CASEngine::Eval(const std::string& code)
{
    if (!OnOwnerThread())
    {
        SetScriptException(OwnerThreadOnlyText);
        return nullptr;
    }
    void* handle = nullptr;
    // The handle is handed out only when the run finished; an exception or abort gives null.
    if (!EnsureModule() || ExecuteCode(EvalText(code).c_str(), &handle, anyHandleTypeId) != AS::asEXECUTION_FINISHED)
        return nullptr;
    return handle;
}

void* CASEngine::EvalBytecode(const void* bytecode)
{
    if (!OnOwnerThread())
    {
        SetScriptException(OwnerThreadOnlyText);
        return nullptr;
    }
    if (bytecode == nullptr)
        return nullptr;
    void* handle = nullptr;
    if (!static_cast<const Bytecode*>(bytecode)->GetValue().ExecuteWithResult(&handle, anyHandleTypeId, nullptr))
        return nullptr;
    return handle;
}

void* CASEngine::CompileEval(const std::string& code)
{
    if (!OnOwnerThread())
    {
        SetScriptException(OwnerThreadOnlyText);
        return nullptr;
    }
    // The return type is fixed here at compile time, and EvalBytecode asks for the same type when
    // it runs the script.
    IASScript* script = CompileScriptReturning(EvalText(code).c_str(), anyHandleTypeId, nullptr);
    return script != nullptr ? new Bytecode(script) : nullptr;
}

} // namespace Velmo::AngelScriptEngine
