#pragma once

// vhost's commands as functions over streams, so that tests drive them without a process.
// Each returns the process exit code: 0 on success, 1 on a usage or input error, 2 when the
// module cannot be loaded.

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

#include "Tools/vhost/VHostFiles.h"

namespace VHost
{

// Prints the module's description and the parameters of one instance with their range,
// unit, default and steps; as JSON with `json`.
int RunDescribe(const std::string& modulePath, std::ostream& out, std::ostream& err, bool json = false);

// Set (from a signal handler) to stop a run: its outputs are dropped, the previous files kept.
std::atomic<bool>& StopRequest();

class CInstance;

// What the command line sets on an instance before it runs, applied in this order: a state
// file, then "slot=plug-in" slots, "string=text" strings and "name=value" settings.
struct SInstanceSetup
{
    std::string loadStatePath = {};
    std::vector<std::string> slots = {};
    std::vector<std::string> strings = {};
    std::vector<std::string> settings = {};
};
// False with `error` (one line) at the first part that fails.
bool ApplySetup(CInstance& instance, const SInstanceSetup& setup, std::string& error);

struct SProcessOptions
{
    std::string modulePath;
    std::string inputPath;
    std::string outputPath;
    // "name=value" settings, applied in order.
    std::vector<std::string> settings;
    // "n=plug-in" slot and "n=text" string settings, applied after the state and before the
    // settings.
    std::vector<std::string> slots;
    std::vector<std::string> strings;
    std::string loadStatePath;
    std::string saveStatePath;
    // Offline: the module's largest slice, so that no block is cut in two and the per-block
    // costs are paid half as often as at 512.
    int blockSize = 1024;
    // The rate to render at (the file's when 0); a file at another rate is resampled unless
    // `resample` is false, when it is refused.
    double rate = 0.0;
    bool resample = true;
    ESampleFormat format = ESampleFormat::Default;
    // The file channel (from 0) each input of the configuration reads; empty: as many as match.
    std::vector<int> channels;
};
// One instance, file in -> file out (or "-": WAV on standard output). The state is loaded
// before the settings apply; every path is checked before processing.
int RunProcess(const SProcessOptions& options, std::ostream& out, std::ostream& err);

struct SSessionInstance
{
    std::string inputPath;
    std::string outputPath;
    std::vector<std::string> settings;
    std::vector<int> channels;
    // "n=plug-in" slot and "n=text" string settings, applied before the settings.
    std::vector<std::string> slots = {};
    std::vector<std::string> strings = {};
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
    // The session's rate (the first input's when 0), and what happens to files at another.
    double rate = 0.0;
    bool resample = true;
    ESampleFormat format = ESampleFormat::Default;
    // When not 0: instance `editInstance` (from 1) shows its editor on the display while the
    // session plays in real time.
    int editInstance = 0;
};
// The settings that connect two instances' network busses over loopback on `port` and
// `port` + 1 (first: the sender of bus 1; second: its receiver, sender of bus 2).
std::vector<std::string> StreamSettings(int port, bool first);
// Several instances in one process and one callback; prints latencies and dropouts. Fails
// (non-zero) when a receive port is taken or, with streams, when a stream never arrived.
int RunSession(const SSessionOptions& options, std::ostream& out, std::ostream& err);

// N instances on noise in one callback, as fast as possible; prints the cost per instance as
// a fraction of real time and the ratio to a plain gain loop over the same data.
int RunBench(const std::string& modulePath, int instances, double seconds, std::ostream& out, std::ostream& err);

// Parses and runs a command line (argv without the program name).
int RunCommandLine(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

} // namespace VHost
