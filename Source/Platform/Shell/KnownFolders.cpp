#include "Platform/Shell/KnownFolders.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace Velmo::Platform
{
namespace
{
std::mutex& RootLock()
{
    static std::mutex lock;
    return lock;
}

std::string& RootText()
{
    static std::string root;
    return root;
}

void StripTrailingSlashes(std::string& path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
}

bool IsDirectory(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// mkdir -p; true when the folder exists afterwards.
bool CreateDirectories(const std::string& path)
{
    if (path.empty())
        return false;
    // Asked for on every skin load and parse: a folder that exists costs one stat, not a
    // mkdir of each of its parents.
    if (IsDirectory(path))
        return true;
    for (size_t i = 1; i <= path.size(); ++i)
    {
        if (i < path.size() && path[i] != '/')
            continue;
        std::string prefix = path.substr(0, i);
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
    }
    return IsDirectory(path);
}

bool PasswordDatabaseHome(std::string& out)
{
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size < 1024)
        size = 1024;
    std::vector<char> buffer(static_cast<size_t>(size));
    for (;;)
    {
        struct passwd entry;
        struct passwd* found = nullptr;
        int error = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE && buffer.size() < (1u << 20))
        {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/')
            return false;
        out = found->pw_dir;
        StripTrailingSlashes(out);
        return true;
    }
}

// An environment variable that names an absolute folder, without trailing '/'; "" when it
// is unset, empty or relative (the XDG rules ignore relative values).
std::string AbsoluteFromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/')
        return {};
    std::string path = value;
    StripTrailingSlashes(path);
    return path;
}

// user-dirs.dirs is small; anything larger is not read.
constexpr size_t MaxUserDirsBytes = 64 * 1024;

// The text of a regular file up to MaxUserDirsBytes; "" otherwise (never blocks on a FIFO).
std::string ReadSmallFile(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {};
    std::string text;
    struct stat info;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 0 &&
        static_cast<size_t>(info.st_size) <= MaxUserDirsBytes)
    {
        text.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        while (done < text.size())
        {
            const ssize_t got = read(fd, &text[done], text.size() - done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += static_cast<size_t>(got);
        }
        text.resize(done);
    }
    close(fd);
    return text;
}

// XDG_DOCUMENTS_DIR of user-dirs.dirs in `config`: a quoted "$HOME/..." or absolute path.
// "" when the file does not set it, sets it to something else, or to the home itself (which
// means the folder is turned off).
std::string UserDirsDocuments(const std::string& config, const std::string& home)
{
    const std::string text = ReadSmallFile(config + "/user-dirs.dirs");
    const std::string key = "XDG_DOCUMENTS_DIR=";
    std::string found;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        const size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line.compare(first, key.size(), key) != 0)
            continue;
        std::string value = line.substr(first + key.size());
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r'))
            value.pop_back();
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            continue;
        std::string unquoted;
        for (size_t i = 1; i + 1 < value.size(); ++i)
            unquoted += value[i] == '\\' && i + 2 < value.size() ? value[++i] : value[i];
        if (unquoted.compare(0, 6, "$HOME/") == 0 || unquoted == "$HOME")
        {
            if (home.empty())
                continue;
            unquoted = (home == "/" ? std::string() : home) + unquoted.substr(5);
        }
        if (unquoted.empty() || unquoted[0] != '/' || unquoted.find('\0') != std::string::npos)
            continue;
        found = unquoted; // the last assignment wins, as in the shell
    }
    StripTrailingSlashes(found);
    return found == home ? std::string() : found;
}
} // namespace

void SetKnownFoldersRoot(const char* root)
{
    std::string text = root ? root : "";
    StripTrailingSlashes(text);
    std::lock_guard<std::mutex> guard(RootLock());
    RootText() = text;
}

std::string GetKnownFoldersRoot()
{
    std::lock_guard<std::mutex> guard(RootLock());
    return RootText();
}

bool GetUserHomeFolder(std::string& out)
{
    out.clear();
    std::string root = GetKnownFoldersRoot();
    if (!root.empty())
    {
        out = root;
        return true;
    }
    // HOME is the user's word on where the home is; the password database only stands in
    // when it is unset. A relative or empty HOME names nothing usable.
    if (std::getenv("HOME") != nullptr)
    {
        out = AbsoluteFromEnvironment("HOME");
        return !out.empty();
    }
    return PasswordDatabaseHome(out);
}

bool GetKnownFolderPath(EKnownFolder folder, bool create, std::string& out)
{
    out.clear();
    std::string path;
    const std::string root = GetKnownFoldersRoot();
    switch (folder)
    {
    case EKnownFolder::ProgramFiles:
    case EKnownFolder::ProgramFilesX86:
    case EKnownFolder::ProgramFiles64:
        path = root + "/opt";
        break;
    case EKnownFolder::AppData:
    case EKnownFolder::Documents:
    {
        std::string home;
        if (!GetUserHomeFolder(home))
            return false;
        const std::string homePrefix = home == "/" ? std::string() : home;
        std::string config = root.empty() ? AbsoluteFromEnvironment("XDG_CONFIG_HOME") : std::string();
        if (config.empty())
            config = homePrefix + "/.config";
        if (folder == EKnownFolder::AppData)
            path = config;
        else
        {
            path = root.empty() ? UserDirsDocuments(config, home) : std::string();
            if (path.empty())
                path = homePrefix + "/Documents";
        }
        break;
    }
    default:
        return false;
    }
    if (create && !CreateDirectories(path))
        return false;
    out = path;
    return true;
}
} // namespace Velmo::Platform
