#pragma once

// Two instances of the module streaming to each other over loopback (instance 1 sends its
// bus 1 to instance 2, instance 2 its bus 2 back), driven block by block on the calling
// thread as two hosts with their own clocks would: both call every period, and the first
// host's clock runs `ppm` fast (slow when negative) against the second's, which shows as
// blocks a sample longer (shorter) now and then; it can also be stalled or hurried by whole
// blocks. Each instance keeps its input and what it played of the other's stream (its
// output less its own input), so that a caller can find every gap by comparing
// them. Tests and benchmarks drive it. Not copyable; main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Tools/vhost/VHostInstance.h"
#include "Tools/vhost/VHostModule.h"

namespace VHost
{

struct SStreamPairOptions
{
    std::string modulePath;
    int port = 0; // instance 2 receives on port, instance 1 on port + 1
    int blockSize = 256;
    double rate = 48000.0;
    double ppm = 0.0;
    // Blocks run this many times faster than real time; the stream is paced by sample counts,
    // so drift and gaps behave as at 1x while the network hop is short against a block.
    double pace = 1.0;
    // After each block, waits until what it sent has been taken in by the other's server (the
    // sockets' queues are empty and the receiving servers' threads sleep again), so that the
    // stream crosses within its block whatever the machine's load; then `pace` 0 runs as
    // fast as that allows.
    bool lockstep = false;
    int receiveBuffer = 1024; // "Rcv Buffer" of both receive busses, samples
    bool driftComp = true;
    // Further settings of both instances ("B1 Compression=Lossless"), applied with the rest.
    std::vector<std::string> settings;
};

// The gaps found in one direction by comparing what played with what was sent.
struct SFoundGaps
{
    int gaps = 0;            // breaks in the played stream after it first started
    int64_t matched = 0;     // samples that played in order
    int64_t silent = 0;      // samples of silence after the start
};

class CStreamPair
{
public:
    CStreamPair() = default;
    CStreamPair(const CStreamPair&) = delete;
    CStreamPair& operator=(const CStreamPair&) = delete;
    ~CStreamPair();

    // Loads the module, makes both instances, connects the streams and runs (paced) until
    // both streams play, at most 5 s of the second clock; false with `error` otherwise.
    bool Open(const SStreamPairOptions& options, std::string& error);
    // Runs until the second instance's clock has advanced `seconds` more. Paced runs that
    // follow each other within a period keep the hosts' schedule; after a longer break the
    // clocks stood still meanwhile.
    void Run(double seconds);
    // Moves the first instance's clock by whole blocks: forward runs them at once (a burst),
    // backward holds it for as long (a late sender).
    void Shift(int blocks) { shift += blocks; }
    // The display text of an instance's (0 or 1) output parameter, "?" without one.
    std::string Output(int instance, const std::string& name) const;
    // An output parameter's text read as a number (0 when it is no number).
    double OutputValue(int instance, const std::string& name) const;
    // The receiving bus's name prefix of an instance: "B2 " for the first, "B1 " for the second.
    static std::string ReceiveBus(int instance) { return instance == 0 ? "B2 " : "B1 "; }
    // Compares what instance `to` played (its first channel) from sample `from` on with what
    // the other instance was given, in blocks of 64 samples, up to sample `until` (-1: all).
    SFoundGaps FindGaps(int to, int64_t from = 0, int64_t until = -1) const;
    // The worst lateness, in seconds, of a paced block against its due time (its host's
    // thread woke late, or the block before it ran or waited past this one's time) since the
    // last call; 0 for runs at no pace.
    double TakeWorstLateness();
    // Samples each instance has played so far.
    int64_t Played(int instance) const { return int64_t(sides[size_t(instance)].played.size()); }
    // What an instance played of the other's stream, and what it was given (and sent).
    const std::vector<float>& PlayedSamples(int instance) const { return sides[size_t(instance)].played; }
    const std::vector<float>& SentSamples(int instance) const { return sides[size_t(instance)].sent; }

private:
    struct SSide
    {
        std::unique_ptr<CInstance> instance;
        uint32_t seed = 1;
        std::vector<float> sent, played;
        std::vector<float> in, out, spare;
        std::vector<const float*> inPointers;
        std::vector<float*> outPointers;
        int64_t blocks = 0, samples = 0;
    };
    void Process(SSide& side, size_t n);
    void FindSockets();
    // Bytes the sending socket of `from`'s stream took so far; -1 when unknown.
    int64_t Written(int from) const;
    void WaitDelivered(int from, int64_t before);
    bool Apply(CInstance& instance, const std::vector<std::string>& settings, std::string& error);

    SStreamPairOptions options;
    CModule module;
    SSide sides[2];
    int sockets[2][2] = {{-1, -1}, {-1, -1}}; // per sender: its socket, the receiver's
    std::vector<std::string> servers;           // the receiving servers' thread ids
    bool connected = false;                     // lockstep from when both streams connect
    bool starting = false;                      // connected, not yet both playing
    bool framesFlow[2] = {true, true};          // each of the last blocks sent a frame
    int64_t shift = 0;
    double clock = 0.0; // seconds of the second instance's clock
    double wallStart = 0.0;
    int64_t runs = 0;
    double worstLateness = 0.0;
};

} // namespace VHost
