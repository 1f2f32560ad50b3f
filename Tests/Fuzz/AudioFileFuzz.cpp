// Feeds arbitrary bytes to LoadAudioFile as an audio file, the reader of impulse responses,
// recordings and audio property files. The first byte picks the decoder (".wav", ".flac",
// ".mp3" or another extension, which goes to the fallback decoder); the rest is the file,
// held in memory and opened through its /proc path. The memory cap is the product's own: a
// header declaring a huge length must not make the decoder take it. Whatever loads holds
// finite samples in every channel.

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "Support/FuzzCheck.h"
#include "Velmo/Audio/AudioData.h"
#include "Velmo/Audio/AudioFile.h"

using Velmo::Tests::FuzzCheck;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const char* const extensions[] = {".wav", ".flac", ".mp3", ".aiff"};
    static const int file = memfd_create("audio-file-fuzz", MFD_CLOEXEC);
    FuzzCheck(file >= 0);
    FuzzCheck(ftruncate(file, 0) == 0);
    FuzzCheck(pwrite(file, data + 1, size - 1, 0) == ssize_t(size - 1));
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/fd/%d", file);

    const auto block = Velmo::Audio::LoadAudioFile(path, 0.0, extensions[data[0] % 4], 0);
    if (!block)
        return 0;
    for (int c = 0; c < block->channels.GetSize(); ++c)
    {
        const auto& channel = block->channels[c];
        FuzzCheck(channel.length == 0 || channel.data != nullptr);
        for (int k = 0; k < channel.length; ++k)
            FuzzCheck(std::isfinite(channel.data[channel.offset + std::int64_t(k) * channel.stride]));
    }
    return 0;
}
