// Bytes from a network peer: frames read from the input as from a socket, each payload parsed
// as a message and run through every reader the server and the client use.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "PluginsFilters/NetMixer/MIDIDataSerializer.h"
#include "PluginsFilters/NetMixer/NetworkMessages.h"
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
    for (int frames = 0; frames < 16; ++frames)
    {
        const int64_t length = ReadFrame(stream, payload, 1);
        if (length < 0)
            break;
        IsPingReply(payload);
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
        ReadStreamAudio(message);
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
