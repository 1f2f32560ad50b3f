/*
 * Checks or reads a whole regular file under a size cap and reports the outcome as an enum or, in
 * the overloads with a log, as a bool. Both go through Open, which gets the descriptor and size
 * together and applies the cap; SFile keeps the descriptor until the caller's scope ends. The
 * logging overloads hand the enum to Fail, which words the message with DescribeFileReadResult.
 */
#include "Velmo/System/SafeFileRead.h"

#include <cerrno>
#include <unistd.h>

#include "Velmo/Core/MessageLog.h"
#include "Velmo/System/RegularFile.h"

namespace Velmo::CoreUtilities
{

namespace
{

// An open descriptor closed on scope exit.
struct SFile
{
    int fd = -1;
    ~SFile()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

// Opens without blocking and checks the kind and size on the open file itself, so that a
// file swapped between a check and the read cannot slip through.
EFileReadResult Open(const char* path, std::size_t maxBytes, SFile& file, std::size_t& size)
{
    System::EOpenResult opened;
    file.fd = System::TryOpenRegularFile(path, opened, &size);
    switch (opened)
    {
    case System::EOpenResult::Opened:
        // A file of exactly maxBytes passes. A larger one is still open here and is closed by the
        // caller's SFile.
        return size > maxBytes ? EFileReadResult::TooLarge : EFileReadResult::Ok;
    case System::EOpenResult::Missing:
        return EFileReadResult::Missing;
    case System::EOpenResult::NotRegular:
        return EFileReadResult::NotRegular;
    default:
        return EFileReadResult::ReadError;
    }
}

bool Fail(EFileReadResult result, const char* path, Core::IMessageLog* log, const char* what)
{
    // Success passes through without a log line; a null log only drops the message, and the result
    // is still false.
    if (result == EFileReadResult::Ok)
        return true;
    if (log != nullptr)
    {
        const std::string text = std::string(what != nullptr ? what : "File") + " '" + (path != nullptr ? path : "") +
                                 "': " + DescribeFileReadResult(result);
        log->LogMessage(Core::IMessageLog::MessageError, text.c_str(), 0);
    }
    return false;
}

} // namespace

EFileReadResult CheckRegularFile(const char* path, std::size_t maxBytes, std::size_t* size)
{
    SFile file;
    std::size_t found = 0;
    const EFileReadResult result = Open(path, maxBytes, file, found);
    // On failure the caller's size keeps its old value.
    if (result == EFileReadResult::Ok && size != nullptr)
        *size = found;
    return result;
}

EFileReadResult ReadRegularFile(const char* path, std::size_t maxBytes, std::string& bytes)
{
    // Cleared first, so that the early return below leaves no earlier content.
    bytes.clear();
    SFile file;
    std::size_t size = 0;
    const EFileReadResult result = Open(path, maxBytes, file, size);
    if (result != EFileReadResult::Ok)
        return result;
    // Open has already held size to maxBytes, which bounds this allocation.
    bytes.resize(size);
    std::size_t got = 0;
    while (got < size)
    {
        const ssize_t n = ::read(file.fd, bytes.data() + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        // Zero means the file ended early: with size 10 and only 6 bytes left in the file, the
        // reads give 6, then 0, and got stays at 6, so ReadError follows.
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    // A file that grew past its stated size is read no further than the cap; one that
    // shrank is an error.
    if (got != size)
    {
        bytes.clear();
        return EFileReadResult::ReadError;
    }
    return EFileReadResult::Ok;
}

bool ReadRegularFile(const char* path, std::size_t maxBytes, std::string& bytes, Core::IMessageLog* log,
                     const char* what)
{
    return Fail(ReadRegularFile(path, maxBytes, bytes), path, log, what);
}

bool CheckRegularFile(const char* path, std::size_t maxBytes, Core::IMessageLog* log, const char* what)
{
    return Fail(CheckRegularFile(path, maxBytes), path, log, what);
}

const char* DescribeFileReadResult(EFileReadResult result)
{
    switch (result)
    {
    case EFileReadResult::Ok:
        return "ok";
    case EFileReadResult::Missing:
        return "not found or not readable";
    case EFileReadResult::NotRegular:
        return "not a regular file (a folder, pipe or device is never read)";
    case EFileReadResult::TooLarge:
        return "file too large";
    case EFileReadResult::ReadError:
        return "read failed";
    }
    return "read failed";
}

} // namespace Velmo::CoreUtilities
