/*
 * Reads audio files as blocks of float channels at a wanted rate, and writes such blocks to a WAV,
 * FLAC or AIFF file or, for the path "-", as WAV to standard output. Reading goes Open, Start,
 * then Read for each block; Read has Pull fill the interleaved queue `ready` from `raw`, through
 * the converter when the rates differ. Writing goes Begin, Write for each block, then Commit,
 * which puts the finished file in place; an object destroyed before Commit abandons it. Failures
 * while streaming stay in `error`, and a failed write makes the later ones and Commit fail too.
 */
#include "Tools/vhost/VHostFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <samplerate.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VHost
{

namespace
{
// Frames read from a file or handed to the converter at a time.
constexpr size_t ReadChunkFrames = 8192;

std::string Lower(std::string text)
{
    // The cast matters: std::tolower is undefined for negative values other than EOF, which plain
    // chars of a UTF-8 path can have.
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The lower-case text after the last dot, without the dot: "mix.WAV" gives "wav". A dot before the
// last slash belongs to a folder name, so "/a.b/take" gives "".
std::string Extension(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    return Lower(path.substr(dot + 1));
}

// The libsndfile format for a path and sample format, or 0 with `error`.
int FileFormat(const std::string& path, ESampleFormat format, std::string& error)
{
    const std::string extension = path == "-" ? "wav" : Extension(path);
    int container = 0;
    if (extension == "wav")
        container = SF_FORMAT_WAV;
    else if (extension == "flac")
        container = SF_FORMAT_FLAC;
    else if (extension == "aif" || extension == "aiff")
        container = SF_FORMAT_AIFF;
    else
    {
        error = "cannot tell the output format of " + path + " (use .wav, .flac, .aif or .aiff)";
        return 0;
    }
    // Default becomes a concrete format here: 24-bit for FLAC, which cannot hold float, and float
    // for the other containers.
    if (format == ESampleFormat::Default)
        format = container == SF_FORMAT_FLAC ? ESampleFormat::Pcm24 : ESampleFormat::Float;
    if (container == SF_FORMAT_FLAC && format == ESampleFormat::Float)
    {
        error = "FLAC holds pcm16 or pcm24, not float: " + path;
        return 0;
    }
    const int subtype = format == ESampleFormat::Pcm16   ? SF_FORMAT_PCM_16
                        : format == ESampleFormat::Pcm24 ? SF_FORMAT_PCM_24
                                                         : SF_FORMAT_FLOAT;
    // Container and subtype occupy separate bits of the libsndfile format, so Begin can mask the
    // subtype out again. The result is never 0, which leaves 0 free to mean failure.
    return container | subtype;
}

// "out/mix.wav" gives "out", "mix.wav" gives "." and "/mix.wav" gives "/", so the result can
// always be handed to stat.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Appends the lowest `bytes` bytes of the value, least significant first, whatever the host's byte
// order: 0x0102 in two bytes becomes 02 01. A negative sample cast to uint32_t keeps its two's
// complement form when cut to 2 or 3 bytes.
void PutLE(std::vector<char>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(char((value >> (8 * i)) & 0xff));
}
} // namespace

CInputFile::~CInputFile()
{
    if (converter)
        src_delete(converter);
    if (file)
        sf_close(file);
}

bool CInputFile::Open(const std::string& filePath, std::string& errorText)
{
    path = filePath;
    SF_INFO info{};
    file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file)
    {
        errorText = "cannot read audio file " + path + ": " + sf_strerror(nullptr);
        return false;
    }
    // Start divides by the rate and sizes its buffer by the channel count, so neither may be zero.
    // A file refused here stays open until the destructor closes it.
    if (info.channels <= 0 || info.channels > 64 || info.frames < 0 || info.samplerate <= 0)
    {
        errorText = "unsupported audio file " + path;
        return false;
    }
    fileRate = info.samplerate;
    fileChannels = info.channels;
    fileFrames = size_t(info.frames);
    return true;
}

// Call once after a successful Open, since it needs the file's rate and channel count.
// `channelMap` names the file channel (from 0) for each input, a negative entry meaning silence.
bool CInputFile::Start(double rate, int inputs, const std::vector<int>& channelMap, std::string& errorText)
{
    map = channelMap;
    // One entry per input: missing entries become silence and surplus ones are dropped. A map of
    // {1} with three inputs becomes {1, -1, -1}.
    map.resize(size_t(std::max(inputs, 0)), -1);
    for (int channel : map)
        if (channel >= fileChannels)
        {
            errorText = path + " has " + std::to_string(fileChannels) + " channels, not " + std::to_string(channel + 1);
            return false;
        }
    ratio = rate / fileRate;
    if (rate != fileRate)
    {
        int code = 0;
        converter = src_new(SRC_SINC_BEST_QUALITY, fileChannels, &code);
        if (!converter)
        {
            errorText = std::string("cannot resample: ") + src_strerror(code);
            return false;
        }
        // The length after resampling: 44100 frames at 44100 Hz become 48000 at 48000 Hz.
        frames = size_t(std::llround(double(fileFrames) * ratio));
    }
    else
        frames = fileFrames;
    raw.assign(ReadChunkFrames * size_t(fileChannels), 0.0f);
    return true;
}

// Queues at least `wanted` frames in `ready`, or all that is left once the input has ended;
// running short at the end is still success. False means a read or conversion error.
bool CInputFile::Pull(size_t wanted)
{
    const size_t fc = size_t(fileChannels);
    while (readyFrames < wanted && !converterEnded)
    {
        // Tops `raw` up behind the frames the converter left over. A short read is either an error
        // or the end of the file, and only sf_error tells them apart.
        if (!fileEnded && rawFrames < ReadChunkFrames)
        {
            const sf_count_t got = sf_readf_float(file, raw.data() + rawFrames * fc, sf_count_t(ReadChunkFrames - rawFrames));
            if (got < sf_count_t(ReadChunkFrames - rawFrames))
            {
                if (sf_error(file) != SF_ERR_NO_ERROR)
                {
                    error = "cannot read " + path + ": " + sf_strerror(file);
                    return false;
                }
                fileEnded = true;
            }
            rawFrames += size_t(std::max<sf_count_t>(got, 0));
        }
        // Room for what the converter may produce from this chunk.
        const size_t room = size_t(double(ReadChunkFrames) * std::max(ratio, 1.0)) + 64;
        // Moves the unread frames to the front before growing, so the queue does not keep the
        // frames already read. `ready` may be larger than its content; `readyStart` and
        // `readyFrames` say what is valid.
        if (readyStart > 0)
        {
            std::memmove(ready.data(), ready.data() + readyStart * fc, readyFrames * fc * sizeof(float));
            readyStart = 0;
        }
        // At a ratio of 2 the room is 8192 * 2 + 64 = 16448 frames. `target` is taken after the
        // resize, which may move the buffer.
        ready.resize((readyFrames + std::max(room, rawFrames)) * fc);
        float* target = ready.data() + readyFrames * fc;
        if (!converter)
        {
            std::copy(raw.begin(), raw.begin() + long(rawFrames * fc), target);
            readyFrames += rawFrames;
            rawFrames = 0;
            converterEnded = fileEnded;
            continue;
        }
        SRC_DATA data{};
        data.data_in = raw.data();
        data.input_frames = long(rawFrames);
        data.data_out = target;
        data.output_frames = long(room);
        // Tells the converter that no more input follows, so that it gives out the tail it still
        // holds.
        data.end_of_input = fileEnded ? 1 : 0;
        data.src_ratio = ratio;
        if (const int code = src_process(converter, &data))
        {
            error = std::string("cannot resample ") + path + ": " + src_strerror(code);
            return false;
        }
        // The converter may take only part of its input; the rest moves to the front of `raw` for
        // the next round.
        const size_t used = size_t(data.input_frames_used);
        std::memmove(raw.data(), raw.data() + used * fc, (rawFrames - used) * fc * sizeof(float));
        rawFrames -= used;
        readyFrames += size_t(data.output_frames_gen);
        // An empty `raw` is not yet the end, as the converter can still hold output. Only a round
        // that yields nothing after the last input ends the loop.
        if (fileEnded && rawFrames == 0 && data.output_frames_gen == 0)
            converterEnded = true;
    }
    return true;
}

// Fills `count` frames for each mapped input. Past the end of the file it keeps succeeding with
// silence, so callers must take the length from elsewhere.
bool CInputFile::Read(float* const* channels, size_t count)
{
    if (!Pull(count))
        return false;
    const size_t fc = size_t(fileChannels);
    const size_t n = std::min(readyFrames, count);
    for (size_t i = 0; i < map.size(); ++i)
    {
        float* out = channels[i];
        const int source = map[i];
        if (source < 0)
            std::fill(out, out + count, 0.0f);
        else
        {
            // The samples are interleaved: with two channels, source 1 and readyStart 10, the
            // first sample is at 10 * 2 + 1 = 21 and the next at 23.
            const float* in = ready.data() + readyStart * fc + size_t(source);
            for (size_t f = 0; f < n; ++f)
                out[f] = in[f * fc];
            std::fill(out + n, out + count, 0.0f);
        }
    }
    readyStart += n;
    readyFrames -= n;
    return true;
}

// Matches the exact lower-case names only, and leaves `format` untouched when it returns false.
bool ParseSampleFormat(const std::string& text, ESampleFormat& format)
{
    if (text == "float")
        format = ESampleFormat::Float;
    else if (text == "pcm16")
        format = ESampleFormat::Pcm16;
    else if (text == "pcm24")
        format = ESampleFormat::Pcm24;
    else
        return false;
    return true;
}

bool CheckWritablePath(const std::string& path, const char* what, std::string& error)
{
    if (path.empty())
    {
        error = std::string("no path given for the ") + what;
        return false;
    }
    struct stat info;
    // A path that does not exist yet passes; an existing folder or device is refused.
    if (stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode))
    {
        error = std::string("cannot write the ") + what + " " + path + ": not a regular file";
        return false;
    }
    const std::string folder = FolderOf(path);
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
    {
        error = std::string("cannot write the ") + what + " " + path + ": folder " + folder + " does not exist";
        return false;
    }
    // Creating a file in a folder takes both write and search permission on it.
    if (access(folder.c_str(), W_OK | X_OK) != 0)
    {
        error = std::string("cannot write the ") + what + " " + path + ": folder " + folder + " is not writable";
        return false;
    }
    return true;
}

