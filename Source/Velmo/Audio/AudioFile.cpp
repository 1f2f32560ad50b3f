/*
 * Turns sound files into in-memory float blocks and blocks back into WAV files. A load goes
 * through DecodeFile, which reads interleaved chunks with libsndfile and splits them into one
 * growing buffer per channel, and then through ConvertTo, which resamples when another rate is
 * wanted. Both load functions share that path and differ in the conversion quality they pass.
 * Saving runs the other way: the channels are interleaved chunk by chunk into a CWavFileWriter,
 * and the new file counts only when all its frames were written.
 */
#include "Velmo/Audio/AudioFile.h"

#include <sndfile.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "Velmo/Audio/AudioDataResampling.h"
#include "Velmo/Audio/AudioFileSource.h"
#include "Velmo/Audio/WavFileWriter.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::Audio
{

namespace
{

// Frames moved per read or write call: bounded buffers whatever the file's length.
constexpr int64_t ChunkSamples = 1 << 16;

// The result is null by design, so that a failing step can log its reason and leave in a single
// return statement.
std::unique_ptr<CAudioData> Refuse(const char* path, const char* reason)
{
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
        "audio file \"%s\" not loaded: %s", path ? path : "", reason);
    return nullptr;
}

// Changes ASCII letters alone, whatever the locale; other bytes, such as UTF-8 sequences, pass
// through. Null text gives an empty string.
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
    // The search covers the whole path, so "/a.b/take" gives ".b/take"; LoadAudioFile then finds
    // no match and takes its fallback route.
    const char* dot = std::strrchr(path, '.');
    return dot ? std::string(dot) : std::string();
}

// Decodes the whole file as floats, one buffer per channel. The header's frame count is not
// trusted: the buffers grow with the frames actually decoded, so a short file declaring a
// huge length takes no more memory than its content.
std::unique_ptr<CAudioData> DecodeFile(const char* path)
{
    CAudioFileSource source;
    if (!source.Open(path))
        return nullptr; // logged by the source
    SF_INFO info{};
    SNDFILE* opened = source.OpenSoundFile(info);
    if (!opened)
        return Refuse(path, sf_strerror(nullptr));
    // Declared after source and so destroyed before it: sf_close runs while the object that serves
    // the virtual I/O still exists, whichever return is taken below.
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> file(opened, sf_close);
    if (info.samplerate <= 0)
        return Refuse(path, "no sample rate");
    if (info.channels < 1 || info.channels > MaxAudioDataChannels)
        return Refuse(path, "unsupported channel count");
    const int channels = info.channels;
    // The byte limit expressed in frames: stereo floats take 8 bytes per frame, so a limit of 1
    // GiB would allow 134217728. INT_MAX is a second cap because a channel's length is stored as
    // an int.
    const int64_t maxFrames =
        int64_t(std::min<uint64_t>(GetMaxAudioDataBytes() / (uint64_t(channels) * sizeof(float)), INT_MAX));
    // A count of SF_COUNT_MAX is treated as unknown and let through; the check inside the decoding
    // loop bounds such a file.
    if (info.frames > maxFrames && info.frames != SF_COUNT_MAX)
        return Refuse(path, "decoded samples would exceed the size limit");
    if (source.IsRecovered())
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning,
            "audio file \"%s\": header sizes incomplete, read as far as its data goes", path);

    // The chunk's samples are shared among the channels: 32768 frames for stereo, 10922 for six
    // channels, and at least one frame however many channels there are.
    const int64_t chunkFrames = std::max<int64_t>(ChunkSamples / channels, 1);
    const int64_t hint = info.frames > 0 && info.frames != SF_COUNT_MAX ? info.frames : 0;
    std::vector<std::unique_ptr<float[]>> buffers(static_cast<size_t>(channels));
    int64_t capacity = 0;
    int64_t frames = 0;
    try
    {
        std::vector<float> chunk(size_t(chunkFrames * channels));
        for (;;)
        {
            const sf_count_t got = sf_readf_float(file.get(), chunk.data(), chunkFrames);
            if (got <= 0)
                break;
            if (got > maxFrames - frames)
                return Refuse(path, "decoded samples exceed the size limit");
            if (frames + got > capacity)
            {
                // Doubling, bounded by the limit, and by the header's count while the
                // decoded frames stay within it.
                int64_t grown = std::min(std::max(capacity * 2, frames + got), maxFrames);
                // Mono with a header count of 100000: the first chunk gives a capacity of 65536;
                // the second brings 34464 more frames, doubling proposes 131072, and the header's
                // count trims that to 100000.
                if (hint >= frames + got)
                    grown = std::min(grown, hint);
                // Channels are enlarged one after the other, so a single old buffer at a time
                // exists beside its replacement. If an allocation throws, the unique_ptrs free
                // what was already made.
                for (auto& buffer : buffers)
                {
                    std::unique_ptr<float[]> larger(new float[size_t(grown)]);
                    if (frames > 0)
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
    }
    catch (const std::bad_alloc&)
    {
        return Refuse(path, "not enough memory for its samples");
    }
    // The loop ends in the same way at the end of the file and on a decoding error. This test
    // tells them apart, and an error discards the frames already decoded.
    if (sf_error(file.get()) != SF_ERR_NO_ERROR)
        return Refuse(path, sf_strerror(file.get()));

    uint64_t nonFinite = 0;
    // Without frames the buffers are still null, hence the test on frames.
    for (int c = 0; c < channels && frames > 0; ++c)
        nonFinite += ZeroNonFiniteSamples(buffers[size_t(c)].get(), uint64_t(frames));
    if (nonFinite > 0)
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageWarning,
            "audio file \"%s\": %llu NaN or infinite samples replaced by 0", path,
            static_cast<unsigned long long>(nonFinite));

    auto block = std::make_unique<CAudioData>();
    block->sampleRate = double(info.samplerate);
    block->SetLayout(uint64_t(frames), channels);
    for (int c = 0; c < channels; ++c)
    {
        DSP::CAudioStream& channel = block->channels[c];
        // A file without frames still gives every channel a buffer of its own.
        channel.data = frames > 0 ? buffers[size_t(c)].release() : new float[1];
        // The buffer has left its unique_ptr; the flag makes the stream answerable for it.
        channel.owned = true;
        channel.length = int(frames);
    }
    return block;
}

std::unique_ptr<CAudioData> ConvertTo(const char* path, std::unique_ptr<CAudioData> block, double targetRate, int quality)
{
    // A null block passes through, so a decoding failure reaches the caller as null. A block
    // already at the wanted rate is returned without a copy.
    if (!block || targetRate <= 0.0 || block->sampleRate <= 0.0 || block->sampleRate == targetRate)
        return block;
    try
    {
        return ResampleAudioData(*block, targetRate, quality);
    }
    catch (const std::bad_alloc&)
    {
        return Refuse(path, "not enough memory to convert its rate");
    }
}

} // namespace

