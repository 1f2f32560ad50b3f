#pragma once

// A protocol peer on 127.0.0.1 that a Network Send filter can stream to: it answers "Connect"
// (name "Peer", a chosen version and channel count) and "Ping", may add "serverLatency" to
// its reply to the first "Stream", and records what each message carried. One connection at a
// time; a closed connection (by the sender, or by HangUp) is followed by the next one.

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "PluginsFilters/NetMixer/MIDIDataSerializer.h"
#include "PluginsFilters/NetMixer/NetworkMessages.h"
#include "PluginsFilters/NetMixer/WavpackStreamCoding.h"
#include "Velmo/Serialization/DeSerialize.h"

namespace Velmo::Audio::IO::TCPIO::Testing
{

class CFakeReceiverPeer
{
public:
    struct SMessage
    {
        std::string type;
        SStreamHeader header;
        int64_t samples = -1; // of the raw "audio" object or the WavPack block, -1 without one
        float first = 0.0f;   // the first sample of channel 0 (0 when silent)
        std::chrono::steady_clock::time_point at; // when it was read
        bool wavpack = false;
        bool interleaved = false; // the raw "audio" object says so
        std::vector<int> midiStatus; // first byte of each MIDI event
    };

    explicit CFakeReceiverPeer(int version = ProtocolVersion, int channels = 2, double latencyMs = -1.0)
        : version(version), channels(channels), latencyMs(latencyMs)
    {
        listener = Platform::Sockets::OpenListener("127.0.0.1", 0, 4);
        port = Platform::Sockets::GetLocalPort(listener);
        thread = std::thread([this] { Serve(); });
    }
    CFakeReceiverPeer(const CFakeReceiverPeer&) = delete;
    CFakeReceiverPeer& operator=(const CFakeReceiverPeer&) = delete;
    ~CFakeReceiverPeer()
    {
        stop = true;
        thread.join();
        Platform::Sockets::CloseSocket(listener);
    }

    int GetPort() const { return port; }
    std::vector<SMessage> GetMessages() const
    {
        std::lock_guard<std::mutex> hold(lock);
        return messages;
    }
    // Closes the present connection (as a receiver that drops its sender); the next one is
    // served as before.
    void HangUp() { hangUp = true; }
    int Count(const char* type) const
    {
        int n = 0;
        for (const SMessage& m : GetMessages())
            n += m.type == type;
        return n;
    }
    // Waits up to 5 s until `done(messages)` holds.
    template <class Done>
    bool WaitFor(Done done) const
    {
        // Long enough for a machine crowded many times over; a wait that is met returns early.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < end)
        {
            if (done(GetMessages()))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

private:
    void Serve()
    {
        while (!stop)
        {
            if (Platform::Sockets::PollRead(listener, 20) != Platform::Sockets::PollReady)
                continue;
            const auto socket = Platform::Sockets::Accept(listener);
            if (socket == Platform::Sockets::InvalidSocket)
                continue;
            Talk(socket);
            Platform::Sockets::CloseSocket(socket);
        }
    }

    void Talk(Platform::Sockets::SocketHandle socket)
    {
        CSocketNetworkStream stream(Platform::Sockets::CSocketStream(socket, 1000, 1000));
        std::vector<char> payload, scratch;
        Serialization::CMemDataObject message, reply;
        bool latencySent = false;
        hangUp = false;
        while (!stop && !hangUp)
        {
            const auto ready = Platform::Sockets::PollRead(socket, 20);
            if (ready == Platform::Sockets::PollTimeout)
                continue;
            const int64_t length = ready == Platform::Sockets::PollReady ? ReadFrame(stream, payload, 3) : FrameFailed;
            if (length == FrameEmpty)
                continue;
            if (length < 0 || !ParseMessage(payload, message))
                return; // closed by the sender
            SMessage record;
            for (const char* type : {"Connect", "Ping", "Flush", "Stream"})
                if (IsMessageType(message, type))
                    record.type = type;
            if (record.type == "Connect")
            {
                reply.Clear();
                reply.WriteString("server", "Peer");
                reply.WriteInt("v", version);
                reply.WriteInt("chCount", channels);
                if (!SendMessage(stream, reply, scratch))
                    return;
            }
            else if (record.type == "Ping")
                SendPingReply(stream);
            else if (record.type == "Stream")
                Record(message, record);
            if (record.type == "Stream" && latencyMs >= 0.0 && !latencySent)
            {
                reply.Clear();
                reply.WriteDouble("serverLatency", latencyMs);
                latencySent = SendMessage(stream, reply, scratch);
            }
            record.at = std::chrono::steady_clock::now();
            std::lock_guard<std::mutex> hold(lock);
            messages.push_back(std::move(record));
        }
    }

    static void Record(const Serialization::CMemDataObject& message, SMessage& record)
    {
        record.header = ReadStreamHeader(message);
        auto audio = ReadStreamAudio(message);
        struct SFlagReader : Serialization::IDeSerialize
        {
            bool DeSerialize(const Serialization::IReadDataStream& stream) override
            {
                return stream.ReadBool("interleaved", &interleaved);
            }
            bool interleaved = false;
        } flag;
        if (message.ReadObject("audio", flag))
            record.interleaved = flag.interleaved;
        void* block = nullptr;
        uint64_t size = 0;
        record.wavpack = message.ReadBinary("wpsAudio", &block, &size);
        if (record.wavpack)
            audio = DSP::WavpackStreamDecode(block, int64_t(size));
        delete[] static_cast<char*>(block);
        if (audio)
        {
            record.samples = audio->GetSamplesCount();
            const DSP::CAudioStream& channel = audio->channels[0];
            record.first = channel.IsSilent() || !channel.data ? 0.0f : channel.data[channel.offset];
        }
        MIDI::CBufferMIDITarget midi(4096);
        MIDI::CMIDIDataSerializer reader(&midi);
        if (message.ReadObject("midi", reader))
            for (int i = 0; i < midi.GetEvents().GetCount(); ++i)
                record.midiStatus.push_back(midi.GetEvents().GetAt(i)->GetBytes()[0]);
    }

    const int version, channels;
    const double latencyMs;
    Platform::Sockets::SocketHandle listener;
    int port = -1;
    std::atomic<bool> stop{false}, hangUp{false};
    mutable std::mutex lock;
    std::vector<SMessage> messages;
    std::thread thread;
};

} // namespace Velmo::Audio::IO::TCPIO::Testing
