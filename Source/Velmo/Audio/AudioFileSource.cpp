/*
 * Serves a file to libsndfile through callbacks, so that wrong WAV sizes can be corrected in the
 * bytes handed over while the file on disk stays untouched. Open gets the descriptor and size and
 * lets CheckWaveSizes decide on up to two four-byte patches; Read later lays them over the data it
 * returns. The callbacks share one position, which OpenSoundFile sets back to the start.
 */
#include "Velmo/Audio/AudioFileSource.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Velmo/System/RegularFile.h"

namespace Velmo::Audio
{

namespace
{

// Little-endian, as RIFF stores its sizes: the bytes 24 08 00 00 in hexadecimal give 2084.
uint32_t Get32(const unsigned char* in)
{
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

bool IsChunkIdByte(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ';
}

// Chunks walked before the search for "data" gives up.
constexpr int MaxChunks = 1024;

} // namespace

CAudioFileSource::~CAudioFileSource()
{
    if (file >= 0)
        close(file);
}

bool CAudioFileSource::Open(const char* path)
{
    file = System::OpenRegularFile(path, "audio file");
    if (file < 0)
        return false;
    struct stat info;
    // On failure the descriptor stays in file, and the destructor closes it.
    if (fstat(file, &info) != 0)
        return false;
    size = int64_t(info.st_size);
    CheckWaveSizes();
    return true;
}

SNDFILE* CAudioFileSource::OpenSoundFile(SF_INFO& info)
{
    // libsndfile copies this table, so it may be a local; the pointer to this object is kept, so
    // the object must outlive the returned handle.
    SF_VIRTUAL_IO io{&Length, &Seek, &Read, &Write, &Tell};
    position = 0;
    return file >= 0 ? sf_open_virtual(&io, SFM_READ, &info, this) : nullptr;
}

void CAudioFileSource::CheckWaveSizes()
{
    unsigned char header[12];
    if (!ReadAt(0, header, 12) || std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        return;
    const int64_t riffEnd = 8 + int64_t(Get32(header + 4));
    int64_t offset = 12;
    for (int chunk = 0; chunk < MaxChunks && offset + 8 <= size; ++chunk)
    {
        unsigned char chunkHeader[8];
        if (!ReadAt(offset, chunkHeader, 8))
            return;
        const int64_t start = offset + 8;
        const int64_t declared = int64_t(Get32(chunkHeader + 4));
        if (std::memcmp(chunkHeader, "data", 4) != 0)
        {
            // RIFF chunks are padded to an even length: a declared 5 bytes take up 6.
            offset = start + declared + (declared & 1);
            continue;
        }
        const int64_t end = start + declared;
        // Only a last chunk whose declared end falls short of the file is completed.
        if (end < riffEnd || end >= size)
            return;
        // Bytes after the declared samples count as a chunk only if they have a plausible id and a
        // length that fits in the file; otherwise they are taken for more samples.
        unsigned char next[8];
        if (size - end >= 8 && ReadAt(end + (declared & 1), next, 8) &&
            std::all_of(next, next + 4, IsChunkIdByte) &&
            end + (declared & 1) + 8 + int64_t(Get32(next + 4)) <= size)
            return; // a further chunk follows the samples
        // With samples starting at 44 in a file of 1000044 bytes, present is 1000000 and the RIFF
        // size becomes 1000036. The second bound keeps that RIFF size within 32 bits.
        const int64_t present = std::min<int64_t>(size - start, 0xFFFFFFFFll - (start - 8));
        AddPatch(4, uint32_t(start - 8 + present));
        AddPatch(offset + 4, uint32_t(present));
        return;
    }
}

void CAudioFileSource::AddPatch(int64_t offset, uint32_t value)
{
    // The array has room for the two patches that one run of CheckWaveSizes adds.
    SPatch& patch = patches[patchCount++];
    patch.offset = offset;
    for (int i = 0; i < 4; ++i)
        patch.bytes[i] = (unsigned char)(value >> (8 * i));
}

bool CAudioFileSource::ReadAt(int64_t offset, void* buffer, int64_t count) const
{
    return offset >= 0 && pread(file, buffer, size_t(count), off_t(offset)) == ssize_t(count);
}

sf_count_t CAudioFileSource::Length(void* self) { return static_cast<CAudioFileSource*>(self)->size; }

sf_count_t CAudioFileSource::Seek(sf_count_t offset, int whence, void* self)
{
    auto* source = static_cast<CAudioFileSource*>(self);
    const int64_t base = whence == SEEK_CUR ? source->position : whence == SEEK_END ? source->size : 0;
    // A position past the end is accepted; Read then returns 0 there.
    if (base + offset < 0)
        return -1;
    source->position = base + offset;
    return source->position;
}

sf_count_t CAudioFileSource::Read(void* buffer, sf_count_t count, void* self)
{
    auto* source = static_cast<CAudioFileSource*>(self);
    if (count <= 0)
        return 0;
    ssize_t got;
    do
        got = pread(source->file, buffer, size_t(count), off_t(source->position));
    while (got < 0 && errno == EINTR);
    if (got <= 0)
        return 0;
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (int p = 0; p < source->patchCount; ++p)
        for (int i = 0; i < 4; ++i)
        {
            // Compared byte by byte because a read may begin or end inside a patched field: for a
            // patch at 40 and a read from 42, the patch's bytes 2 and 3 land at 0 and 1.
            const int64_t at = source->patches[p].offset + i - source->position;
            if (at >= 0 && at < got)
                bytes[at] = source->patches[p].bytes[i];
        }
    // Moved only after patching, which needs the position where this read began.
    source->position += got;
    return got;
}

sf_count_t CAudioFileSource::Write(const void*, sf_count_t, void*) { return 0; }

sf_count_t CAudioFileSource::Tell(void* self) { return static_cast<CAudioFileSource*>(self)->position; }

} // namespace Velmo::Audio
