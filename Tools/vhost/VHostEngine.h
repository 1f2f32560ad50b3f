#pragma once

// Runs the algorithm callback of N instances in one context array on an audio thread, block
// by block. The main thread meanwhile streams each instance's audio in and out through rings
// (reading sources and writing sinks ahead of and behind the audio thread, so memory stays
// bounded whatever the length), pumps the instances (their queued host requests) and reports
// progress. In real-time mode blocks are paced at the sample rate and late blocks count as
// dropouts; a feeder thread then serves the rings and the main thread only pumps, so that it
// may run a GUI (whose modal loops would otherwise starve the audio). The audio thread does no
// I/O and wakes nobody while it runs: it only copies between the rings and its blocks.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Tools/vhost/VHostInstance.h"
#include "Tools/vhost/WavFile.h"

namespace VHost
{

struct SEngineStats
{
    int64_t blocks = 0;
    int64_t dropouts = 0;
    // Seconds spent in the callback, and the seconds of audio processed.
    double callbackSeconds = 0.0;
    double audioSeconds = 0.0;
    // Set when a source or sink failed or the run was stopped; `error` says which.
    bool failed = false;
    std::string error;
};

// An instance's input, read on the main thread: fills `frames` frames of each main input
// channel (silence after its end). False on an error it keeps for GetError.
class IBlockSource
{
public:
    virtual bool Read(float* const* channels, size_t frames) = 0;
    virtual std::string GetError() const = 0;
    virtual ~IBlockSource() = default;
};
// An instance's main output, written on the main thread.
class IBlockSink
{
public:
    virtual bool Write(const float* const* channels, size_t frames) = 0;
    virtual std::string GetError() const = 0;
    virtual ~IBlockSink() = default;
};

// Bytes a TCP socket sent (less resent ones) or received so far; -1 when unknown.
int64_t TcpBytes(int fd, bool sent);
// Bytes a TCP socket took from its writer so far (sent, or queued unsent); -1 when unknown.
int64_t TcpBytesWritten(int fd);

// Waits until a TCP socket has taken more than `before` bytes (TcpBytesWritten), until `limit`
// at most; returns its count then.
int64_t WaitWritten(int fd, int64_t before, std::chrono::steady_clock::time_point limit);

// The threads of this process with the name `name` (their ids); a thread's state letter as
// /proc shows it (0 when it is gone); whether one of `threads` runs or waits to run (R) or
// sleeps uninterruptibly (D).
std::vector<std::string> ThreadsNamed(const std::string& name);
char ThreadState(const std::string& thread);
bool AnyThreadBusy(const std::vector<std::string>& threads);
// The name the module gives its stream receivers' threads.
inline const char* const ReceiverThreadName = "velmo-netrecv";

// Offline, the instances render faster than real time while their streams travel over TCP on
// the wall clock: before each block the gate waits until every byte this process sent on a
// connection to one of `ports` has been taken off the socket by its receiver (bytes sent but
// not yet acknowledged count as taken: on the loopback they are in the receiver's queue) and
// no other thread of the process is still running (a receiver storing what it took), so that
// the receivers hold the audio they play. The wait is bounded: a stream that falls behind for
// longer than `limit` is no longer waited for (its receiver counts the gaps). Where both ends of
// a connection are in this process, bytes on their way between the two count as not taken, and
// the receivers' own threads are waited for while they run.
class CStreamGate
{
public:
    CStreamGate(std::vector<int> ports, std::chrono::milliseconds limit);
    // On the audio thread, before a block. Returns early when `stopping` turns true.
    void Wait(const std::function<bool()>& stopping);
    double WaitedSeconds() const { return waited; }
    bool GaveUp() const { return gaveUp; }

private:
    struct SSocket
    {
        int fd = -1;
        unsigned long inode = 0;
        bool receiving = false;
        int local = -1, remote = -1; // ports
        int peer = -1;        // a sending socket's receiving end in this process (index), or -1
        int64_t written = -1; // a sending socket's bytes taken by the last wait
        bool flowing = false; // it took a frame during each of the last blocks
    };
    // Finds the connected sockets of this process whose local (receiving) or remote (sending)
    // port is one of `ports`.
    void Discover();
    // Bytes not yet taken by a receiver; -1 when a socket found before is gone.
    long Pending() const;
    // Until each sending socket that took a frame during each of the last blocks has taken
    // the last block's (a sender's worker may still hold it, or pace it to the wall clock).
    void WaitFrames();

    std::vector<int> ports;
    std::chrono::milliseconds limit;
    std::vector<SSocket> sockets;
    std::vector<std::string> receivers; // the receivers' threads
    int blocksSinceDiscovery = 0;
    int busyBlocks = 0;
    double waited = 0.0;
    bool gaveUp = false;
};

// How the main thread of a real-time run sleeps between its turns (pumping the instances'
// requests, progress): until a deadline or until woken. The engine's own sleeps on a
// condition variable; an editor's waits on its window layer's queue, so its windows are served.
class IMainWaiter
{
public:
    // Main thread: returns by `deadline` (none: only once woken), once woken, or earlier.
    virtual void WaitUntil(std::optional<std::chrono::steady_clock::time_point> deadline) = 0;
    // From any thread but the audio thread; `finished` when the run has ended.
    virtual void Wake(bool finished) = 0;
    virtual ~IMainWaiter() = default;
};

// The main thread's default sleep between its turns: a condition variable with a latch, so a
// wake-up given while the main thread is busy is not lost.
class CMainWaiter : public IMainWaiter
{
public:
    void WaitUntil(std::optional<std::chrono::steady_clock::time_point> deadline) override;
    void Wake(bool finished) override;

private:
    std::mutex lock;
    std::condition_variable condition;
    bool woken = false;
};

class CEngine
{
public:
    // `inputs[i]` and `outputs[i]` belong to instance i.
    CEngine(std::vector<CInstance*> instances, int blockSize, bool realTime);
    // Streams `frames` frames from the sources through the instances into the sinks (a null
    // source reads silence, a null sink drops the output). `progress` runs on the main thread
    // about once a second with the fraction done, `onPump` each time the instances are pumped.
    SEngineStats Run(const std::vector<IBlockSource*>& sources, const std::vector<IBlockSink*>& sinks, size_t frames,
                     const std::function<void(double)>& progress = {}, const std::function<void()>& onPump = {});
    // The same over audio held in memory: processes `frames` frames (the longest input when 0);
    // outputs are sized by Run.
    SEngineStats Run(const std::vector<const SAudio*>& inputs, std::vector<SAudio>& outputs, size_t frames,
                     const std::function<void(double)>& progress = {});
    // When set and true, the run stops early and reports failure.
    void SetStopFlag(const std::atomic<bool>* flag) { stop = flag; }
    // Offline only: waited on before each block.
    void SetStreamGate(CStreamGate* value) { gate = value; }
    // Real time only: how the main thread waits (null: the engine's own way).
    void SetMainWaiter(IMainWaiter* value) { mainWaiter = value; }
    // Real time only: whether each turn of the feeder also gives the main thread one, for an
    // `onPump` that watches the run (on by default). Requests and the end wake it either way.
    void SetTurnPerFeed(bool value) { turnPerFeed = value; }

private:
    class CRun;

    std::vector<CInstance*> instances;
    int blockSize;
    bool realTime;
    const std::atomic<bool>* stop = nullptr;
    CStreamGate* gate = nullptr;
    IMainWaiter* mainWaiter = nullptr;
    bool turnPerFeed = true;
};

} // namespace VHost
