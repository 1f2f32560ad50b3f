#include "PluginsFilters/NetMixer/ThreadedTCPAudioMIDIServer.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "PluginsFilters/NetMixer/MIDIDataSerializer.h"
#include "PluginsFilters/NetMixer/NetworkMessages.h"
#include "PluginsFilters/NetMixer/WavpackStreamCoding.h"
#include "Velmo/Audio/DSP/AudioStreams.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::Audio::IO::TCPIO
{

ThreadedTCPAudioMIDIServer::ThreadedTCPAudioMIDIServer(const char* host, int port, double sampleRate)
    : host(host ? host : ""), port(port), sampleRate(std::isfinite(sampleRate) && sampleRate > 0.0 ? sampleRate : 0.0),
      buffer(port), thread(&ThreadEntry, this, false)
{
    buffer.SetActivityDecay(this->sampleRate * 0.1);
    // This thread delivers frames below the audio threads' priority.
    buffer.SetWriterBehindAudioThread(true);
    server.SetWriteTimeout(WriteTimeoutMs);
    server.SetReceiveTimes(true);
    server.SetReady(false);
    server.SetFrameHandler([this](INetworkStream& stream, const char* payload, size_t length, double arrival) {
        return HandleConnection(stream, payload, length, arrival);
    });
    server.SetCloseHandler([this] { buffer.SetConnected(false); });
}

ThreadedTCPAudioMIDIServer::~ThreadedTCPAudioMIDIServer()
{
    Stop();
    // The serving thread closes its sockets itself on its way out of Listen.
    if (threadStarted)
        thread.Wait(-1);
}

bool ThreadedTCPAudioMIDIServer::Start()
{
    if (!started && !threadStarted && !stopRequested)
    {
        started = true;
        server.SetRunning();
        threadStarted = thread.Start(1.0f);
        // A refused thread (logged) never listens: nothing to wait for.
        if (!threadStarted)
            started = false;
        // Listen either binds at once or gives up at once; the bound keeps a stuck resolver
        // from holding the worker for long.
        for (int i = 0; i < 500 && started && !server.IsListening(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return started && server.IsListening();
}

void ThreadedTCPAudioMIDIServer::Stop()
{
    stopRequested = true;
    server.Stop();
}

void ThreadedTCPAudioMIDIServer::SetDriftRatio(double ratio)
{
    // A correction outside +-1 % is no clock drift; keep the last sane value.
    if (std::isfinite(ratio) && ratio > 0.99 && ratio < 1.01)
        correctionRatio = ratio;
}

bool ThreadedTCPAudioMIDIServer::ThreadEntry(void* user)
{
    auto* self = static_cast<ThreadedTCPAudioMIDIServer*>(user);
    // Named so that profilers and a host that waits for received frames can tell it apart.
    pthread_setname_np(pthread_self(), ServerThreadName);
    self->server.Listen(self->host.c_str(), self->port, 0);
    self->started = false;
    return true;
}

bool ThreadedTCPAudioMIDIServer::SendReply(INetworkStream& stream) { return SendMessage(stream, reply, messageBuffer); }

bool ThreadedTCPAudioMIDIServer::HandleConnection(INetworkStream& stream, const char* payload, size_t length,
                                                  double arrival)
{
    if (stopRequested)
        return false;
    arrivedAt = arrival;
    if (length == 0)
        return true;
    // The packets of a running stream take the fast reader where they lie; everything else is
    // copied out and parsed.
    const CStreamMessageReader::EResult fast = fastReader.Read(payload, length);
    if (fast == CStreamMessageReader::NotHandled)
    {
        messageBuffer.assign(payload, payload + length);
        if (!ParseMessage(messageBuffer, message))
            return true;
    }
    const bool keep = fast == CStreamMessageReader::NotHandled ? ProcessMessage(stream) : HandleStream(stream, fast);
    if (!keep)
        buffer.SetConnected(false);
    return keep;
}

bool ThreadedTCPAudioMIDIServer::ProcessMessage(INetworkStream& stream)
{
    if (IsMessageType(message, "Connect"))
    {
        messageBuffer.clear();
        messageBuffer.shrink_to_fit();
        std::string name;
        if (ReadPeerName(message, "client", name))
            buffer.SetClientName(name.c_str());
        clientVersion = ReadVersion(message);
        buffer.Reset(sampleRate);
        converter.reset(); // a new stream: nothing of the last one is held back
        scaled.Clear();
        sourceSeconds = 0.0;
        refusalLogged = false;
        const std::string serverName = buffer.GetServerName();
        const int channels = buffer.GetChannelsCount();
        WriteConnectReply(reply, serverName.c_str(), channels);
        const bool sent = SendReply(stream);
        if (sent)
        {
            lastSentName = serverName;
            lastSentChannels = channels;
        }
        buffer.SetConnected(true);
        rateRatio = 1.0;
        networkLatency = -1.0;
        lastSentLatency = -1.0;
        remoteExtraDelay = 0.0;
        remoteQueueDelay = 0.0;
        remoteClockOffset = 0.0;
        remoteSynced = false;
        return sent;
    }
    if (IsMessageType(message, "Ping"))
    {
        if (!SendPingReply(stream))
            return false;
        buffer.SetConnected(true);
        return true;
    }
    if (IsMessageType(message, "Flush"))
    {
        buffer.Flush();
        return true;
    }
    if (IsMessageType(message, "Stream"))
        return HandleStream(stream, CStreamMessageReader::NotHandled);
    return true; // unknown kinds are ignored
}

bool ThreadedTCPAudioMIDIServer::HandleStream(INetworkStream& stream, CStreamMessageReader::EResult fast)
{
    buffer.SetConnected(true);
    // The arrival stands for the time the sender had the audio; the earliest arrival leaves
    // out only the path's least time, which the latency estimate adds from the handshake's
    // round trip ("dly", the least of several pings). The first packet's queue delay
    // ("cdly") is counted in whole blocks and is not used for it.
    sentAt = arrivedAt;
    midi.Clear();
    if (fast == CStreamMessageReader::Audio)
    {
        if (fastReader.GetNonFiniteCount() > 0)
            CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning,
                                         "audio data: %llu NaN or infinite samples replaced by 0",
                                         static_cast<unsigned long long>(fastReader.GetNonFiniteCount()));
        if (fastReader.GetSampleRate() != 0.0 && AcceptsLength(fastReader.GetSampleRate(), fastReader.GetSamplesCount()))
            WriteAudio(fastReader.GetSampleRate(), fastReader.GetSamplesCount(), fastReader.GetStreams());
    }
    else if (fast == CStreamMessageReader::WavPack)
    {
        if (decoder.Decode(fastReader.GetWavPackBlock(), int64_t(fastReader.GetWavPackSize())) &&
            decoder.GetSampleRate() != 0.0 && AcceptsLength(decoder.GetSampleRate(), decoder.GetSamplesCount()))
            WriteAudio(decoder.GetSampleRate(), decoder.GetSamplesCount(), decoder.GetStreams());
    }
    else if (!HandleStreamMessage(stream))
        return false;
    return SendNews(stream);
}

bool ThreadedTCPAudioMIDIServer::HandleStreamMessage(INetworkStream& stream)
{
    const SStreamHeader header = ReadStreamHeader(message);
    if (header.sendName)
    {
        const std::string name = buffer.GetServerName();
        reply.Clear();
        reply.WriteString("server", name.c_str());
        if (!SendReply(stream))
            return false;
        lastSentName = name;
    }
    if (header.client)
        buffer.SetClientName(header.client->c_str());
    if (header.dly)
        networkLatency = *header.dly * 0.5;
    if (header.cdly)
        remoteQueueDelay = *header.cdly;
    if (header.synced)
        remoteSynced = *header.synced;
    if (header.xdly)
        remoteExtraDelay = *header.xdly;
    if (header.clko)
        remoteClockOffset = *header.clko;

    std::unique_ptr<CAudioData> audio;
    void* block = nullptr;
    uint64_t blockSize = 0;
    if (message.ReadBinary("wpsAudio", &block, &blockSize))
    {
        std::unique_ptr<char[]> owned(static_cast<char*>(block));
        audio = DSP::WavpackStreamDecode(owned.get(), int64_t(blockSize));
    }
    if (!audio)
        audio = ReadStreamAudio(message);
    if (audio)
    {
        MIDI::CMIDIDataSerializer reader(&midi);
        message.ReadObject("midi", reader);
        if (audio->sampleRate != 0.0 && AcceptsLength(audio->sampleRate, audio->samplesCount))
            WriteAudio(audio->sampleRate, int(audio->samplesCount), audio->GetStreams());
    }
    return true;
}

bool ThreadedTCPAudioMIDIServer::SendNews(INetworkStream& stream)
{
    if (clientVersion < 1)
        return true;
    reply.Clear();
    const std::string name = buffer.GetServerName();
    if (name != lastSentName)
        reply.WriteString("server", name.c_str());
    double latency = lastSentLatency;
    const int channels = buffer.GetChannelsCount();
    if (clientVersion >= 2 && buffer.IsPlaying() && sampleRate > 0.0)
    {
        const double path = std::max(networkLatency.load(), 0.0);
        latency = buffer.GetLatencyEstimate(remoteQueueDelay + path, path) * 1000.0 / sampleRate;
        if (latency != lastSentLatency)
            reply.WriteDouble("serverLatency", latency);
    }
    if (clientVersion >= 2 && channels != lastSentChannels)
        reply.WriteInt("chCount", channels);
    if (reply.GetCount() == 0)
        return true;
    if (!SendReply(stream))
        return false;
    lastSentName = name;
    lastSentLatency = latency;
    if (clientVersion >= 2)
        lastSentChannels = channels;
    return true;
}

bool ThreadedTCPAudioMIDIServer::AcceptsLength(double rate, int64_t samples)
{
    // A legal low rate makes even a short message resample to many output frames: the work
    // of one message is bounded by what it produces.
    const double m = sampleRate / rate * (driftCompensation ? correctionRatio.load() : 1.0);
    const double produced = double(samples) * m;
    if (sampleRate <= 0.0 || (std::isfinite(produced) && produced <= sampleRate))
        return true;
    buffer.CountLostFrame();
    if (!refusalLogged)
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning,
                                     "network audio: a message of %lld samples at %.0f Hz is longer than a second "
                                     "at %.0f Hz; refused",
                                     static_cast<long long>(samples), rate, sampleRate);
    refusalLogged = true;
    return false;
}

void ThreadedTCPAudioMIDIServer::WriteAudio(double rate, int samples, AudioStreams& streams)
{
    const bool sameRate = rateRatio == sampleRate / rate; // as the stream's last block
    rateRatio = sampleRate / rate;
    const bool drift = driftCompensation;
    const bool midStream = sourceSeconds > 0.0;
    const double samplesBefore = sourceSeconds * rate; // of the stream, before this block
    sourceSeconds += double(samples) / rate;
    const bool converts = (drift || rate != sampleRate) && sampleRate > 0.0;
    const int wantedQuality = quality;
    const int bufferChannels = buffer.GetChannelsCount();
    // Drift compensation switched off at equal rates: the converter is let go of once it
    // passes through again (it is steered back first, within a few blocks), with the samples
    // it held back written before the block, so that the stream goes on without a skip. A
    // stream whose rate changed has nothing to go on from.
    const bool releasing = !converts && converter && sameRate && sampleRate > 0.0 &&
                           converter->GetQuality() == wantedQuality && converter->GetChannelsCount() == bufferChannels;
    if (!converts && !releasing)
    {
        buffer.SetResamplerDelay(0.0);
        buffer.Write(&streams, samples, &midi.GetEvents(), sourceSeconds, sentAt);
        converter.reset();
        return;
    }
    if (converter && (converter->GetQuality() != wantedQuality || converter->GetChannelsCount() != bufferChannels))
        converter.reset();
    // A correction of exactly 1 at equal rates passes the samples through unchanged.
    const double m = releasing ? 1.0 : rateRatio * (drift ? correctionRatio.load() : 1.0);
    // One taken into a stream that played unconverted starts without the converter's delay.
    if (!converter)
        converter = std::make_unique<CDriftConverter>(bufferChannels, wantedQuality, midStream);
    const int channels = std::min(streams.GetCount(), bufferChannels);
    if (channels <= 0 || !converter->IsValid() || !std::isfinite(m) || m <= 0.0 ||
        double(samples) * m > double(MaxNetworkSamples) * 256.0)
        return;
    const int capacity = CDriftConverter::MaxOutput(samples, m);
    // A strided stream shorter than the block is padded with zeros to the block first. The
    // buffers only grow, so a steady stream allocates nothing here.
    if (int(resampled.size()) < bufferChannels)
    {
        contiguous.resize(size_t(bufferChannels));
        resampled.resize(size_t(bufferChannels));
        inputPointers.resize(size_t(bufferChannels));
        inputStrides.resize(size_t(bufferChannels));
        outputPointers.resize(size_t(bufferChannels));
        outputViews.resize(size_t(bufferChannels));
    }
    for (int c = 0; c < bufferChannels; ++c)
    {
        const float* first = nullptr;
        int stride = 1;
        if (c < channels)
        {
            DSP::IAudioStream& in = *streams.GetAt(c);
            first = in.GetSamples();
            stride = first ? in.GetStride() : 1;
            const int length = std::min(in.GetLength(), samples);
            if (first && length < samples)
            {
                std::vector<float>& copy = contiguous[size_t(c)];
                if (copy.size() < size_t(samples))
                    copy.resize(size_t(samples));
                std::fill(copy.begin(), copy.begin() + samples, 0.0f);
                for (int i = 0; i < length; ++i)
                    copy[size_t(i)] = first[ptrdiff_t(i) * stride];
                first = copy.data();
                stride = 1;
            }
        }
        inputPointers[size_t(c)] = first;
        inputStrides[size_t(c)] = stride;
        std::vector<float>& out = resampled[size_t(c)];
        if (out.size() < size_t(capacity))
            out.resize(size_t(capacity));
        outputPointers[size_t(c)] = out.data();
    }
    // MIDI moves with the audio: to where its input sample lands among the outputs, counted
    // from the first output of this block (the converter's delay included; at the start of a
    // stream the output begins on its first sample, not the delay before it).
    const double start = std::min(converter->GetDelay(), samplesBefore * m);
    int produced =
        converter->Process(inputPointers.data(), inputStrides.data(), samples, m, outputPointers.data(), capacity);
    const bool released = releasing && !converter->IsConverting();
    if (released)
        produced += converter->Release(outputPointers.data(), produced, capacity);
    // Events of a block that wrote nothing (the converter holds all of it, at the start of a
    // stream) go with the next one, whose first output is where this one's would have been.
    for (int i = 0; i < midi.GetEvents().GetCount(); ++i)
    {
        MIDI::CMIDIEvent event(*midi.GetEvents().GetAt(i));
        event.time = start + event.time * m;
        scaled.ReceiveEvent(event);
    }
    // The written audio now lags the received audio by this many output samples.
    buffer.SetResamplerDelay(converter->GetDelay());
    if (produced <= 0)
        return;
    // As many streams as came (one plays on every channel), the rest converted as silence.
    for (int c = 0; c < channels; ++c)
    {
        DSP::CAudioStream& view = outputViews[size_t(c)];
        view.data = outputPointers[size_t(c)];
        view.offset = 0;
        view.stride = 1;
        view.length = produced;
    }
    DSP::CAudioStreams outputs(channels, outputViews.data(), false);
    buffer.Write(&outputs, produced, &scaled.GetEvents(), sourceSeconds, sentAt);
    scaled.Clear();
    if (released)
        converter.reset();
}

} // namespace Velmo::Audio::IO::TCPIO
