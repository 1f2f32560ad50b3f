/*
 * Starts a program with its output sent to files or /dev/null, then polls, signals and measures it
 * by process id. Start prepares arguments, environment and descriptors, forks, and records the
 * child in `pid`; IsRunning reaps it without blocking and keeps its result in `status`, and Wait
 * builds on that poll before it turns to signals. The CPU and wake-up figures are read from /proc,
 * so they are there only until the child is reaped.
 */
#include "Support/ChildProcess.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace Velmo::Tests
{
namespace
{
// Asks the password database rather than HOME, which a test may have changed; empty when there is
// no entry. The result is copied because getpwuid returns storage that a later call may overwrite.
std::string RealHome()
{
    const passwd* entry = getpwuid(getuid());
    return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

// In the child: `home` over the real home folder, seen by this process alone. Async-signal-safe
// calls only.
bool RedirectHome(const char* home, const char* realHome)
{
    if (unshare(CLONE_NEWNS) != 0)
        return false;
    // A new namespace can still share mount events with the one it was copied from. Making the
    // whole tree private keeps the bind mount below from spreading back to the rest of the system.
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return false;
    return mount(home, realHome, nullptr, MS_BIND, nullptr) == 0;
}

// A file that cannot be opened gives an empty text, just like an empty file.
std::string ReadText(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
} // namespace

CChildProcess::~CChildProcess()
{
    // A limit of zero polls once and then ends the child, so destruction may block for the time
    // SIGTERM is given but leaves no zombie.
    if (pid > 0 && !ended)
        Wait(0.0);
}

// Tries the redirection in a short-lived child by binding the real home onto itself; the mount
// vanishes with that child's namespace. `why` is written only on failure.
bool CChildProcess::CanRedirectHome(std::string& why)
{
    const std::string real = RealHome();
    if (real.empty())
    {
        why = "the user has no home folder in the password database";
        return false;
    }
    const pid_t child = fork();
    if (child == 0)
        _exit(RedirectHome(real.c_str(), real.c_str()) ? 0 : 1);
    int result = -1;
    if (child < 0 || waitpid(child, &result, 0) != child || !WIFEXITED(result) || WEXITSTATUS(result) != 0)
    {
        why = "no mount namespace for a home of the child's own (needs CAP_SYS_ADMIN)";
        return false;
    }
    return true;
}

bool CChildProcess::Start(const std::vector<std::string>& arguments, const SOptions& options)
{
    if (arguments.empty())
    {
        problem = "nothing to run";
        return false;
    }
    outputPath = options.outputPath;
    errorPath = options.errorPath;
    // Everything the child needs is made before fork: after it only async-signal-safe calls.
    std::vector<std::string> words = arguments;
    // These pointers lead into `words`, which must not change any more: execve needs them valid in
    // the child.
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    const std::string realHome = RealHome();
    // A home of its own replaces whatever home this process was given (a test runs in a
    // scratch home of its own that the variables name).
    std::map<std::string, std::string> environment;
    if (!options.home.empty())
        environment = {{"HOME", realHome},           {"XDG_CONFIG_HOME", ""}, {"XDG_DATA_HOME", ""},
                       {"XDG_CACHE_HOME", ""},       {"XDG_STATE_HOME", ""},  {"XDG_DOCUMENTS_DIR", ""}};
    // Runs after the home defaults so that the caller's values win over them.
    for (const auto& [name, value] : options.environment)
        environment[name] = value;
    std::vector<std::string> variables;
    for (char** entry = environ; *entry != nullptr; ++entry)
    {
        const std::string text = *entry;
        // Inherited variables named in the map are dropped here, and come back below only with a
        // non-empty value. With HOME=/tmp/t inherited and HOME mapped to /home/u, the child sees
        // /home/u alone.
        if (environment.count(text.substr(0, text.find('='))) == 0)
            variables.push_back(text);
    }
    for (const auto& [name, value] : environment)
        if (!value.empty())
            variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    // O_CLOEXEC closes these descriptors at execve; the copies dup2 makes on 0, 1 and 2 do not
    // carry the flag and stay open.
    const int out = open(outputPath.empty() ? "/dev/null" : outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err = open(errorPath.empty() ? "/dev/null" : errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (out < 0 || err < 0 || in < 0)
    {
        problem = "cannot open the child's output files";
        for (int fd : {out, err, in})
            if (fd >= 0)
                close(fd);
        return false;
    }
    const pid_t child = fork();
    if (child == 0)
    {
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // Comes after dup2 so that the message lands in the child's error file.
        if (!options.home.empty() && !RedirectHome(options.home.c_str(), realHome.c_str()))
        {
            static const char message[] = "child: cannot give the child a home of its own\n";
            [[maybe_unused]] const ssize_t written = write(2, message, sizeof message - 1);
            _exit(125);
        }
        // Default signal handling, whatever the test's was.
        signal(SIGINT, SIG_DFL);
        // An ignored signal stays ignored across execve, and Wait would then need SIGKILL to end
        // the child.
        signal(SIGTERM, SIG_DFL);
        signal(SIGPIPE, SIG_DFL);
        // No PATH search takes place, so the first argument must be a path. execve returns only on
        // failure; Start has already reported success by then, and the 127 shows up in Wait.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out);
    close(err);
    close(in);
    if (child < 0)
    {
        problem = "cannot fork";
        return false;
    }
    pid = child;
    ended = false;
    return true;
}

bool CChildProcess::IsRunning()
{
    if (pid <= 0 || ended)
        return false;
    int result = 0;
    // Once waitpid returns the id, the system may give it to another process, so `ended` is set at
    // once to keep later calls from signalling it.
    if (waitpid(pid, &result, WNOHANG) == pid)
    {
        ended = true;
        status = result;
        return false;
    }
    return true;
}

void CChildProcess::Signal(int signal)
{
    if (IsRunning())
        kill(pid, signal);
}

int CChildProcess::Wait(double seconds)
{
    if (pid <= 0)
        return -1;
    // Reads `status` when called, so it can be used after the polls below. Exit code 3 gives 3; an
    // end by SIGKILL (9) gives 128 + 9 = 137.
    const auto code = [&] {
        if (WIFEXITED(status))
            return WEXITSTATUS(status);
        return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    };
    if (ended)
        return code();
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (IsRunning() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended)
        return code();
    // From here on the result is -1, even if the child answers SIGTERM by exiting with code 0.
    kill(pid, SIGTERM);
    const auto hard = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (IsRunning() && std::chrono::steady_clock::now() < hard)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!ended)
    {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ended = true;
    }
    return -1;
}

namespace
{
// User and system CPU seconds in a /proc stat file; -1 when it cannot be read.
double StatSeconds(const std::string& path)
{
    std::ifstream file(path);
    std::string text;
    std::getline(file, text);
    // Fields after the name (which may hold blanks) in parentheses: utime and stime are the
    // 14th and 15th of the line.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1.0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14)
            user = std::strtoull(field.c_str(), nullptr, 10);
        else if (i == 15)
            system = std::strtoull(field.c_str(), nullptr, 10);
    // The fields count clock ticks: at 100 a second, 150 user and 50 system ticks give 2.0
    // seconds.
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}
} // namespace

double CChildProcess::CPUSeconds() const
{
    if (pid <= 0 || ended)
        return -1.0;
    return StatSeconds("/proc/" + std::to_string(pid) + "/stat");
}

std::map<std::string, double> CChildProcess::ThreadCPUSeconds() const
{
    std::map<std::string, double> seconds;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = pid > 0 ? opendir(tasks.c_str()) : nullptr;
    if (folder == nullptr)
        return seconds;
    while (const dirent* entry = readdir(folder))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::string name;
        std::getline(std::ifstream(tasks + "/" + entry->d_name + "/comm"), name);
        if (std::to_string(pid) == entry->d_name)
            name = "main";
        // A thread may end between the listing and this read; the -1 then leaves it out instead of
        // lowering a sum.
        const double used = StatSeconds(tasks + "/" + entry->d_name + "/stat");
        if (used >= 0.0)
            seconds[name] += used;
    }
    closedir(folder);
    return seconds;
}

// Adds up the threads that exist now, so the total can fall when a thread ends.
long CChildProcess::Wakeups() const
{
    long total = 0;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* folder = opendir(tasks.c_str());
    if (folder == nullptr)
        return -1;
    while (const dirent* entry = readdir(folder))
    {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream status(tasks + "/" + entry->d_name + "/status");
        std::string line;
        // The match must be at the start of the line, which leaves out
        // "nonvoluntary_ctxt_switches:".
        while (std::getline(status, line))
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0)
                total += std::strtol(line.c_str() + std::strlen("voluntary_ctxt_switches:"), nullptr, 10);
    }
    closedir(folder);
    return total;
}

std::string CChildProcess::Output() const
{
    return outputPath.empty() ? "" : ReadText(outputPath);
}

std::string CChildProcess::Errors() const
{
    return errorPath.empty() ? "" : ReadText(errorPath);
}

} // namespace Velmo::Tests
