#pragma once

// Audio files streamed block by block (libsndfile): an input read at the session's rate
// (resampled with libsamplerate when the file has another rate) with its channels mapped onto
// the configuration's inputs, and an output written through a file replacement, so that the
// target appears whole or not at all. Main thread only; not copyable.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Velmo/System/FileReplacement.h"

#include <samplerate.h>
#include <sndfile.h>

namespace VHost
{

class CInputFile
{
public:
    CInputFile() = default;
    CInputFile(const CInputFile&) = delete;
    CInputFile& operator=(const CInputFile&) = delete;
    ~CInputFile();

    // Opens `path` and reads its format; false with `error` when it cannot be read.
    bool Open(const std::string& path, std::string& error);
    bool IsOpen() const { return file != nullptr; }
    double FileRate() const { return fileRate; }
    int FileChannels() const { return fileChannels; }
    size_t FileFrames() const { return fileFrames; }
    // Prepares reading at `rate` into `inputs` channels: `map[i]` is the file channel (from 0)
    // input i reads. False with `error` when the map names a channel the file lacks.
    bool Start(double rate, int inputs, const std::vector<int>& map, std::string& error);
    // The frames the file lasts at the reading rate.
    size_t Frames() const { return frames; }
    // Fills `count` frames of every input channel (silence after the end); false on a read
    // or conversion error.
    bool Read(float* const* channels, size_t count);
    const std::string& GetError() const { return error; }

private:
    bool Pull(size_t wanted);

    std::string path;
    std::string error;
    SNDFILE* file = nullptr;
    SRC_STATE* converter = nullptr;
    double fileRate = 0.0;
    int fileChannels = 0;
    size_t fileFrames = 0;
    double ratio = 1.0;
    size_t frames = 0;
    std::vector<int> map;
    // Interleaved file frames waiting for the converter, and converted frames not yet read.
    std::vector<float> raw;
    size_t rawFrames = 0;
    bool fileEnded = false;
    bool converterEnded = false;
    std::vector<float> ready;
    size_t readyStart = 0;
    size_t readyFrames = 0;
};

enum class ESampleFormat
{
    Default, // float for WAV and AIFF, 24-bit for FLAC
    Float,
    Pcm16,
    Pcm24
};
// "float", "pcm16", "pcm24"; false for anything else.
bool ParseSampleFormat(const std::string& text, ESampleFormat& format);

class COutputFile
{
public:
    COutputFile() = default;
    COutputFile(const COutputFile&) = delete;
    COutputFile& operator=(const COutputFile&) = delete;
    ~COutputFile();

    // Checks what can be checked before any processing: the container the extension names
    // (.wav, .flac, .aif, .aiff; "-" is WAV on standard output), the sample format it holds,
    // and a folder that exists and takes new files. False with `error`.
    static bool Check(const std::string& path, ESampleFormat format, std::string& error);
    // Starts the file: a temporary beside the target, or standard output for "-" (which needs
    // the length up front: `frames`).
    bool Begin(const std::string& path, double rate, int channels, ESampleFormat format, size_t frames,
               std::string& error);
    bool Write(const float* const* channels, size_t count);
    // Closes the file and renames it over the target; false with `error` on any write error.
    bool Commit(std::string& error);
    // Drops the temporary file; the target stays as it was.
    void Abandon();
    const std::string& GetError() const { return error; }

private:
    bool WriteStdout(const float* interleaved, size_t count);

    std::string path;
    std::string error;
    Velmo::System::CFileReplacement replacement;
    SNDFILE* file = nullptr;
    bool toStdout = false;
    int channels = 0;
    ESampleFormat format = ESampleFormat::Float;
    std::vector<float> interleaved;
    std::vector<char> bytes;
    bool failed = false;
};

// Checks that a file can be written at `path` (its folder exists and takes new files, and the
// path is not a folder); false with `error` naming what it is for.
bool CheckWritablePath(const std::string& path, const char* what, std::string& error);

} // namespace VHost
