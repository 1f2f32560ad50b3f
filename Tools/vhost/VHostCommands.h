#pragma once

// vhost's commands as functions over streams, so that tests drive them without a process.
// Each returns the process exit code: 0 on success, 1 on a usage or input error, 2 when the
// module cannot be loaded.

#include <ostream>
#include <string>
#include <vector>

namespace VHost
{

// Prints the module's description and the parameters of one instance.
int RunDescribe(const std::string& modulePath, std::ostream& out, std::ostream& err);

struct SProcessOptions
{
    std::string modulePath;
    std::string inputPath;
    std::string outputPath;
    // "name=value" settings, applied in order.
    std::vector<std::string> settings;
    std::string loadStatePath;
    std::string saveStatePath;
    int blockSize = 512;
};
// One instance, WAV in -> WAV out.
int RunProcess(const SProcessOptions& options, std::ostream& out, std::ostream& err);

struct SSessionInstance
{
    std::string inputPath;
    std::string outputPath;
    std::vector<std::string> settings;
};
struct SSessionOptions
{
    std::string modulePath;
    std::vector<SSessionInstance> instances;
    int blockSize = 512;
    // Paced at the sample rate (dropouts counted) unless false.
    bool realTime = true;
    // When not 0 and there are two instances: instance 1 streams its network bus 1 to
    // instance 2 on this port over loopback, instance 2 streams bus 2 back on port + 1.
    int streamPort = 0;
};
// The settings that connect two instances' network busses over loopback on `port` and
// `port` + 1 (first: the sender of bus 1; second: its receiver, sender of bus 2).
std::vector<std::string> StreamSettings(int port, bool first);
// Several instances in one process and one callback; prints latencies and dropouts.
int RunSession(const SSessionOptions& options, std::ostream& out, std::ostream& err);

// N instances on noise in one callback, as fast as possible; prints the cost per instance as
// a fraction of real time and the ratio to a plain gain loop over the same data.
int RunBench(const std::string& modulePath, int instances, double seconds, std::ostream& out, std::ostream& err);

// Parses and runs a command line (argv without the program name).
int RunCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace VHost
