#pragma once

// An audio file opened for libsndfile: a regular file only (see OpenRegularFile), read
// through libsndfile's virtual I/O so that a WAV file whose header sizes were never completed
// (a recording cut by a crash: sizes 0, or those of the last periodic update) is read with the
// sizes of the data actually present. Only a RIFF WAVE file whose "data" chunk is its last
// chunk is corrected, and only when the bytes after the declared data are not another chunk.
//
// One thread at a time; file I/O, so never on the audio thread. Not copyable.

#include <sndfile.h>

#include <cstdint>

namespace Velmo::Audio
{

class CAudioFileSource
{
public:
    CAudioFileSource() = default;
    CAudioFileSource(const CAudioFileSource&) = delete;
    CAudioFileSource& operator=(const CAudioFileSource&) = delete;
    ~CAudioFileSource();

    // Opens the file and decides on corrected sizes; false, after logging, when it is not a
    // regular file or cannot be read.
    bool Open(const char* path);
    // The file for reading (sf_close it before this object goes), or null with `info` as
    // libsndfile leaves it.
    SNDFILE* OpenSoundFile(SF_INFO& info);
    // True when the header's sizes were replaced by those of the data present.
    bool IsRecovered() const { return patchCount > 0; }

private:
    // Four header bytes read with another value.
    struct SPatch
    {
        int64_t offset = 0;
        unsigned char bytes[4] = {};
    };

    void CheckWaveSizes();
    void AddPatch(int64_t offset, uint32_t value);
    bool ReadAt(int64_t offset, void* buffer, int64_t size) const;

    static sf_count_t Length(void* self);
    static sf_count_t Seek(sf_count_t offset, int whence, void* self);
    static sf_count_t Read(void* buffer, sf_count_t count, void* self);
    static sf_count_t Write(const void* buffer, sf_count_t count, void* self);
    static sf_count_t Tell(void* self);

    int file = -1;
    int64_t size = 0;
    int64_t position = 0;
    SPatch patches[2];
    int patchCount = 0;
};

} // namespace Velmo::Audio
