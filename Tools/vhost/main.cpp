// vhost: a command-line host that loads a plug-in module as an audio host would.

#include <iostream>
#include <string>
#include <vector>

#include "Tools/vhost/VHostCommands.h"

int main(int argc, char** argv)
{
    std::vector<std::string> arguments(argv + 1, argv + argc);
    return VHost::RunCommandLine(arguments, std::cout, std::cerr);
}
