#include "Velmo/Audio/WavFileWriter.h"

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
    if (!path || channelsCount < 1 || channelsCount > MaxAudioDataChannels ||
        uint64_t(sampleRate) * uint64_t(channelsCount) * sizeof(float) > 0xFFFFFFFFull)
        return false;
    file = std::fopen(path, "wb");
    if (!file)
        return false;
    channels = channelsCount;
    framesWritten = 0;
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
        std::fclose(file);
        file = nullptr;
        return false;
    }
    return true;
}

uint64_t CWavFileWriter::WriteFrames(const float* interleaved, uint64_t frames)
{
    if (!file || !interleaved || frames == 0)
        return 0;
    const uint64_t frameBytes = uint64_t(channels) * sizeof(float);
    const uint64_t room = MaxDataBytes / frameBytes - framesWritten;
    const uint64_t accepted = std::min(frames, room);
    // Samples are stored little-endian, the machine's own order here.
    const uint64_t written = std::fwrite(interleaved, size_t(frameBytes), size_t(accepted), file);
    framesWritten += written;
    if (written != frames)
        failed = true;
    return written;
}

bool CWavFileWriter::Close()
{
    if (!file)
        return false;
    const uint32_t dataBytes = uint32_t(framesWritten * uint64_t(channels) * sizeof(float));
    unsigned char size[4];
    bool ok = !failed;
    Put32(size, dataBytes + (HeaderSize - 8));
    ok = std::fseek(file, 4, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file) == 4 && ok;
    Put32(size, dataBytes);
    ok = std::fseek(file, 40, SEEK_SET) == 0 && std::fwrite(size, 1, 4, file) == 4 && ok;
    ok = std::fclose(file) == 0 && ok;
    file = nullptr;
    return ok;
}

} // namespace Velmo::Audio
