#include "Velmo/Audio/AudioFile.h"

#include <sndfile.h>
#include <taglib/aifffile.h>
#include <taglib/wavfile.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Velmo/Audio/AudioDataResampling.h"
#include "Velmo/Audio/WavFileWriter.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::Audio
{

namespace
{

// Frames moved per read or write call: bounded buffers whatever the file's length.
constexpr int64_t ChunkSamples = 1 << 16;

std::unique_ptr<CAudioData> Refuse(const char* path, const char* reason)
{
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
        "audio file \"%s\" not loaded: %s", path ? path : "", reason);
    return nullptr;
}

std::string ToAscii(const char* text, bool upper)
{
    std::string result(text ? text : "");
    for (char& c : result)
        if (upper && c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (!upper && c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return result;
}

// The path's text from its last '.' on, dot included; empty without a dot.
std::string ExtensionOf(const char* path)
{
    const char* dot = std::strrchr(path, '.');
    return dot ? std::string(dot) : std::string();
}

// Decodes the whole file as floats, one buffer per channel. The header's frame count only
// sizes the first allocation; the block holds the frames actually read.
std::unique_ptr<CAudioData> DecodeFile(const char* path)
{
    SF_INFO info{};
    SNDFILE* opened = sf_open(path, SFM_READ, &info);
    if (!opened)
        return Refuse(path, sf_strerror(nullptr));
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(opened, sf_close);
    if (info.samplerate <= 0)
        return Refuse(path, "no sample rate");
    if (info.channels < 1 || info.channels > MaxAudioDataChannels)
        return Refuse(path, "unsupported channel count");
    const int channels = info.channels;
    const int64_t maxFrames =
        int64_t(std::min<uint64_t>(GetMaxAudioDataBytes() / (uint64_t(channels) * sizeof(float)), INT_MAX));
    if (info.frames > maxFrames && info.frames != SF_COUNT_MAX)
        return Refuse(path, "decoded samples would exceed the size limit");

    int64_t capacity = info.frames > 0 && info.frames <= maxFrames ? info.frames : std::min<int64_t>(ChunkSamples, maxFrames);
    std::vector<std::unique_ptr<float[]>> buffers(static_cast<size_t>(channels));
    for (auto& buffer : buffers)
        buffer.reset(new float[size_t(std::max<int64_t>(capacity, 1))]);

    const int64_t chunkFrames = std::max<int64_t>(ChunkSamples / channels, 1);
    std::vector<float> chunk(size_t(chunkFrames * channels));
    int64_t frames = 0;
    for (;;)
    {
        const sf_count_t got = sf_readf_float(file.get(), chunk.data(), chunkFrames);
        if (got <= 0)
            break;
        if (got > maxFrames - frames)
            return Refuse(path, "decoded samples exceed the size limit");
        if (frames + got > capacity)
        {
            const int64_t grown = std::min(std::max(capacity + capacity / 2, frames + got), maxFrames);
            for (auto& buffer : buffers)
            {
                std::unique_ptr<float[]> larger(new float[size_t(grown)]);
                std::memcpy(larger.get(), buffer.get(), size_t(frames) * sizeof(float));
                buffer = std::move(larger);
            }
            capacity = grown;
        }
        for (int c = 0; c < channels; ++c)
        {
            float* out = buffers[size_t(c)].get() + frames;
            const float* in = chunk.data() + c;
            for (sf_count_t k = 0; k < got; ++k)
                out[k] = in[k * channels];
        }
        frames += got;
    }
    if (sf_error(file.get()) != SF_ERR_NO_ERROR)
        return Refuse(path, sf_strerror(file.get()));

    auto block = std::make_unique<CAudioData>();
    block->sampleRate = double(info.samplerate);
    block->SetLayout(uint64_t(frames), channels);
    for (int c = 0; c < channels; ++c)
    {
        DSP::CAudioStream& channel = block->channels[c];
        channel.data = buffers[size_t(c)].release();
        channel.owned = true;
        channel.length = int(frames);
    }
    return block;
}

std::unique_ptr<CAudioData> ConvertTo(std::unique_ptr<CAudioData> block, double targetRate, int quality)
{
    if (!block || targetRate <= 0.0 || block->sampleRate <= 0.0 || block->sampleRate == targetRate)
        return block;
    return ResampleAudioData(*block, targetRate, quality);
}

} // namespace

std::unique_ptr<CAudioData> LoadAudioFile(const char* path, double targetRate, const char* extension, int quality)
{
    if (!path)
        return nullptr;
    const std::string kind = ToAscii(extension ? extension : ExtensionOf(path).c_str(), false);
    if (kind != ".wav" && kind != ".flac" && kind != ".mp3")
        return LoadAudioFileWithDirectShow(path, targetRate);
    return ConvertTo(DecodeFile(path), targetRate, quality);
}

std::unique_ptr<CAudioData> LoadAudioFileWithDirectShow(const char* path, double targetRate)
{
    if (!path)
        return nullptr;
    return ConvertTo(DecodeFile(path), targetRate, 1);
}

bool SaveAudioDataToWav(const char* path, const DSP::IAudioData& data)
{
    if (!path)
        return false;
    auto& streams = const_cast<DSP::IAudioData&>(data).GetStreams();
    const int channels = streams.GetCount();
    const double rate = data.GetSampleRate();
    if (!(rate >= 0.0) || rate > double(UINT32_MAX))
        return false;
    CWavFileWriter writer;
    if (!writer.Open(path, channels, uint32_t(rate)))
        return false;
    const int64_t samples = std::max<int64_t>(data.GetSamplesCount(), 0);
    if (samples == 0)
    {
        writer.Close();
        return false;
    }

    // Interleaved a chunk at a time; samples a channel does not have are written as zeros.
    const int64_t chunkFrames = std::max<int64_t>(ChunkSamples / channels, 1);
    std::vector<float> chunk(size_t(chunkFrames * channels));
    int64_t written = 0;
    for (int64_t start = 0; start < samples; start += chunkFrames)
    {
        const int64_t frames = std::min(chunkFrames, samples - start);
        std::fill(chunk.begin(), chunk.end(), 0.0f);
        for (int c = 0; c < channels; ++c)
        {
            DSP::IAudioStream* channel = streams.GetAt(c);
            const float* in = channel && !channel->IsSilent() ? channel->GetSamples() : nullptr;
            if (!in)
                continue;
            const int stride = channel->GetStride();
            const int64_t available = stride == 0 ? frames : std::min<int64_t>(frames, channel->GetLength() - start);
            for (int64_t k = 0; k < available; ++k)
                chunk[size_t(k * channels + c)] = in[(start + k) * stride];
        }
        written += int64_t(writer.WriteFrames(chunk.data(), uint64_t(frames)));
    }
    const bool closed = writer.Close();
    return closed && written == samples;
}

unsigned GetAudioFileFramesCount(const char* path)
{
    if (!path)
        return 0;
    const char* dot = std::strrchr(path, '.');
    if (!dot)
        return 0;
    const std::string kind = ToAscii(dot + 1, true);
    if (kind == "WAV")
    {
        TagLib::RIFF::WAV::File file(path);
        const TagLib::RIFF::WAV::Properties* properties = file.isValid() ? file.audioProperties() : nullptr;
        return properties ? properties->sampleFrames() : 0;
    }
    if (kind == "AIF" || kind == "AIFF" || kind == "AFC" || kind == "AIFC")
    {
        TagLib::RIFF::AIFF::File file(path);
        const TagLib::RIFF::AIFF::Properties* properties = file.isValid() ? file.audioProperties() : nullptr;
        return properties ? properties->sampleFrames() : 0;
    }
    return 0;
}

bool IsWav24Bit(const char* path)
{
    if (!path)
        return false;
    const char* dot = std::strrchr(path, '.');
    if (!dot || ToAscii(dot + 1, true) != "WAV")
        return false;
    TagLib::RIFF::WAV::File file(path);
    const TagLib::RIFF::WAV::Properties* properties = file.isValid() ? file.audioProperties() : nullptr;
    return properties && properties->bitsPerSample() == 24;
}

} // namespace Velmo::Audio
