#pragma once

// Audio files to and from audio data blocks. Files are decoded whole into memory as 32-bit
// floats, one buffer per channel; blocks are written as 32-bit float WAV files.
//
// Decoding runs on the caller's thread (normally a background worker) and blocks it until the
// whole file is read; never call it on the audio thread. A file whose decoded samples would
// exceed GetMaxAudioDataBytes is refused.

#include <memory>

#include "Velmo/Audio/AudioData.h"
#include "Velmo/Audio/DSP/AudioData.h"

namespace Velmo::Audio
{

// A new block holding the decoded file, or null. Only regular files are read (a pipe or
// device is refused at once); NaN and infinite samples become 0 (logged); a WAV file whose
// header sizes were never completed is read as far as its data goes. The decoder is chosen by the lower-cased
// extension, `extension` when not null, else the path's text from its last '.': ".wav" (also
// RF64 and Wave64 content), ".flac" and ".mp3" are read directly; every other extension
// goes through LoadAudioFileWithDirectShow. With targetRate > 0 and another file rate the
// block is converted at `quality` (0 fast, 1 medium, 2 best); a failed conversion fails the
// load. The samples count is the number of frames actually decoded.
std::unique_ptr<CAudioData> LoadAudioFile(const char* path, double targetRate, const char* extension, int quality);

// The decoder for the other extensions (AIFF, Wave64, Ogg and whatever else libsndfile
// reads), converted to targetRate > 0 at medium quality when the file's rate differs.
// Formats it cannot read fail with null.
std::unique_ptr<CAudioData> LoadAudioFileWithDirectShow(const char* path, double targetRate);

// Writes the block as a 32-bit float WAV file (its rate truncated to an integer), through a
// temporary file beside the target that replaces it only when complete. False for a null
// path, a file that cannot be written (the previous file is kept), or a block without samples
// (nothing is written).
bool SaveAudioDataToWav(const char* path, const DSP::IAudioData& data);

} // namespace Velmo::Audio
