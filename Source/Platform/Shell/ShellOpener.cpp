#include "Platform/Shell/ShellOpener.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Velmo::Platform
{
namespace
{
const char* const kDefaultOpener = "xdg-open";

std::mutex& StateLock()
{
    static std::mutex lock;
    return lock;
}

std::string& OpenerText()
{
    static std::string opener = kDefaultOpener;
    return opener;
}

// Children started here and not reaped yet. Openers may run for a long time
// (a viewer started directly), so nobody waits for them: they are collected
// without blocking whenever another program is started.
std::vector<pid_t>& PendingChildren()
{
    static std::vector<pid_t> children;
    return children;
}

void ReapFinishedChildren()
{
    std::vector<pid_t>& children = PendingChildren();
    for (size_t i = 0; i < children.size();)
    {
        pid_t result = waitpid(children[i], nullptr, WNOHANG);
        if (result == children[i] || (result < 0 && errno == ECHILD))
            children.erase(children.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}
} // namespace

void SetShellOpener(const char* program)
{
    std::lock_guard<std::mutex> guard(StateLock());
    OpenerText() = (program && *program) ? program : kDefaultOpener;
}

std::string GetShellOpener()
{
    std::lock_guard<std::mutex> guard(StateLock());
    return OpenerText();
}

bool SpawnProgram(const char* program, const std::vector<std::string>& arguments)
{
    if (program == nullptr || *program == '\0')
        return false;

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    if (posix_spawnattr_init(&attributes) != 0)
    {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
    // The host may block or ignore signals; the started program gets a clean
    // signal state and its own session, so it outlives the host's terminal.
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigfillset(&signals);
    posix_spawnattr_setsigdefault(&attributes, &signals);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
#ifdef POSIX_SPAWN_SETSID
    flags |= POSIX_SPAWN_SETSID;
#endif
    posix_spawnattr_setflags(&attributes, flags);

    std::lock_guard<std::mutex> guard(StateLock());
    ReapFinishedChildren();
    pid_t child = 0;
    int error = posix_spawnp(&child, program, &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return false;
    PendingChildren().push_back(child);
    return true;
}
} // namespace Velmo::Platform
