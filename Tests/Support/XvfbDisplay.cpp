#include "Support/XvfbDisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace Velmo::Tests
{
namespace
{
// The path of the Xvfb program, or "" when it is not installed.
std::string FindXvfb()
{
    const char* path = std::getenv("PATH");
    std::string folders = path && *path ? path : "/usr/bin:/bin";
    folders += ":/usr/bin";
    size_t start = 0;
    while (start <= folders.size())
    {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/Xvfb";
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return "";
}
} // namespace

CXvfbDisplay::CXvfbDisplay(const std::vector<std::string>& arguments)
{
    const std::string program = FindXvfb();
    if (program.empty())
    {
        problem = "Xvfb is not installed (Debian package xvfb); display tests skipped";
        return;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
    {
        problem = "no pipe for Xvfb";
        return;
    }
    const std::string displayFd = std::to_string(fds[1]);
    // No key repeat ("-r"): a test that presses a key through XTEST and is kept off its core
    // past the repeat delay before the release would otherwise type the key twice.
    std::vector<std::string> words = {program, "-displayfd", displayFd, "-nolisten", "tcp", "-screen", "0",
                                      "800x600x24", "-noreset", "-r"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    const pid_t child = fork();
    if (child == 0)
    {
        fcntl(fds[1], F_SETFD, 0);
        const int null = open("/dev/null", O_RDWR);
        if (null >= 0)
        {
            dup2(null, 0);
            dup2(null, 1);
            dup2(null, 2);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    if (child < 0)
    {
        close(fds[0]);
        problem = "cannot start Xvfb";
        return;
    }
    // The server writes its display number once it accepts connections: on a busy machine
    // that takes up to about 10 s (its keymap is compiled by a program of its own), and a
    // display test that gave up would be skipped, not run.
    std::string number;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < limit)
    {
        pollfd pfd{fds[0], POLLIN, 0};
        if (poll(&pfd, 1, 100) <= 0)
            continue;
        char c = 0;
        const ssize_t got = read(fds[0], &c, 1);
        if (got <= 0 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty())
    {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        problem = "Xvfb did not start";
        return;
    }
    pid = child;
    name = ":" + number;
}

CXvfbDisplay::~CXvfbDisplay()
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (waitpid(pid, nullptr, WNOHANG) == 0)
    {
        if (std::chrono::steady_clock::now() > limit)
        {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

} // namespace Velmo::Tests
