#include "Velmo/System/Files.h"

#include "Velmo/Core/Paths.h"
#include "Velmo/System/DirectoryWalker.h"

#include <cerrno>
#include <sys/stat.h>

namespace Velmo::System
{
namespace
{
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
} // namespace Velmo::System
