// Bytes from a network peer: frames read from the input as from a socket, each payload parsed
// as a message and run through every reader the server and the client use; the server's fast
// reader of stream packets is checked against the general parser.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "PluginsFilters/NetMixer/MIDIDataSerializer.h"
#include "PluginsFilters/NetMixer/NetworkMessages.h"
#include "PluginsFilters/NetMixer/StreamMessageReader.h"
#include "PluginsFilters/NetMixer/WavpackStreamCoding.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"
#include "Velmo/Core/MessageLog.h"

namespace
{

using namespace Velmo::Audio::IO::TCPIO;

class CInputStream : public INetworkStream
{
public:
    CInputStream(const uint8_t* data, size_t size) : data(data), size(size) {}
    int64_t Read(void* buffer, int64_t n) override
    {
        if (at >= size)
            return -1;
        // Odd piece sizes exercise the reader's reassembly.
        const int64_t count = std::min<int64_t>({n, int64_t(size - at), int64_t(1 + at % 977)});
        std::memcpy(buffer, data + at, size_t(count));
        at += size_t(count);
        return count;
    }
    int64_t Write(const void*, int64_t n) override { return n; }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

class CSilentLog : public Velmo::Core::IMessageLog
{
public:
    void LogMessage(int, const char*, unsigned) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static CSilentLog log;
    Velmo::CoreUtilities::SetDiagnosticLog(&log);
    CInputStream stream(data, size);
    std::vector<char> payload;
    Velmo::Serialization::CMemDataObject message;
    Velmo::Audio::MIDI::CBufferMIDITarget midi(64);
    static CStreamMessageReader fastReader;
    for (int frames = 0; frames < 16; ++frames)
    {
        const int64_t length = ReadFrame(stream, payload, 1);
        if (length < 0)
            break;
        IsPingReply(payload);
        // The server's fast reader must never take a message the parser refuses, nor read
        // other samples from it.
        const auto fast = fastReader.Read(payload.data(), payload.size());
        if (fast == CStreamMessageReader::WavPack)
        {
            // The server's stream decoder (kept across frames, as the server keeps it) must take
            // what the one-off decoding takes, with the same samples.
            static Velmo::Audio::DSP::WavpackStreamDecoder decoder;
            const auto audio = Velmo::Audio::DSP::WavpackStreamDecode(fastReader.GetWavPackBlock(),
                                                                      int64_t(fastReader.GetWavPackSize()));
            if (decoder.Decode(fastReader.GetWavPackBlock(), int64_t(fastReader.GetWavPackSize())) != (audio != nullptr))
                __builtin_trap();
            if (audio)
            {
                auto& streams = decoder.GetStreams();
                if (streams.GetCount() != audio->channels.GetSize() ||
                    uint64_t(decoder.GetSamplesCount()) != audio->samplesCount)
                    __builtin_trap();
                for (int c = 0; c < streams.GetCount(); ++c)
                    for (int i = 0; i < decoder.GetSamplesCount(); ++i)
                        if (std::memcmp(streams.GetAt(c)->GetSamples() + ptrdiff_t(i) * streams.GetAt(c)->GetStride(),
                                        audio->channels[c].GetSamples() + i, sizeof(float)) != 0)
                            __builtin_trap();
            }
        }
        if (!ParseMessage(payload, message))
        {
            // Payloads that are no data object also feed the WavPack block decoder.
            Velmo::Audio::DSP::WavpackStreamDecode(payload.data(), int64_t(payload.size()));
            continue;
        }
        IsMessageType(message, "Stream");
        ReadVersion(message);
        ReadServerReply(message);
        ReadStreamHeader(message);
        const auto audio = ReadStreamAudio(message);
        if (fast == CStreamMessageReader::Audio)
        {
            if (!audio || !IsMessageType(message, "Stream") || audio->sampleRate != fastReader.GetSampleRate() ||
                int64_t(audio->samplesCount) != fastReader.GetSamplesCount() ||
                audio->channels.GetSize() != fastReader.GetStreams().GetCount())
                __builtin_trap();
            for (int c = 0; c < audio->channels.GetSize(); ++c)
            {
                const float* a = audio->channels[c].GetSamples();
                const float* b = fastReader.GetStreams().GetAt(c)->GetSamples();
                const int stride = fastReader.GetStreams().GetAt(c)->GetStride();
                for (int i = 0; i < fastReader.GetSamplesCount(); ++i)
                {
                    const float x = a ? a[i * audio->channels[c].stride] : 0.0f, y = b ? b[i * stride] : 0.0f;
                    if (std::memcmp(&x, &y, sizeof(x)) != 0)
                        __builtin_trap();
                }
            }
        }
        void* block = nullptr;
        uint64_t blockSize = 0;
        if (message.ReadBinary("wpsAudio", &block, &blockSize))
        {
            Velmo::Audio::DSP::WavpackStreamDecode(block, int64_t(blockSize));
            delete[] static_cast<char*>(block);
        }
        Velmo::Audio::MIDI::CMIDIDataSerializer reader(&midi);
        message.ReadObject("midi", reader);
    }
    return 0;
}