std::unique_ptr<CAudioData> LoadAudioFile(const char* path, double targetRate, const char* extension, int quality)
{
    if (!path)
        return nullptr;
    // The temporary string from ExtensionOf lives until the end of this full expression, so its
    // characters are still there while ToAscii copies them.
    const std::string kind = ToAscii(extension ? extension : ExtensionOf(path).c_str(), false);
    // The other kinds end in the same DecodeFile; what they lose is the caller's quality, which
    // the fallback replaces by medium.
    if (kind != ".wav" && kind != ".flac" && kind != ".mp3")
        return LoadAudioFileWithDirectShow(path, targetRate);
    return ConvertTo(path, DecodeFile(path), targetRate, quality);
}

std::unique_ptr<CAudioData> LoadAudioFileWithDirectShow(const char* path, double targetRate)
{
    if (!path)
        return nullptr;
    return ConvertTo(path, DecodeFile(path), targetRate, 1);
}

bool SaveAudioDataToWav(const char* path, const DSP::IAudioData& data)
{
    if (!path)
        return false;
    auto& streams = const_cast<DSP::IAudioData&>(data).GetStreams();
    const int channels = streams.GetCount();
    const double rate = data.GetSampleRate();
    // Written as a negation so that a NaN rate is refused too. The upper bound keeps the later
    // conversion to uint32_t in range.
    if (!(rate >= 0.0) || rate > double(UINT32_MAX))
        return false;
    // Nothing to write leaves the previous file alone.
    const int64_t samples = std::max<int64_t>(data.GetSamplesCount(), 0);
    if (samples == 0)
        return false;
    CWavFileWriter writer;
    if (!writer.Open(path, channels, uint32_t(rate)))
        return false;

    // Interleaved a chunk at a time; samples a channel does not have are written as zeros.
    const int64_t chunkFrames = std::max<int64_t>(ChunkSamples / channels, 1);
    std::vector<float> chunk(size_t(chunkFrames * channels));
    int64_t written = 0;
    for (int64_t start = 0; start < samples; start += chunkFrames)
    {
        const int64_t frames = std::min(chunkFrames, samples - start);
        // The chunk is reused, so without this a silent, missing or ended channel would repeat
        // samples of the previous chunk.
        std::fill(chunk.begin(), chunk.end(), 0.0f);
        for (int c = 0; c < channels; ++c)
        {
            DSP::IAudioStream* channel = streams.GetAt(c);
            const float* in = channel && !channel->IsSilent() ? channel->GetSamples() : nullptr;
            if (!in)
                continue;
            const int stride = channel->GetStride();
            // With stride 0 one stored sample serves for all frames, so the length does not limit
            // it. Otherwise a channel of 50000 samples in a stereo block gives 32768, then 17232,
            // then a negative count, for which the loop below does not run.
            const int64_t available = stride == 0 ? frames : std::min<int64_t>(frames, channel->GetLength() - start);
            for (int64_t k = 0; k < available; ++k)
                chunk[size_t(k * channels + c)] = in[(start + k) * stride];
        }
        written += int64_t(writer.WriteFrames(chunk.data(), uint64_t(frames)));
    }
    // A short write keeps the previous file: the new one replaces it only when complete.
    if (written != samples)
    {
        writer.Discard();
        return false;
    }
    return writer.Close();
}

} // namespace Velmo::Audio
