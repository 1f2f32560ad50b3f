/*
 * Lets a receiver read a sender in the same process through the general audio server interface.
 * Start attaches the port's buffer, Open makes it visible through GetActiveBuffer, and destruction
 * detaches it. The drift, latency and clock members give fixed answers or ignore their argument.
 */
#pragma once

// The receiver's side of the in-process ("Application" scope) network: the port's shared
// buffer from CLocalAppRegistry behind the audio server interface. No socket, no thread.

#include <atomic>

#include "PluginsFilters/NetMixer/AudioServerInterface.h"

namespace Velmo::Audio::IO::TCPIO
{

class CLocalAppServer : public AudioServerInterface
{
public:
    explicit CLocalAppServer(int port) : port(port) {}
    CLocalAppServer(const CLocalAppServer&) = delete;
    CLocalAppServer& operator=(const CLocalAppServer&) = delete;
    ~CLocalAppServer() override;

    bool Start() override;
    void Open() override { ready = true; }
    CNetworkAudioBuffer* GetBuffer() override { return buffer.load(); }
    // Null until Start has succeeded and Open was called, in either order; GetBuffer does not wait
    // for Open.
    CNetworkAudioBuffer* GetActiveBuffer() override { return ready ? buffer.load() : nullptr; }
    void SetDriftRatio(double) override {}
    double GetDriftRatio() override { return 1.0; }
    void SetDriftCompensation(bool) override {}
    void SetResamplingQuality(int) override {}
    double GetNetworkLatency() override { return 0.0; }
    double GetRemoteQueueDelay() override { return 0.0; }
    double GetRemoteExtraDelay() override { return 0.0; }
    double GetRemoteClockOffset() override { return 0.0; }
    bool IsRemoteSynced() override { return false; }
    // Leaves the buffer attached and ready unchanged, so the port's receiver side stays taken
    // until destruction.
    void Stop() override {}

private:
    const int port;
    std::atomic<CNetworkAudioBuffer*> buffer{nullptr};
    std::atomic<bool> ready{false};
};

} // namespace Velmo::Audio::IO::TCPIO
