/*
 * Walks a folder through an open directory stream, where a null handle means the end. Begin and
 * Next both read through ReadEntry, which copies name and type, and closes the stream when nothing
 * is left.
 */
#include "Velmo/System/DirectoryWalker.h"

#include <sys/stat.h>

namespace Velmo::System
{
CDirectoryWalker::CDirectoryWalker(const char* folder) : folder(folder)
{
}

CDirectoryWalker::~CDirectoryWalker()
{
    Close();
}

bool CDirectoryWalker::IsAtEnd() const
{
    return findHandle == nullptr;
}

void CDirectoryWalker::Stop()
{
    Close();
    entryName.clear();
    entryType = DT_UNKNOWN;
}

void CDirectoryWalker::Begin()
{
    Stop();
    if (folder.IsEmpty())
        return;
    findHandle = opendir(folder.GetCString());
    if (findHandle)
        ReadEntry();
}

void CDirectoryWalker::Next()
{
    if (findHandle)
        ReadEntry();
}

const char* CDirectoryWalker::GetValue() const
{
    return entryName.c_str();
}

bool CDirectoryWalker::IsFolder() const
{
    if (entryName.empty())
        return false;
    // Some file systems report no type, and a link reports only itself, so both cases go on to
    // stat, which follows links.
    if (entryType != DT_UNKNOWN && entryType != DT_LNK)
        return entryType == DT_DIR;
    std::string path = folder.GetCString();
    // The path is not empty here: an entry name exists only after Begin accepted a non-empty
    // folder.
    if (path.back() != '/' && path.back() != '\\')
        path += '/';
    path += entryName;
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void CDirectoryWalker::Close()
{
    if (findHandle)
    {
        closedir(findHandle);
        findHandle = nullptr;
    }
}

void CDirectoryWalker::ReadEntry()
{
    if (const dirent* entry = readdir(findHandle))
    {
        entryName = entry->d_name;
        entryType = entry->d_type;
        return;
    }
    Close();
}
} // namespace Velmo::System
