#pragma once

#include <map>
#include <string>
#include <vector>

namespace Velmo::Tests
{

// A program run as a child process for an end-to-end test or benchmark: its standard output
// and error go to files, it is stopped with a signal or killed when it outlives its limit,
// and the folders it takes for the user's home can lie below a temporary folder (in a mount
// namespace of its own, so that it never touches the real home). Not copyable; the object
// kills the process if it still runs when destroyed.
class CChildProcess
{
public:
    struct SOptions
    {
        // Variables set ("" unsets) on top of this process's environment.
        std::map<std::string, std::string> environment;
        // When not empty: this folder is seen as the user's home by the child, at the path the
        // password database names; HOME names that path and the XDG folder variables are
        // unset, so that the child takes its folders below it (unless `environment` sets them).
        std::string home;
        // Where stdout and stderr go (files made or emptied).
        std::string outputPath, errorPath;
    };
    CChildProcess() = default;
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;
    ~CChildProcess();

    // Starts `arguments` (the program's path first); false with `problem` when it cannot.
    bool Start(const std::vector<std::string>& arguments, const SOptions& options);
    bool IsRunning();
    int Pid() const { return pid; }
    void Signal(int signal);
    // Waits up to `seconds` for the end; then kills it (SIGTERM, SIGKILL a moment later).
    // The exit code, 128 + the signal for a process that a signal ended, -1 when killed here
    // or never started.
    int Wait(double seconds);
    // CPU time (user and system, in seconds) the process has used so far; -1 when gone.
    double CPUSeconds() const;
    // Voluntary context switches of all its threads so far (each one a wake-up after a sleep).
    long Wakeups() const;
    // CPU seconds so far by thread name ("main" for the first thread; threads of one name
    // added up).
    std::map<std::string, double> ThreadCPUSeconds() const;
    // The text of its standard output or error so far.
    std::string Output() const;
    std::string Errors() const;
    const std::string& GetProblem() const { return problem; }

    // Whether a child can be given a home of its own here (needs a mount namespace).
    static bool CanRedirectHome(std::string& why);

private:
    int pid = -1;
    int status = -1;
    bool ended = false;
    std::string outputPath, errorPath;
    std::string problem;
};

} // namespace Velmo::Tests
