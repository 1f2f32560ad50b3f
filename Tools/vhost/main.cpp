// vhost: a command-line host that loads a plug-in module as an audio host would.

#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "Tools/vhost/VHostCommands.h"

namespace
{
// An interrupted run drops its unfinished outputs (their temporary files) and keeps the
// previous files.
void RequestStop(int) { VHost::StopRequest().store(true); }
} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return VHost::RunCommandLine(arguments, std::cout, std::cerr);
}
