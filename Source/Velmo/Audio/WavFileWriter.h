#pragma once

// Streaming writer of 32-bit float WAV files (RIFF, format 3 = IEEE float): a 44-byte header,
// then interleaved frames. The header's RIFF and data sizes are brought up to date after each
// second of audio written (by the writing thread, within WriteFrames) and at Close, so that a
// recording cut short by a crash keeps nearly all of its samples readable.
// The sizes are 32-bit: frames that would take the data past 4 GiB are refused rather than
// written into a file whose header could not describe them.
//
// One thread at a time; it does file I/O, so never on the audio thread. Not copyable (it
// owns the open file); closing happens at destruction when not done before.

#include <cstdint>
#include <cstdio>

#include "Velmo/System/FileReplacement.h"

namespace Velmo::Audio
{

class CWavFileWriter
{
public:
    // Size in bytes of the header that precedes the samples.
    static constexpr int HeaderSize = 44;

    CWavFileWriter() = default;
    CWavFileWriter(const CWavFileWriter&) = delete;
    CWavFileWriter& operator=(const CWavFileWriter&) = delete;
    ~CWavFileWriter();

    // Writes the header of a file that replaces `path` at a successful Close (through
    // CFileReplacement): until then the previous file stays whole, and Discard keeps it. False,
    // with nothing open, for a null path, a channel count outside 1..1024, a rate that does not
    // fit the header, or a file that cannot be created or written.
    bool Open(const char* path, int channels, uint32_t sampleRate);
    // A recording: writes straight into `descriptor`, a new empty file the caller created
    // exclusively and hands over (closed by the writer in every case), so that a recording cut
    // off keeps every sample its header counts. Never reopens anything by name. False as Open.
    bool OpenRecording(int descriptor, int channels, uint32_t sampleRate);
    bool IsOpen() const { return file != nullptr; }

    // Appends `frames` interleaved frames (channels floats each); returns the frames written,
    // fewer than asked at the 4 GiB limit or on a write error.
    uint64_t WriteFrames(const float* interleaved, uint64_t frames);
    uint64_t GetFramesWritten() const { return framesWritten; }

    // Patches the sizes and closes the file (a replacement then takes the target's place);
    // true when every write since Open succeeded. Closing a writer that is not open returns
    // false.
    bool Close();
    // Closes without finishing: a replacement leaves the previous file as it was.
    void Discard();

private:
    static bool IsValidFormat(int channels, uint32_t sampleRate);
    // Takes `descriptor` over (closed on failure) and writes the header.
    bool Start(int descriptor, int channels, uint32_t sampleRate, bool replace);
    // Writes the RIFF and data sizes of the frames written so far into the header.
    bool UpdateSizes();

    std::FILE* file = nullptr;
    System::CFileReplacement replacement;
    bool replacing = false;
    int channels = 0;
    uint32_t rate = 0;
    uint64_t framesWritten = 0;
    uint64_t framesAtUpdate = 0;
    bool failed = false;
};

} // namespace Velmo::Audio
