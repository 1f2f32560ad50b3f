/*
 * Turns a path into a descriptor or stdio stream on a regular file, and reads a stream into memory
 * up to a limit. The openers are layered: the stream form calls the logging form, which calls the
 * silent one, where the file type is checked. Failures travel up as -1 or null, with errno kept
 * for the log text.
 */
#include "Velmo/System/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::System
{

int TryOpenRegularFile(const char* path, EOpenResult& result, std::size_t* size)
{
    // Stands for a null or empty path and for any failure of open; later steps replace it.
    result = EOpenResult::Missing;
    if (path == nullptr || *path == 0)
        return -1;
    int file;
    do
        file = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    while (file < 0 && errno == EINTR);
    if (file < 0)
        return -1;
    struct stat info{};
    const bool known = fstat(file, &info) == 0;
    if (!known || !S_ISREG(info.st_mode))
    {
        // close may overwrite errno, which the caller's log text still needs.
        const int error = errno;
        close(file);
        result = known ? EOpenResult::NotRegular : EOpenResult::Failed;
        errno = error;
        return -1;
    }
    const int flags = fcntl(file, F_GETFL);
    if (flags < 0 || fcntl(file, F_SETFL, flags & ~O_NONBLOCK) != 0)
    {
        const int error = errno;
        close(file);
        result = EOpenResult::Failed;
        errno = error;
        return -1;
    }
    if (size != nullptr)
        *size = info.st_size > 0 ? std::size_t(info.st_size) : 0;
    result = EOpenResult::Opened;
    return file;
}

int OpenRegularFile(const char* path, const char* what)
{
    if (path == nullptr || *path == 0)
        return -1;
    EOpenResult result;
    const int file = TryOpenRegularFile(path, result);
    if (result == EOpenResult::NotRegular)
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "%s \"%s\" refused: not a regular file", what,
                                     path);
    else if (file < 0)
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "%s \"%s\" cannot be opened: %s", what, path,
                                     std::strerror(errno));
    return file;
}

std::FILE* OpenRegularFileStream(const char* path, const char* what)
{
    const int file = OpenRegularFile(path, what);
    if (file < 0)
        return nullptr;
    std::FILE* stream = fdopen(file, "rb");
    if (stream == nullptr)
    {
        // Logged before close, which could change errno. A failed fdopen leaves the descriptor to
        // us; after success, fclose on the stream closes it.
        CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError, "%s \"%s\" cannot be opened: %s", what, path,
                                     std::strerror(errno));
        close(file);
    }
    return stream;
}

EReadResult ReadWholeStream(std::FILE* file, std::size_t maxBytes, std::vector<unsigned char>& data)
{
    unsigned char buffer[65536];
    std::size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, file)) > 0)
    {
        // Counts what data held on entry. With maxBytes 100000 and empty data, a chunk of 65536 is
        // kept; a next one of 34465 would make 100001, so it is dropped and the first stays in
        // data.
        if (data.size() + read > maxBytes)
            return EReadResult::TooLarge;
        data.insert(data.end(), buffer, buffer + read);
    }
    return std::ferror(file) ? EReadResult::ReadFailed : EReadResult::Read;
}

} // namespace Velmo::System
