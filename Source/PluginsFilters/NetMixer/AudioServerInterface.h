#pragma once

// What the Network Receive filter needs of the side that delivers its audio: a TCP server
// (ThreadedTCPAudioMIDIServer) or the in-process shared buffer (CLocalAppServer).
//
// Thread rules: Start, Open and the destructor are called by the filter's worker; the getters
// and setters by the audio thread, and they never block.

namespace Velmo::Audio::IO::TCPIO
{

class CNetworkAudioBuffer;

class AudioServerInterface
{
public:
    // Starts serving; true when it does.
    virtual bool Start() = 0;
    // From now on received messages are processed.
    virtual void Open() = 0;
    virtual CNetworkAudioBuffer* GetBuffer() = 0;
    // The buffer once ready and started, else null.
    virtual CNetworkAudioBuffer* GetActiveBuffer() = 0;
    virtual void SetDriftRatio(double ratio) = 0;
    // The correction ratio when drift compensation is on, else 1.
    virtual double GetDriftRatio() = 0;
    virtual void SetDriftCompensation(bool on) = 0;
    // 0 fast, 1 medium, 2 best.
    virtual void SetResamplingQuality(int quality) = 0;
    // One-way network delay in ms, -1 while unknown.
    virtual double GetNetworkLatency() = 0;
    virtual double GetRemoteQueueDelay() = 0;
    virtual double GetRemoteExtraDelay() = 0;
    virtual double GetRemoteClockOffset() = 0;
    virtual bool IsRemoteSynced() = 0;
    // Asks the server to stop; returns at once.
    virtual void Stop() = 0;
    virtual ~AudioServerInterface() = default;
};

} // namespace Velmo::Audio::IO::TCPIO
