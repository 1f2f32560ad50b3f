// vhost: a command-line host that loads a plug-in module as an audio host would.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iostream>
#include <thread>
#include <string>
#include <vector>

#include "Tools/vhost/VHostCommands.h"
#include "Tools/vhost/VHostEditor.h"

namespace
{
// Written by the signal handler, read by a thread that may do what a handler cannot.
int stopPipe[2] = {-1, -1};

// An interrupted run drops its unfinished outputs (their temporary files) and keeps the
// previous files.
void RequestStop(int)
{
    VHost::StopRequest().store(true);
    if (stopPipe[1] >= 0)
    {
        const char byte = 1;
        [[maybe_unused]] const ssize_t written = write(stopPipe[1], &byte, 1);
    }
}

// A stop must also reach an editor whose GUI thread waits in a modal loop (a report box of
// its skin, a dialog), which no flag reaches.
void StartStopWatcher()
{
    if (pipe2(stopPipe, O_CLOEXEC) != 0)
        return;
    std::thread([] {
        char byte = 0;
        while (read(stopPipe[0], &byte, 1) == 1 || errno == EINTR)
            VHost::CEditorOnDisplay::WakeForStop();
    }).detach();
}
} // namespace

int main(int argc, char** argv)
{
    StartStopWatcher();
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return VHost::RunCommandLine(arguments, std::cout, std::cerr);
}
