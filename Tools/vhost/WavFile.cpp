/*
 * Converts between WAV files and one float vector per channel, and synthesises three stereo test
 * signals. Reading goes through libsndfile and splits its interleaved frames; writing hands
 * pointers to the channel vectors to COutputFile, with Commit as the last step. The demo signals
 * are built in memory and take that same writing path.
 */
#include "Tools/vhost/WavFile.h"

#include <cmath>
#include <cstdint>
#include <sndfile.h>
#include <sys/stat.h>

#include "Tools/vhost/VHostFiles.h"

namespace VHost
{

bool ReadWav(const std::string& path, SAudio& audio, std::string& error)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
    {
        // No handle exists after a failed open, so the null argument asks libsndfile for the error
        // of that open.
        error = "cannot read audio file " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    if (info.channels <= 0 || info.channels > 64 || info.frames < 0)
    {
        sf_close(file);
        error = "unsupported audio file " + path;
        return false;
    }
    std::vector<float> interleaved(size_t(info.frames) * size_t(info.channels));
    const sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    audio.sampleRate = info.samplerate;
    // Sized by the frames actually decoded, so a file that ends early gives shorter channels, not
    // a tail of zeros.
    audio.channels.assign(size_t(info.channels), std::vector<float>(size_t(read)));
    for (sf_count_t f = 0; f < read; ++f)
        for (int c = 0; c < info.channels; ++c)
            audio.channels[size_t(c)][size_t(f)] = interleaved[size_t(f) * size_t(info.channels) + size_t(c)];
    return true;
}

bool WriteWav(const std::string& path, const SAudio& audio, std::string& error)
{
    COutputFile file;
    if (!file.Begin(path, audio.sampleRate, int(audio.channels.size()), ESampleFormat::Float, audio.Frames(), error))
        return false;
    // These pointers borrow from `audio`. Frames() is the first channel's length, so every other
    // channel must be at least as long.
    std::vector<const float*> channels;
    for (const auto& channel : audio.channels)
        channels.push_back(channel.data());
    if (!file.Write(channels.data(), audio.Frames()))
    {
        error = file.GetError();
        return false;
    }
    return file.Commit(error);
}

bool WriteDemoMaterial(const std::string& folder, double seconds, std::string& error)
{
    ::mkdir(folder.c_str(), 0755);
    const double rate = 48000.0;
    const size_t frames = size_t(seconds * rate);
    const double pi = 3.14159265358979323846;

    SAudio tones;
    tones.sampleRate = rate;
    tones.channels.assign(2, std::vector<float>(frames));
    // A 220 Hz tone on the left and a 330 Hz one on the right, each gated every half second.
    for (size_t i = 0; i < frames; ++i)
    {
        const double t = double(i) / rate;
        const double gate = std::fmod(t, 1.0) < 0.5 ? 1.0 : 0.3;
        tones.channels[0][i] = float(0.4 * gate * std::sin(2.0 * pi * 220.0 * t));
        tones.channels[1][i] = float(0.4 * gate * std::sin(2.0 * pi * 330.0 * t));
    }

    SAudio noise;
    noise.sampleRate = rate;
    noise.channels.assign(2, std::vector<float>(frames));
    // Bursts of 100 ms of white noise every 400 ms (a fixed generator: the same file each build).
    uint32_t state = 0x12345678u;
    for (size_t i = 0; i < frames; ++i)
    {
        // At 48 kHz this is i % 19200 < 4800.
        const bool on = (i % size_t(0.4 * rate)) < size_t(0.1 * rate);
        for (int c = 0; c < 2; ++c)
        {
            // Steps in the silent stretches too, once per channel, so left and right get different
            // values; the unsigned product wraps modulo 2^32.
            state = state * 1664525u + 1013904223u;
            // The upper 24 bits map to [-1, 1): 0 gives -1, 0x800000 gives 0.
            const double white = double(state >> 8) / double(1u << 24) * 2.0 - 1.0;
            noise.channels[size_t(c)][i] = on ? float(0.3 * white) : 0.0f;
        }
    }

    SAudio clicks;
    clicks.sampleRate = rate;
    clicks.channels.assign(2, std::vector<float>(frames, 0.0f));
    // One full-scale click every 250 ms, alternating sides, so that delays are easy to measure.
    const size_t period = size_t(0.25 * rate);
    // The period is 12000 samples: left at 0, right at 12000, left again at 24000.
    for (size_t i = 0, n = 0; i < frames; i += period, ++n)
        clicks.channels[n % 2][i] = 0.9f;

    // The first failure skips the remaining files and leaves its message in `error`; files already
    // written stay.
    return WriteWav(folder + "/tones.wav", tones, error) && WriteWav(folder + "/noise.wav", noise, error) &&
           WriteWav(folder + "/clicks.wav", clicks, error);
}

} // namespace VHost
