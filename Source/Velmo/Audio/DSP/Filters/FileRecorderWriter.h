#pragma once

// The file recorder's WAV writing, on the recorder's worker command: a 32-bit float WAV file
// (through CWavFileWriter) fed from the worker side's channel streams, with the recording
// offset applied: a positive offset drops that many samples after opening and, once a
// post-roll is started, writes that many more; a negative one starts the file with silence.
//
// While a file grows, the WAV writer brings the sizes in its header up to date about once a
// second, so a recording cut off abruptly (the host dies) is still a valid WAV file holding
// everything written up to the last update.
//
// Used only by the worker command (and by the recorder's set-up after the task stopped).
// Not copyable.

#include <cstdint>
#include <string>
#include <vector>

#include "Velmo/Audio/DSP/AudioStream.h"
#include "Velmo/Audio/WavFileWriter.h"
#include "Velmo/Containers/Vector.h"

namespace Velmo::Audio::DSP::Filters
{

class CFileRecorderWriter
{
public:
    CFileRecorderWriter() = default;
    CFileRecorderWriter(const CFileRecorderWriter&) = delete;
    CFileRecorderWriter& operator=(const CFileRecorderWriter&) = delete;
    ~CFileRecorderWriter() { Close(); }

    // Format of the next file; the interleaving buffer holds `bufferFrames` frames.
    void SetFormat(int channels, uint32_t sampleRate, int bufferFrames);
    int GetChannelsCount() const { return channels; }
    uint32_t GetSampleRate() const { return sampleRate; }

    // Closes a file still open, then writes into `descriptor`, a new empty file it takes
    // over (closed on failure too); false when the header cannot be written.
    bool Open(int descriptor, int offset);
    bool IsOpen() const { return file.IsOpen(); }
    // Writes samples [start, start + n) of the streams (zeros when `silent`), after the
    // pending drop and within a running post-roll.
    void Write(Containers::IVector<IAudioStream>& streams, int start, int n, bool silent);
    // Recording stopped: from now on only the opening offset's samples (when positive) are
    // written; repeated calls change nothing.
    void StartPostRoll();
    // Negative while a post-roll runs, positive while samples are still to be dropped; once
    // the post-roll started, 0 means the file is complete.
    int GetPending() const { return pending; }
    // Completes the header and closes; false when any write of the file failed.
    bool Close();
    // A write of the current file failed (cleared when a file opens).
    bool HasFailed() const { return failed; }

private:
    void WriteFrames(Containers::IVector<IAudioStream>* streams, int start, int count);

    Audio::CWavFileWriter file;
    int channels = 1;
    uint32_t sampleRate = 44100;
    std::vector<float> buffer;
    int capacity = 1024;
    int pending = 0;
    int openingOffset = 0;
    bool postRoll = false;
    bool failed = false;
};

} // namespace Velmo::Audio::DSP::Filters
