#pragma once

// Whole WAV files in memory as one float vector per channel (libsndfile), and the demo
// material the build writes.

#include <string>
#include <vector>

namespace VHost
{

struct SAudio
{
    double sampleRate = 48000.0;
    std::vector<std::vector<float>> channels;
    size_t Frames() const { return channels.empty() ? 0 : channels.front().size(); }
};

// False with `error` for a missing or unreadable file.
bool ReadWav(const std::string& path, SAudio& audio, std::string& error);
// 32-bit float WAV, replacing any previous file whole.
bool WriteWav(const std::string& path, const SAudio& audio, std::string& error);
// Writes tones.wav, noise.wav and clicks.wav (stereo, 48 kHz, `seconds` long) into `folder`.
bool WriteDemoMaterial(const std::string& folder, double seconds, std::string& error);

} // namespace VHost
