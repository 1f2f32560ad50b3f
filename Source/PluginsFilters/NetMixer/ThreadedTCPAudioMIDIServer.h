#pragma once

// The receiving end of a network audio stream over TCP: a server thread that listens on one
// port, serves one sender at a time, answers its messages, decodes and (when the rates differ
// or drift compensation corrects a drift) resamples its audio, and writes audio and MIDI into
// the server's jitter buffer, from which the Network Receive filter plays.
//
// Receivers are unauthenticated: any peer that reaches the port may stream to it, as the
// protocol has no authentication. Everything a peer sends is checked before use.
//
// Thread rules: Start, Open and the destructor on the owner's worker; the getters and setters
// from the audio thread (plain atomics, read by the server thread at its next message). The
// destructor stops the thread and waits for it; it must not run under a lock the audio thread
// takes. Not copyable.

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "PluginsFilters/NetMixer/AudioServerInterface.h"
#include "PluginsFilters/NetMixer/DriftConverter.h"
#include "PluginsFilters/NetMixer/LightTCPServer.h"
#include "PluginsFilters/NetMixer/NetworkAudioBuffer.h"
#include "PluginsFilters/NetMixer/StreamMessageReader.h"
#include "PluginsFilters/NetMixer/WavpackStreamCoding.h"
#include "Velmo/Audio/AudioData.h"
#include "Velmo/Audio/MIDI/BufferMIDITarget.h"
#include "Velmo/Serialization/MemDataObject.h"
#include "Velmo/System/Thread.h"

namespace Velmo::Audio::IO::TCPIO
{

// The name of every receiving server's thread (as /proc and profilers show it).
inline constexpr const char* ServerThreadName = "velmo-netrecv";

class ThreadedTCPAudioMIDIServer : public AudioServerInterface
{
public:
    // `port` 0 listens on a port the system picks (see GetListeningPort).
    ThreadedTCPAudioMIDIServer(const char* host, int port, double sampleRate);
    ThreadedTCPAudioMIDIServer(const ThreadedTCPAudioMIDIServer&) = delete;
    ThreadedTCPAudioMIDIServer& operator=(const ThreadedTCPAudioMIDIServer&) = delete;
    ~ThreadedTCPAudioMIDIServer() override;

    bool Start() override;
    void Open() override
    {
        ready = true;
        server.SetReady(true);
    }
    CNetworkAudioBuffer* GetBuffer() override { return &buffer; }
    CNetworkAudioBuffer* GetActiveBuffer() override { return ready && started ? &buffer : nullptr; }
    void SetDriftRatio(double ratio) override;
    double GetDriftRatio() override { return driftCompensation ? correctionRatio.load() : 1.0; }
    void SetDriftCompensation(bool on) override { driftCompensation = on; }
    void SetResamplingQuality(int quality) override { this->quality = quality < 0 ? 0 : (quality > 2 ? 2 : quality); }
    double GetNetworkLatency() override { return networkLatency; }
    double GetRemoteQueueDelay() override { return remoteQueueDelay; }
    double GetRemoteExtraDelay() override { return remoteExtraDelay; }
    double GetRemoteClockOffset() override { return remoteClockOffset; }
    bool IsRemoteSynced() override { return remoteSynced; }
    void Stop() override;

    int GetListeningPort() const { return server.GetPort(); }
    // Connections open now, and a shorter deadline for whole frames (tests).
    int GetConnectionCount() const { return server.GetConnectionCount(); }
    void SetFrameDeadline(int ms) { server.SetFrameDeadline(ms); }
    // Samples per MIDI message buffer of one received message.
    static constexpr int MaxMessageEvents = 4096;
    static constexpr int WriteTimeoutMs = 1000;

private:
    static bool ThreadEntry(void* user);
    // One whole frame of the served connection; false closes the connection.
    bool HandleConnection(INetworkStream& stream, const char* payload, size_t length, double arrival);
    // One parsed message; false when a reply could not be sent.
    bool ProcessMessage(INetworkStream& stream);
    // A "Stream" message, read by the fast reader (`fast`) or parsed into `message`.
    bool HandleStream(INetworkStream& stream, CStreamMessageReader::EResult fast);
    bool HandleStreamMessage(INetworkStream& stream);
    // The "Stream" reply with what changed, when there is news for this client.
    bool SendNews(INetworkStream& stream);
    void WriteAudio(double rate, int samples, AudioStreams& streams);
    // True when a message of `samples` at `rate` makes at most a second of output audio;
    // otherwise it is refused before any work and counted as a gap.
    bool AcceptsLength(double rate, int64_t samples);
    bool SendReply(INetworkStream& stream);

    const std::string host;
    const int port;
    const double sampleRate;
    CNetworkAudioBuffer buffer;
    CLightTCPServer server;
    System::CThread thread;
    std::atomic<bool> started{false};
    bool threadStarted = false;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> ready{false};
    std::atomic<bool> driftCompensation{false};
    std::atomic<double> correctionRatio{1.0};
    std::atomic<int> quality{1};
    std::atomic<double> networkLatency{-1.0};
    std::atomic<double> remoteExtraDelay{0.0};
    std::atomic<double> remoteQueueDelay{0.0};
    std::atomic<double> remoteClockOffset{0.0};
    std::atomic<bool> remoteSynced{false};

    // Server thread only.
    double rateRatio = 1.0;
    std::unique_ptr<CDriftConverter> converter;
    // Seconds of sender audio received since the last "Connect"; when the message being
    // handled arrived and when it left the sender, by this side's clock.
    double sourceSeconds = 0.0;
    double arrivedAt = 0.0;
    double sentAt = 0.0;
    std::vector<char> messageBuffer;
    Serialization::CMemDataObject message;
    Serialization::CMemDataObject reply;
    std::string lastSentName;
    double lastSentLatency = -1.0;
    int lastSentChannels = -1;
    int clientVersion = 0;
    bool refusalLogged = false; // one log line per connection for refused lengths
    MIDI::CBufferMIDITarget midi{MaxMessageEvents};
    MIDI::CBufferMIDITarget scaled{MaxMessageEvents}; // the MIDI of `midi` placed among resampled samples
    CStreamMessageReader fastReader;
    DSP::WavpackStreamDecoder decoder;
    std::vector<std::vector<float>> resampled;
    std::vector<std::vector<float>> contiguous;
    std::vector<const float*> inputPointers;
    std::vector<int> inputStrides;
    std::vector<float*> outputPointers;
    std::vector<DSP::CAudioStream> outputViews;
};

} // namespace Velmo::Audio::IO::TCPIO
