// Per-stream cost of network audio for one stereo stream in 64-sample blocks at 44.1 kHz
// sent to a 48 kHz receiver, each path next to its floor on the same data:
// - send: the WavPack block encoder against raw libwavpack packing of the same samples;
// - receive, WavPack: block decode + resampling + jitter buffer write and read, against raw
//   libwavpack decoding plus one multichannel libsamplerate converter;
// - receive, raw: the server's reading of the message and its audio + resampling + buffer,
//   against copying the samples plus the same converter.
// After the runs the program prints each path's ratio to its floor (goal: at most 1.15), in
// real time and in CPU time (on a machine shared with other work, real time also counts the
// time the benchmark waited for a core).

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <samplerate.h>
#include <wavpack/wavpack.h>

#include "NetMixer/MedianRatios.h"
#include "PluginsFilters/NetMixer/NetworkAudioBuffer.h"
#include "PluginsFilters/NetMixer/NetworkMessages.h"
#include "PluginsFilters/NetMixer/StreamMessageReader.h"
#include "PluginsFilters/NetMixer/WavpackStreamCoding.h"
#include "Velmo/Audio/AudioDataSerialization.h"
#include "Velmo/Audio/DSP/AudioStreams.h"
#include "Velmo/Audio/DSP/Resampler.h"

