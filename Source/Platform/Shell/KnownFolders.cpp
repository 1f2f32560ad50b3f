#include "Platform/Shell/KnownFolders.h"

#include <cerrno>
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
    return PasswordDatabaseHome(out);
}

bool GetKnownFolderPath(EKnownFolder folder, bool create, std::string& out)
{
    out.clear();
    std::string path;
    switch (folder)
    {
    case EKnownFolder::ProgramFiles:
    case EKnownFolder::ProgramFilesX86:
    case EKnownFolder::ProgramFiles64:
        path = GetKnownFoldersRoot() + "/opt";
        break;
    case EKnownFolder::AppData:
    case EKnownFolder::Documents:
        if (!GetUserHomeFolder(path))
            return false;
        if (path == "/")
            path.clear();
        path += folder == EKnownFolder::AppData ? "/.config" : "/Documents";
        break;
    default:
        return false;
    }
    if (create && !CreateDirectories(path))
        return false;
    out = path;
    return true;
}
} // namespace Velmo::Platform
