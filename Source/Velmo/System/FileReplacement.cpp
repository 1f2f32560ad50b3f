#include "Velmo/System/FileReplacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Velmo/Core/MessageLog.h"
#include "Velmo/CoreUtilities/DiagnosticLog.h"

namespace Velmo::System
{

namespace
{

// Links followed before a chain counts as a loop (the system's own limit).
constexpr int MaxLinks = 40;

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a chain of symbolic links ends at (it need not exist); `path` itself when it is
// no link. False for a loop or an unreadable link.
bool ResolveLinks(const std::string& path, std::string& resolved)
{
    resolved = path;
    for (int links = 0; links <= MaxLinks; ++links)
    {
        struct stat info;
        if (lstat(resolved.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return true;
        char target[4096];
        const ssize_t length = readlink(resolved.c_str(), target, sizeof(target) - 1);
        if (length <= 0)
            return false;
        target[length] = 0;
        resolved = target[0] == '/' ? std::string(target) : FolderOf(resolved) + "/" + target;
    }
    errno = ELOOP;
    return false;
}

constexpr char TemporaryMark[] = ".tmp-";

// A name beside the target that nobody can guess ahead (a link planted there would be
// refused by O_EXCL anyway): the process id, so that a later save can tell the leftovers of
// a dead saver, and 64 random bits.
std::string TemporaryName(const std::string& target)
{
    std::uint64_t random = 0;
    if (getrandom(&random, sizeof(random), 0) != ssize_t(sizeof(random)))
    {
        static std::atomic<std::uint64_t> counter{0};
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        random = (std::uint64_t(now.tv_nsec) << 20) ^ std::uint64_t(now.tv_sec) ^ (counter.fetch_add(1) << 44);
    }
    char suffix[64];
    std::snprintf(suffix, sizeof(suffix), "%s%d-%016llx", TemporaryMark, int(getpid()),
                  static_cast<unsigned long long>(random));
    return target + suffix;
}

// Removes the temporary files of earlier saves of `target` whose process is gone (a save
// killed before its Commit). Files of living savers, and anything not ours, stay.
void RemoveStaleTemporaries(const std::string& target)
{
    const size_t slash = target.rfind('/');
    const std::string folder = FolderOf(target);
    const std::string prefix = (slash == std::string::npos ? target : target.substr(slash + 1)) + TemporaryMark;
    DIR* entries = opendir(folder.c_str());
    if (entries == nullptr)
        return;
    while (const dirent* entry = readdir(entries))
    {
        const char* name = entry->d_name;
        if (std::strncmp(name, prefix.c_str(), prefix.size()) != 0)
            continue;
        char* end = nullptr;
        const long pid = std::strtol(name + prefix.size(), &end, 10);
        if (end == name + prefix.size() || *end != '-' || pid <= 0 || std::strlen(end + 1) != 16 ||
            std::strspn(end + 1, "0123456789abcdef") != 16)
            continue;
        if (pid == long(getpid()) || kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        struct stat info;
        if (fstatat(dirfd(entries), name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
            info.st_uid == geteuid())
            unlinkat(dirfd(entries), name, 0);
    }
    closedir(entries);
}

void LogFailure(const char* what, const std::string& path, const char* reason)
{
    CoreUtilities::LogDiagnostic(Core::IMessageLog::MessageError,
        "%s \"%s\" could not be written (%s); the previous file is kept", what, path.c_str(), reason);
}

} // namespace

CFileReplacement::~CFileReplacement() { Abandon(); }

bool CFileReplacement::Begin(const char* path, const char* whatText)
{
    Abandon();
    what = whatText ? whatText : "file";
    failed = false;
    if (path == nullptr || *path == 0)
        return false;
    if (!ResolveLinks(path, target))
    {
        LogFailure(what.c_str(), path, std::strerror(errno));
        return false;
    }
    struct stat existing;
    const bool exists = stat(target.c_str(), &existing) == 0;
    if (exists && !S_ISREG(existing.st_mode))
    {
        LogFailure(what.c_str(), target, "not a regular file");
        return false;
    }
    RemoveStaleTemporaries(target);
    // A new file is made with 0666, which the system reduces by the umask; a replacement is
    // made private first and then given the bits of the file it replaces.
    const mode_t createMode = exists ? S_IRUSR | S_IWUSR : 0666;
    for (int attempt = 0; attempt < 100 && file < 0; ++attempt)
    {
        temporary = TemporaryName(target);
        file = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, createMode);
        if (file < 0 && errno != EEXIST && errno != EINTR)
            break;
    }
    if (file < 0)
    {
        LogFailure(what.c_str(), target, std::strerror(errno));
        temporary.clear();
        return false;
    }
    if (exists)
    {
        // The owner and group are kept where the system lets us (a failure keeps ours); the
        // permission bits in any case.
        if (fchown(file, existing.st_uid, existing.st_gid) != 0)
            errno = 0;
        if (fchmod(file, existing.st_mode & 07777) != 0)
            failed = true;
    }
    return true;
}

bool CFileReplacement::Write(const void* data, std::size_t size)
{
    const char* bytes = static_cast<const char*>(data);
    for (std::size_t done = 0; file >= 0 && !failed && done < size;)
    {
        const ssize_t count = write(file, bytes + done, size - done);
        if (count > 0)
            done += static_cast<std::size_t>(count);
        else if (count < 0 && errno == EINTR)
            continue;
        else
            failed = true;
    }
    return file >= 0 && !failed;
}

bool CFileReplacement::Commit(bool durable)
{
    if (file < 0)
        return false;
    const char* reason = failed ? "write error" : nullptr;
    if (reason == nullptr && durable && fsync(file) != 0)
        reason = std::strerror(errno);
    if (close(file) != 0 && reason == nullptr)
        reason = std::strerror(errno);
    file = -1;
    if (reason == nullptr && std::rename(temporary.c_str(), target.c_str()) != 0)
        reason = std::strerror(errno);
    if (reason != nullptr)
    {
        LogFailure(what.c_str(), target, reason);
        unlink(temporary.c_str());
        temporary.clear();
        return false;
    }
    temporary.clear();
    if (!durable)
        return true;
    // The rename itself reaches the disk with the folder's entries.
    const int folder = open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0)
    {
        fsync(folder);
        close(folder);
    }
    return true;
}

void CFileReplacement::Abandon()
{
    if (file >= 0)
        close(file);
    file = -1;
    if (!temporary.empty())
        unlink(temporary.c_str());
    temporary.clear();
}

} // namespace Velmo::System