namespace
{

using namespace Velmo;
using Audio::DSP::CAudioStream;
using Audio::DSP::CAudioStreams;

constexpr int Block = 64;
constexpr int Channels = 2;
constexpr double SenderRate = 44100.0;
constexpr double ReceiverRate = 48000.0;
constexpr double Ratio = ReceiverRate / SenderRate;
constexpr int OutFrames = 70; // ceil(64 x 48000 / 44100)

// Two channels of a fixed pattern, as separate buffers and interleaved.
struct SData
{
    SData()
    {
        for (int c = 0; c < Channels; ++c)
            for (int i = 0; i < Block; ++i)
            {
                const float v = 0.001f * float((i * 37 + c * 11) % 1000) - 0.5f;
                channels[size_t(c)][size_t(i)] = v;
                interleaved[size_t(i * Channels + c)] = v;
            }
        for (int c = 0; c < Channels; ++c)
        {
            views[c].data = channels[size_t(c)].data();
            views[c].length = Block;
        }
    }
    std::vector<std::vector<float>> channels{size_t(Channels), std::vector<float>(size_t(Block))};
    std::vector<float> interleaved = std::vector<float>(size_t(Block * Channels));
    CAudioStream views[Channels];
    CAudioStreams streams{Channels, views, false};
};

// A WavPack block of the data, as the sender makes it.
std::vector<unsigned char> EncodedBlock(SData& data)
{
    Audio::DSP::WavpackStreamSingleFrameEncoder encoder(Channels);
    encoder.SetSampleRate(SenderRate, Block);
    encoder.SetLossless(3);
    std::vector<unsigned char> out(size_t(encoder.GetMaxSize(Block)));
    out.resize(size_t(encoder.Encode(data.streams, out.data(), int64_t(out.size()), Block)));
    return out;
}

struct SRawEncoder
{
    static int Write(void* id, void* bytes, int32_t count)
    {
        auto* self = static_cast<SRawEncoder*>(id);
        std::memcpy(self->out.data() + self->written, bytes, size_t(count));
        self->written += count;
        return 1;
    }
    SRawEncoder()
    {
        context = WavpackOpenFileOutput(&Write, this, nullptr);
        WavpackConfig config{};
        config.bits_per_sample = 32;
        config.bytes_per_sample = 4;
        config.float_norm_exp = 127;
        config.num_channels = Channels;
        config.channel_mask = 3;
        config.flags = 0x2001000;
        config.xmode = 1;
        config.block_samples = Block;
        config.sample_rate = int(SenderRate);
        WavpackSetConfiguration64(context, &config, -1, nullptr);
        WavpackPackInit(context);
    }
    ~SRawEncoder() { WavpackCloseFile(context); }
    WavpackContext* context;
    std::vector<unsigned char> out = std::vector<unsigned char>(65536);
    int written = 0;
};

void BM_SendWavpack_Framework(benchmark::State& state)
{
    SData data;
    Audio::DSP::WavpackStreamSingleFrameEncoder encoder(Channels);
    encoder.SetSampleRate(SenderRate, Block);
    encoder.SetLossless(3);
    std::vector<unsigned char> out(size_t(encoder.GetMaxSize(Block)));
    for (auto _ : state)
        benchmark::DoNotOptimize(encoder.Encode(data.streams, out.data(), int64_t(out.size()), Block));
}
BENCHMARK(BM_SendWavpack_Framework);

void BM_SendWavpack_Floor(benchmark::State& state)
{
    SData data;
    SRawEncoder raw;
    std::vector<int32_t> bits(data.interleaved.size());
    std::memcpy(bits.data(), data.interleaved.data(), bits.size() * sizeof(int32_t));
    for (auto _ : state)
    {
        raw.written = 0;
        WavpackPackSamples(raw.context, bits.data(), Block);
        WavpackFlushSamples(raw.context);
        benchmark::DoNotOptimize(raw.written);
    }
}
BENCHMARK(BM_SendWavpack_Floor);

// The receiver's resampler and buffer, as the server and the filter use them.
struct SReceiver
{
    SReceiver() : resampler(Channels, 0)
    {
        resampler.GetLatency(Ratio);
        buffer.Setup(Channels, 40960);
        buffer.Reset(ReceiverRate);
        for (int c = 0; c < Channels; ++c)
        {
            outViews[c].data = resampled[size_t(c)].data();
            outViews[c].length = OutFrames;
            playViews[c].data = played[size_t(c)].data();
            playViews[c].length = OutFrames;
        }
    }
    void Run(Containers::IVector<Audio::DSP::IAudioStream>& inputs)
    {
        const int produced = resampler.Process(inputs, outputs, Block, Ratio);
        buffer.Write(&outputs, produced, nullptr);
        buffer.Read(plays, produced, nullptr);
    }
    Audio::DSP::CResampler resampler;
    Audio::IO::TCPIO::CNetworkAudioBuffer buffer;
    std::vector<std::vector<float>> resampled{size_t(Channels), std::vector<float>(size_t(OutFrames))};
    std::vector<std::vector<float>> played{size_t(Channels), std::vector<float>(size_t(OutFrames))};
    CAudioStream outViews[Channels], playViews[Channels];
    CAudioStreams outputs{Channels, outViews, false};
    CAudioStreams plays{Channels, playViews, false};
};

// One interleaved multichannel converter: the floor of the resampling.
struct SRawConverter
{
    SRawConverter()
    {
        int error = 0;
        state = src_new(SRC_SINC_FASTEST, Channels, &error);
    }
    ~SRawConverter() { src_delete(state); }
    void Run(const float* interleaved)
    {
        SRC_DATA data{};
        data.data_in = interleaved;
        data.data_out = out.data();
        data.input_frames = Block;
        data.output_frames = OutFrames;
        data.src_ratio = Ratio;
        src_process(state, &data);
        benchmark::DoNotOptimize(data.output_frames_gen);
    }
    SRC_STATE* state;
    std::vector<float> out = std::vector<float>(size_t(OutFrames * Channels));
};

void BM_ReceiveWavpack_Framework(benchmark::State& state)
{
    SData data;
    const auto block = EncodedBlock(data);
    SReceiver receiver;
    for (auto _ : state)
    {
        auto audio = Audio::DSP::WavpackStreamDecode(block.data(), int64_t(block.size()));
        receiver.Run(audio->GetStreams());
    }
}
BENCHMARK(BM_ReceiveWavpack_Framework);

void BM_ReceiveWavpack_Floor(benchmark::State& state)
{
    SData data;
    auto block = EncodedBlock(data);
    SRawConverter converter;
    std::vector<int32_t> unpacked(size_t(Block * Channels));
    char error[80];
    for (auto _ : state)
    {
        WavpackContext* context = WavpackOpenRawDecoder(block.data(), int32_t(block.size()), nullptr, 0, 0, error, 0, 0);
        WavpackUnpackSamples(context, unpacked.data(), Block);
        WavpackCloseFile(context);
        converter.Run(reinterpret_cast<const float*>(unpacked.data()));
    }
}
BENCHMARK(BM_ReceiveWavpack_Floor);

void BM_ReceiveRaw_Framework(benchmark::State& state)
{
    SData data;
    Audio::CAudioData audio;
    audio.sampleRate = SenderRate;
    audio.SetLayout(Block, Channels);
    for (int c = 0; c < Channels; ++c)
    {
        audio.channels[c].data = data.channels[size_t(c)].data();
        audio.channels[c].length = Block;
    }
    Serialization::CMemDataObject inner, message;
    Audio::WriteAudioData(inner, &audio);
    for (int c = 0; c < Channels; ++c)
        audio.channels[c].data = nullptr;
    message.WriteString("msgType", "Stream");
    message.WriteObject("audio", Serialization::CMemDataObjectWriter(&inner));
    std::vector<char> payload(size_t(message.GetBinarySize()));
    uint64_t size = 0;
    message.SaveBinary(payload.data(), &size);
    SReceiver receiver;
    Audio::IO::TCPIO::CStreamMessageReader reader;
    for (auto _ : state)
    {
        if (reader.Read(payload.data(), payload.size()) != Audio::IO::TCPIO::CStreamMessageReader::Audio)
        {
            state.SkipWithError("the message was not read");
            break;
        }
        receiver.Run(reader.GetStreams());
    }
}
BENCHMARK(BM_ReceiveRaw_Framework);

void BM_ReceiveRaw_Floor(benchmark::State& state)
{
    SData data;
    SRawConverter converter;
    std::vector<float> copy(data.interleaved.size());
    for (auto _ : state)
    {
        std::memcpy(copy.data(), data.interleaved.data(), copy.size() * sizeof(float));
        converter.Run(copy.data());
    }
}
BENCHMARK(BM_ReceiveRaw_Floor);

// Prints each framework path's ratio to its floor.
class CRatioReporter : public Velmo::Bench::CMedianTimesReporter
{
public:
    void PrintRatios() override
    {
        for (const auto& [name, time] : times)
        {
            const auto at = name.find("_Framework");
            if (at == std::string::npos || name.find("_stddev") != std::string::npos || name.find("_cv") != std::string::npos)
                continue;
            // The floor's name, with any aggregate suffix ("_mean") kept.
            const auto floor = times.find(name.substr(0, at) + "_Floor" + name.substr(at + 10));
            const double cpuFloor = cpuTimes[floor == times.end() ? name : floor->first];
            if (floor != times.end() && floor->second > 0.0 && cpuFloor > 0.0)
                std::printf("%-34s ratio to floor %.2f, in CPU time %.2f (goal <= 1.15)\n",
                            (name.substr(3, at - 3) + name.substr(at + 10)).c_str(), time / floor->second,
                            cpuTimes[name] / cpuFloor);
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    CRatioReporter reporter;
    return Velmo::Bench::RunInterleavedMedians(argc, argv, "0.3", reporter);
}
