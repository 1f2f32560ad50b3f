#pragma once

#include <string>
#include <vector>

// Starting programs for the shell's "open" action. Programs are started
// directly with an argument vector, never through a command interpreter, so
// no text of an argument can add arguments or commands. Thread-safe.
namespace Velmo::Platform
{
// The program that opens a document or folder with its default handler:
// "xdg-open" unless replaced; null or "" restores the default.
void SetShellOpener(const char* program);
std::string GetShellOpener();

// Starts `program` (searched in PATH when it holds no '/') with `arguments`
// as its arguments and returns without waiting; stdin is /dev/null and the
// caller's other descriptors are not inherited. True when the program was
// started. Finished children are reaped on later calls.
bool SpawnProgram(const char* program, const std::vector<std::string>& arguments);
} // namespace Velmo::Platform
