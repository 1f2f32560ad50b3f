#include "Velmo/System/Files.h"

#include "Velmo/System/DirectoryWalker.h"
#include "Velmo/Core/Paths.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace Velmo::System
{
namespace
{
using FolderIdentity = std::pair<dev_t, ino_t>;

std::string Join(const char* folder, const char* name)
{
    std::string path = folder;
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    return path + name;
}

bool CreateParentsAndFolder(const char* path)
{
    if (IsFolder(path))
        return true;
    // Folders are created on the normalized text, so that '\' separators of
    // stored paths never end up inside folder names.
    Core::CCharString work(path);
    NormalizePath(work);
    if (work.IsEmpty())
        return false;
    if (CreateFolder(work.GetCString()))
        return true;
    Core::CCharString parent(work);
    GetParentFolder(parent);
    if (!CreateParentsAndFolder(parent.GetCString()))
        return false;
    return CreateFolder(work.GetCString());
}

bool Search(const char* folder, const char* name, IFileMatcher* matcher, std::set<FolderIdentity>& visited,
            std::string& found)
{
    struct stat info;
    if (stat(folder, &info) != 0 || !visited.insert(FolderIdentity(info.st_dev, info.st_ino)).second)
        return false;
    CDirectoryWalker walker(folder);
    for (walker.Begin(); !walker.IsAtEnd(); walker.Next())
    {
        const char* entry = walker.GetValue();
        if (walker.IsFolder())
        {
            if (std::strcmp(entry, ".") == 0 || std::strcmp(entry, "..") == 0)
                continue;
            if (Search(Join(folder, entry).c_str(), name, matcher, visited, found))
                return true;
            continue;
        }
        const bool matches = matcher ? matcher->Match(folder, entry) : (name && std::strcmp(entry, name) == 0);
        if (matches)
        {
            found = Join(folder, entry);
            return true;
        }
    }
    return false;
}
} // namespace

bool FileExists(const char* path)
{
    struct stat info;
    return path && *path && stat(path, &info) == 0;
}

bool IsFolder(const char* path)
{
    struct stat info;
    return path && *path && stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool CreateFolder(const char* path)
{
    if (path == nullptr || *path == '\0')
        return false;
    if (mkdir(path, 0777) == 0)
        return true;
    // Something already there is success only when it is a folder.
    return errno == EEXIST && IsFolder(path);
}

bool CreateFolderRecursive(const char* path)
{
    return path && CreateParentsAndFolder(path);
}

bool FindFileRecursive(const char* folder, const char* name, char*& found, IFileMatcher* matcher)
{
    found = nullptr;
    if (folder == nullptr || *folder == '\0')
        return false;
    std::set<FolderIdentity> visited;
    std::string path;
    if (!Search(folder, name, matcher, visited, path))
        return false;
    found = new char[path.size() + 1];
    std::memcpy(found, path.c_str(), path.size() + 1);
    return true;
}
} // namespace Velmo::System