COutputFile::~COutputFile() { Abandon(); }

// Tests the format and the path without creating anything; standard output has no folder to test.
bool COutputFile::Check(const std::string& path, ESampleFormat format, std::string& error)
{
    if (FileFormat(path, format, error) == 0)
        return false;
    return path == "-" || CheckWritablePath(path, "output", error);
}

bool COutputFile::Begin(const std::string& target, double rate, int channelCount, ESampleFormat sampleFormat,
                        size_t frames, std::string& errorText)
{
    path = target;
    channels = channelCount;
    failed = false;
    const int sfFormat = FileFormat(path, sampleFormat, errorText);
    if (sfFormat == 0)
        return false;
    // Keeps the concrete format rather than the requested one, which may be Default: the header
    // and WriteStdout depend on the real sample size.
    format = (sfFormat & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_16   ? ESampleFormat::Pcm16
             : (sfFormat & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_24 ? ESampleFormat::Pcm24
                                                                  : ESampleFormat::Float;
    if (path == "-")
    {
        // A WAV header with the length known up front, then the samples as they come.
        toStdout = true;
        const uint32_t bytesPerSample = format == ESampleFormat::Pcm16 ? 2 : format == ESampleFormat::Pcm24 ? 3 : 4;
        const uint64_t dataBytes = uint64_t(frames) * uint64_t(channels) * bytesPerSample;
        // Capped so that 36 + dataSize still fits the 32-bit RIFF size field. 48000 stereo float
        // frames give 384000 data bytes and a RIFF size of 384036.
        const uint32_t dataSize = uint32_t(std::min<uint64_t>(dataBytes, 0xffffffffull - 36));
        std::vector<char> header = {'R', 'I', 'F', 'F'};
        PutLE(header, 36 + dataSize, 4);
        for (char c : std::string("WAVEfmt "))
            header.push_back(c);
        PutLE(header, 16, 4);
        // The WAV format tag: 3 for IEEE float, 1 for integer PCM.
        PutLE(header, format == ESampleFormat::Float ? 3 : 1, 2);
        PutLE(header, uint32_t(channels), 2);
        PutLE(header, uint32_t(rate), 4);
        PutLE(header, uint32_t(rate) * uint32_t(channels) * bytesPerSample, 4);
        // Bytes per frame over all channels, for example 2 * 3 = 6 for 24-bit stereo.
        PutLE(header, uint32_t(channels) * bytesPerSample, 2);
        PutLE(header, bytesPerSample * 8, 2);
        for (char c : std::string("data"))
            header.push_back(c);
        PutLE(header, dataSize, 4);
        bytes = header;
        // A count of 0 sends just the header waiting in `bytes`. On failure the comma expression
        // copies the error and yields false.
        return WriteStdout(nullptr, 0) || (errorText = error, false);
    }
    if (!replacement.Begin(path.c_str(), "audio file"))
    {
        errorText = "cannot write audio file " + path + ": " + std::strerror(errno);
        return false;
    }
    SF_INFO info{};
    info.samplerate = int(std::lround(rate));
    info.channels = channels;
    info.format = sfFormat;
    // SF_FALSE leaves the descriptor with `replacement`: sf_close must not close it, as Commit
    // still needs it afterwards.
    file = sf_open_fd(replacement.GetDescriptor(), SFM_WRITE, &info, SF_FALSE);
    if (!file)
    {
        errorText = "cannot write audio file " + path + ": " + sf_strerror(nullptr);
        replacement.Abandon();
        return false;
    }
    // Without clipping, samples beyond full scale would wrap around when converted to integers.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return true;
}

bool COutputFile::WriteStdout(const float* samples, size_t count)
{
    const size_t values = count * size_t(channels);
    if (format == ESampleFormat::Float)
    {
        const char* data = reinterpret_cast<const char*>(samples);
        bytes.insert(bytes.end(), data, data + values * sizeof(float));
    }
    else
        for (size_t i = 0; i < values; ++i)
        {
            // Clamping keeps the scaled value within the integer's range: 1.5 becomes 32767 in 16
            // bits, and -1.0 becomes -32767.
            const double clipped = std::clamp(double(samples[i]), -1.0, 1.0);
            if (format == ESampleFormat::Pcm16)
                PutLE(bytes, uint32_t(int32_t(std::lround(clipped * 32767.0))), 2);
            else
                PutLE(bytes, uint32_t(int32_t(std::lround(clipped * 8388607.0))), 3);
        }
    // write may take only part of the data, notably on a pipe, so the loop continues from what was
    // accepted and retries after a signal.
    for (size_t done = 0; done < bytes.size();)
    {
        const ssize_t n = ::write(1, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            error = std::string("cannot write to standard output: ") + std::strerror(errno);
            failed = true;
            bytes.clear();
            return false;
        }
        done += size_t(n);
    }
    // Emptied after each call, or the next one would send these bytes again.
    bytes.clear();
    return true;
}

bool COutputFile::Write(const float* const* data, size_t count)
{
    // After one failure nothing more is written, so the output has no hole followed by later
    // audio.
    if (failed)
        return false;
    interleaved.resize(count * size_t(channels));
    for (size_t f = 0; f < count; ++f)
        for (int c = 0; c < channels; ++c)
            interleaved[f * size_t(channels) + size_t(c)] = data[c][f];
    if (toStdout)
        return WriteStdout(interleaved.data(), count);
    if (!file)
        return false;
    if (sf_writef_float(file, interleaved.data(), sf_count_t(count)) != sf_count_t(count))
    {
        error = "cannot write audio file " + path + ": " + sf_strerror(file);
        failed = true;
        return false;
    }
    return true;
}

// Ends the output and reports any earlier write failure. For standard output the samples have
// already left, so only the result remains to be told.
bool COutputFile::Commit(std::string& errorText)
{
    if (toStdout)
    {
        toStdout = false;
        if (failed)
            errorText = error;
        return !failed;
    }
    if (!file)
    {
        errorText = error.empty() ? "no output file open for " + path : error;
        return false;
    }
    // Closing comes before the replacement, because libsndfile completes the header in sf_close; a
    // failed close therefore counts as a failed file.
    const bool closed = sf_close(file) == 0;
    file = nullptr;
    if (failed || !closed)
    {
        errorText = error.empty() ? "cannot write audio file " + path : error;
        replacement.Abandon();
        return false;
    }
    // A render can be made again: no waiting for the disk (a flush of a long render costs a
    // good part of the render), as other audio tools do; it still replaces whole or not at all.
    if (!replacement.Commit(false))
    {
        errorText = "cannot write audio file " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Closes the libsndfile handle before giving up the descriptor beneath it. After Commit `file` is
// null, so the destructor's call does not close it twice.
void COutputFile::Abandon()
{
    if (file)
        sf_close(file);
    file = nullptr;
    replacement.Abandon();
}

} // namespace VHost
