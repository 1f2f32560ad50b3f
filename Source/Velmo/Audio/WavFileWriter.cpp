/*
 * Writes interleaved float samples as a WAV file, either to a replacement for a named file or to a
 * descriptor handed in. Both ways go through Start, which writes a header with a data size of 0;
 * WriteFrames appends samples and has UpdateSizes correct the header about once per second of
 * audio. A short write or failed update sets `failed`, which stays set until the next Start, and
 * Close then reports false and abandons the replacement instead of committing it.
 */
#include "Velmo/Audio/WavFileWriter.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "Velmo/Audio/AudioData.h"

namespace Velmo::Audio
{

namespace
{

constexpr uint64_t MaxDataBytes = 0xFFFFFFFFull - (CWavFileWriter::HeaderSize - 8);

void Put16(unsigned char* out, uint32_t value)
{
    out[0] = (unsigned char)(value & 0xFF);
    out[1] = (unsigned char)((value >> 8) & 0xFF);
}

void Put32(unsigned char* out, uint32_t value)
{
    Put16(out, value & 0xFFFF);
    Put16(out + 2, value >> 16);
}

} // namespace

CWavFileWriter::~CWavFileWriter() { Close(); }

bool CWavFileWriter::Open(const char* path, int channelsCount, uint32_t sampleRate)
{
    Close();
    if (!path || !IsValidFormat(channelsCount, sampleRate))
        return false;
    if (!replacement.Begin(path, "WAV file"))
        return false;
    // The stream writes through its own descriptor; the replacement keeps the original for
    // the final flush to the disk and the rename.
    const int descriptor = dup(replacement.GetDescriptor());
    if (descriptor < 0 || !Start(descriptor, channelsCount, sampleRate, true))
    {
        replacement.Abandon();
        return false;
    }
    return true;
}

// Takes over the descriptor: a refused format or a failed Start closes it too.
bool CWavFileWriter::OpenRecording(int descriptor, int channelsCount, uint32_t sampleRate)
{
    Close();
    if (descriptor < 0)
        return false;
    if (!IsValidFormat(channelsCount, sampleRate))
    {
        close(descriptor);
        return false;
    }
    return Start(descriptor, channelsCount, sampleRate, false);
}

bool CWavFileWriter::IsValidFormat(int channelsCount, uint32_t sampleRate)
{
    // The byte rate has to fit its 32-bit header field: 2 channels at 48000 give 48000 * 2 * 4 =
    // 384000. This also keeps the multiplication in Start from overflowing.
    return channelsCount >= 1 && channelsCount <= MaxAudioDataChannels &&
           uint64_t(sampleRate) * uint64_t(channelsCount) * sizeof(float) <= 0xFFFFFFFFull;
}

bool CWavFileWriter::Start(int descriptor, int channelsCount, uint32_t sampleRate, bool replace)
{
    file = fdopen(descriptor, "wb");
    if (!file)
    {
        close(descriptor);
        return false;
    }
    replacing = replace;
    channels = channelsCount;
    rate = sampleRate;
    framesWritten = 0;
    framesAtUpdate = 0;
    failed = false;

    const uint32_t blockAlign = uint32_t(channels) * sizeof(float);
    unsigned char header[HeaderSize];
    std::memcpy(header, "RIFF", 4);
    Put32(header + 4, HeaderSize - 8);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    Put32(header + 16, 16);
    Put16(header + 20, 3);
    Put16(header + 22, uint32_t(channels));
    Put32(header + 24, sampleRate);
    Put32(header + 28, sampleRate * blockAlign);
    Put16(header + 32, blockAlign);
    Put16(header + 34, 32);
    std::memcpy(header + 36, "data", 4);
    Put32(header + 40, 0);
    if (std::fwrite(header, 1, HeaderSize, file) != size_t(HeaderSize))
    {
        Discard();
        return false;
    }
    return true;
}

uint64_t CWavFileWriter::WriteFrames(const float* interleaved, uint64_t frames)
{
    if (!file || !interleaved || frames == 0)
        return 0;
    const uint64_t frameBytes = uint64_t(channels) * sizeof(float);
    // `framesWritten` never passes the limit, so this cannot wrap below 0. Frames beyond the room
    // are dropped and count as a failure.
    const uint64_t room = MaxDataBytes / frameBytes - framesWritten;
    const uint64_t accepted = std::min(frames, room);
    // Samples are stored little-endian, the machine's own order here.
    const uint64_t written = std::fwrite(interleaved, size_t(frameBytes), size_t(accepted), file);
    framesWritten += written;
    if (written != frames)
        failed = true;
    // At most once per second of audio: a cut recording loses no more than that.
    if (framesWritten - framesAtUpdate >= std::max<uint64_t>(rate, 1) && !UpdateSizes())
        failed = true;
    return written;
}

bool CWavFileWriter::UpdateSizes()
{
    // Set before the writes, so a failed update is tried again a second of audio later, not at the
    // next block. At 48000 Hz with blocks of 512 frames, an update comes with every 94th block (94
    // * 512 = 48128).
    framesAtUpdate = framesWritten;
    const uint32_t dataBytes = uint32_t(framesWritten * uint64_t(channels) * sizeof(float));
    unsigned char riffSize[4], dataSize[4];
    Put32(riffSize, dataBytes + (HeaderSize - 8));
    Put32(dataSize, dataBytes);
    // The samples reach the file before the sizes that count them; the header is written in
    // place without moving the stream's position.
    const int descriptor = fileno(file);
    // Offsets 4 and 40 are the size fields laid out in Start, so the file must be seekable and
    // begin at offset 0.
    return std::fflush(file) == 0 && pwrite(descriptor, riffSize, 4, 4) == 4 && pwrite(descriptor, dataSize, 4, 40) == 4;
}

bool CWavFileWriter::Close()
{
    if (!file)
        return false;
    bool ok = UpdateSizes() && !failed;
    // fclose stands first in the condition so that it runs even after a failure; it also flushes,
    // so Commit has to come after it.
    ok = std::fclose(file) == 0 && ok;
    file = nullptr;
    if (replacing)
    {
        replacing = false;
        if (!ok)
        {
            replacement.Abandon();
            return false;
        }
        return replacement.Commit();
    }
    return ok;
}

void CWavFileWriter::Discard()
{
    if (file)
        std::fclose(file);
    file = nullptr;
    if (replacing)
        replacement.Abandon();
    replacing = false;
}

} // namespace Velmo::Audio
