#pragma once

// Opening outside files for reading without the risks of special files: a FIFO blocks the
// opening thread until a writer comes (forever when none does), and devices or sockets named
// like a preset or an audio file are no data. Every reader of files goes through these.

#include <cstddef>
#include <cstdio>
#include <vector>

namespace Velmo::System
{

enum class EOpenResult
{
    Opened,
    Missing,    // nothing there, or no permission
    NotRegular, // a folder, FIFO, socket or device
    Failed,
};
// Opens `path` read-only when it names a regular file, as OpenRegularFile does, but logs
// nothing: the descriptor, or -1 with the reason in `result`. `size` gets the file's size.
int TryOpenRegularFile(const char* path, EOpenResult& result, std::size_t* size = nullptr);

// Opens `path` read-only when it names a regular file (a link counts by its target). The file
// is opened non-blocking and its type checked on the open descriptor, so nothing can block or
// be swapped in between; blocking mode is then restored. Returns the descriptor (close-on-exec)
// or -1 after logging why, with `what` naming the kind of file in the message.
int OpenRegularFile(const char* path, const char* what);

// The same as a binary stdio stream; null after logging.
std::FILE* OpenRegularFileStream(const char* path, const char* what);

enum class EReadResult
{
    Read,
    TooLarge,
    ReadFailed
};
// Appends the rest of `file` to `data`: TooLarge as soon as `data` would pass `maxBytes`,
// ReadFailed on a read error. Logs nothing.
EReadResult ReadWholeStream(std::FILE* file, std::size_t maxBytes, std::vector<unsigned char>& data);

} // namespace Velmo::System
