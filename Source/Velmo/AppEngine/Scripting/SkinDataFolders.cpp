#include "Velmo/AppEngine/Scripting/SkinDataFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "Velmo/System/Files.h"
#include "Velmo/System/KnownFolderPaths.h"

namespace Velmo::AppEngine
{

namespace
{

struct SSettings
{
    std::mutex lock;
    SSkinWriteFolders folders;
};

SSettings& Settings()
{
    static SSettings* settings = new SSettings;
    return *settings;
}

std::string WithoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string Taken(char* text, bool ok)
{
    std::unique_ptr<char[]> owned(text);
    return ok && owned && owned[0] == '/' ? WithoutTrailingSlashes(owned.get()) : std::string();
}

std::string ResolvedPath(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : path;
}

// A file-name-safe short form of the skin's name: letters, digits, '.', '-' and '_' only.
std::string SafeName(const std::string& skin)
{
    std::string name = skin.substr(skin.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    std::string safe;
    for (const char c : name)
    {
        if (safe.size() == 48)
            break;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || (c == '.' && !safe.empty());
        safe += plain ? c : '_';
    }
    return safe.empty() ? std::string("skin") : safe;
}

// mkdir -p, the new folders private to the user.
bool CreateFolders(const std::string& path)
{
    // A folder that is there already (the usual case, at every load) takes one lstat: its
    // parents then resolve to folders, where each mkdir would have met EEXIST.
    struct stat existing{};
    if (lstat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode))
        return true;
    for (std::size_t i = 1; i <= path.size(); ++i)
    {
        if (i < path.size() && path[i] != '/')
            continue;
        const std::string prefix = path.substr(0, i);
        if (mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info{};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// One folder being listed: its descriptor's identity (to come back to it through ".." and
// know it is the same folder) and the names of its folders still to visit.
struct SLevel
{
    dev_t device = 0;
    ino_t inode = 0;
    std::vector<std::string> folders;
};

// Lists the folder open as `fd` (closed here): its entries are added to `total`, its
// sub-folders' names kept for the walk. False when it cannot be listed.
bool List(int fd, std::uint64_t limit, std::uint64_t& total, SLevel& level)
{
    DIR* listing = fdopendir(fd);
    if (listing == nullptr)
    {
        close(fd);
        return false;
    }
    while (const dirent* entry = readdir(listing))
    {
        if (total > limit)
            break;
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat info{};
        if (fstatat(dirfd(listing), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        total += std::max<std::uint64_t>(SkinDataEntryBytes, S_ISREG(info.st_mode) ? info.st_size : 0);
        if (S_ISDIR(info.st_mode))
            level.folders.push_back(name);
    }
    closedir(listing);
    return true;
}

// Walks the whole tree below `root` however deep it is, holding one descriptor at a time:
// it goes down by name and back up through "..", checking that it came back to the folder it
// left. A tree changed under the walk (a folder moved away meanwhile) ends it as full, so that
// a skin never gains room by racing the measure.
std::uint64_t Walk(int root, std::uint64_t limit)
{
    std::uint64_t total = 0;
    std::vector<SLevel> path(1);
    struct stat info{};
    if (fstat(root, &info) != 0)
    {
        close(root);
        return 0;
    }
    path.back().device = info.st_dev;
    path.back().inode = info.st_ino;
    int current = dup(root);
    if (current < 0 || !List(root, limit, total, path.back()))
    {
        if (current >= 0)
            close(current);
        return total;
    }
    while (!path.empty() && total <= limit)
    {
        SLevel& level = path.back();
        if (level.folders.empty())
        {
            path.pop_back();
            if (path.empty())
                break;
            const int up = openat(current, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            close(current);
            current = up;
            if (current < 0 || fstat(current, &info) != 0 || info.st_dev != path.back().device ||
                info.st_ino != path.back().inode)
            {
                total = limit + 1;
                break;
            }
            continue;
        }
        const std::string name = std::move(level.folders.back());
        level.folders.pop_back();
        const int child = openat(current, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child < 0 || fstat(child, &info) != 0)
        {
            if (child >= 0)
                close(child);
            continue;
        }
        const int listed = dup(child);
        SLevel next;
        next.device = info.st_dev;
        next.inode = info.st_ino;
        if (listed < 0)
        {
            close(child);
            continue;
        }
        close(current);
        current = child;
        path.push_back(std::move(next));
        if (!List(listed, limit, total, path.back()))
            path.back().folders.clear();
    }
    if (current >= 0)
        close(current);
    return total;
}

} // namespace

void SetSkinWriteFolders(const SSkinWriteFolders& folders)
{
    SSettings& settings = Settings();
    std::lock_guard<std::mutex> guard(settings.lock);
    settings.folders.dataRoot = WithoutTrailingSlashes(folders.dataRoot);
    settings.folders.documentsFolder = WithoutTrailingSlashes(folders.documentsFolder);
}

void ResetSkinWriteFolders()
{
    SetSkinWriteFolders({});
}

std::string GetSkinDataRoot()
{
    {
        SSettings& settings = Settings();
        std::lock_guard<std::mutex> guard(settings.lock);
        if (!settings.folders.dataRoot.empty())
            return settings.folders.dataRoot;
    }
    char* text = nullptr;
    const bool ok = System::GetUserAppDataFolderPath(nullptr, text, false);
    const std::string userData = Taken(text, ok);
    return userData.empty() ? std::string() : userData + "/Skin data";
}

std::string GetSkinDocumentsFolder()
{
    {
        SSettings& settings = Settings();
        std::lock_guard<std::mutex> guard(settings.lock);
        if (!settings.folders.documentsFolder.empty())
            return settings.folders.documentsFolder;
    }
    char* text = nullptr;
    const bool ok = System::GetUserDocumentsFolderPath(nullptr, text, false);
    return Taken(text, ok);
}

bool IsInSkinDocumentsFolder(const std::string& path)
{
    if (path.empty() || path[0] != '/' || path.back() == '/')
        return false;
    const std::size_t slash = path.rfind('/');
    std::unique_ptr<char, decltype(&std::free)> folder(realpath(slash == 0 ? "/" : path.substr(0, slash).c_str(), nullptr),
                                                       &std::free);
    const std::string name = path.substr(slash + 1);
    if (!folder || name == "." || name == "..")
        return false;
    std::string target = std::string(folder.get()) + "/" + name;
    struct stat info{};
    if (lstat(target.c_str(), &info) == 0)
    {
        target = ResolvedPath(target);
        if (stat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            return false;
    }
    const std::string root = GetSkinDocumentsFolder();
    std::unique_ptr<char, decltype(&std::free)> realRoot(root.empty() ? nullptr : realpath(root.c_str(), nullptr),
                                                         &std::free);
    if (!realRoot)
        return false;
    const std::string inside = realRoot.get();
    return target.size() > inside.size() && target.compare(0, inside.size(), inside) == 0 &&
           (inside == "/" || target[inside.size()] == '/');
}

namespace
{

// "<root>/<name>-<hash of where>": FNV-1a of the resolved path, so that one place has one name.
std::string DataFolderName(const std::string& root, const std::string& where)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : where)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "-%016llx", static_cast<unsigned long long>(hash));
    return root + "/" + SafeName(where) + suffix;
}

bool IsFolder(const std::string& path)
{
    struct stat info{};
    return lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

std::string GetSkinDataFolder(const std::string& skin, bool create)
{
    const std::string root = GetSkinDataRoot();
    if (root.empty() || skin.empty() || skin[0] != '/')
        return {};
    // One data folder for everything a skin's folder ships: its sub-skin files and their
    // scripts share it and its quota, wherever below that folder they lie. The skin's folder
    // is the nearest folder above the file that has a data folder already (the skin's main
    // file makes its own when it loads), else the file's own folder.
    const std::string where = ResolvedPath(WithoutTrailingSlashes(skin));
    // A skin file inside a data folder (one its scripts wrote, reached through a link in the
    // skin's folder) belongs to that data folder: it gains no quota of its own.
    const std::string realRoot = ResolvedPath(root) + "/";
    if (where.size() > realRoot.size() && where.compare(0, realRoot.size(), realRoot) == 0)
    {
        const std::string owner = where.substr(0, where.find('/', realRoot.size()));
        return !create || CreateFolders(owner) ? owner : std::string();
    }
    struct stat info{};
    const bool isFolder = stat(where.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    std::string skinFolder = isFolder ? where : where.substr(0, std::max<std::size_t>(1, where.rfind('/')));
    std::string folder = DataFolderName(root, skinFolder);
    for (std::string above = skinFolder; !IsFolder(folder) && above.size() > 1;)
    {
        above = above.substr(0, std::max<std::size_t>(1, above.rfind('/')));
        if (const std::string candidate = DataFolderName(root, above); IsFolder(candidate))
            folder = candidate;
    }
    if (!create || IsFolder(folder))
        return folder;
    // Data kept by an earlier build for this one skin file moves to the folder's data folder.
    if (!isFolder)
    {
        const std::string earlier = DataFolderName(root, where);
        if (IsFolder(earlier) && CreateFolders(root) && rename(earlier.c_str(), folder.c_str()) == 0)
            rename((earlier + ".files").c_str(), (folder + ".files").c_str());
    }
    return CreateFolders(folder) ? folder : std::string();
}

std::uint64_t MeasureSkinDataFolder(const std::string& folder, std::uint64_t limit)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return fd >= 0 ? Walk(fd, limit) : 0;
}

std::uint64_t SkinDataChargeOf(const std::string& path)
{
    struct stat info{};
    if (lstat(path.c_str(), &info) != 0)
        return 0;
    const std::uint64_t size = S_ISREG(info.st_mode) ? static_cast<std::uint64_t>(info.st_size) : 0;
    return std::max<std::uint64_t>(SkinDataEntryBytes, size);
}

namespace
{

// The list of the files a skin keeps outside its data folder, beside that folder.
std::string FileListOf(const std::string& folder)
{
    return folder + ".files";
}

// The quotas in use, by resolved data folder.
struct SQuotas
{
    std::mutex lock;
    std::map<std::string, std::weak_ptr<CSkinDataQuota>> byFolder;
};

SQuotas& Quotas()
{
    static auto* quotas = new SQuotas(); // engines may go after static destruction
    return *quotas;
}

} // namespace

namespace
{

// Where a file is now (device and inode, links not followed); false when nothing is there.
bool IdentityOf(const std::string& path, std::uint64_t& device, std::uint64_t& inode)
{
    struct stat info{};
    if (lstat(path.c_str(), &info) != 0)
        return false;
    device = info.st_dev;
    inode = info.st_ino;
    return true;
}

} // namespace

CSkinDataQuota::CSkinDataQuota(std::string folder) : folder(std::move(folder))
{
    charged = MeasureSkinDataFolder(this->folder, SkinDataQuotaBytes * 2);
    // The files listed count while they are still in the documents folder. The list is the
    // product's, but a user may edit it: it is read bounded. A line "<device> <inode> <path>"
    // names a file the skin wrote; a bare path (as earlier builds listed) is only counted,
    // since such a list could name a user's file that a skin once replaced.
    std::ifstream list(FileListOf(this->folder));
    std::string line;
    while (files.size() < 65536 && std::getline(list, line))
    {
        SFile file;
        if (!line.empty() && line[0] != '/')
        {
            unsigned long long device = 0, inode = 0;
            int used = 0;
            if (std::sscanf(line.c_str(), "%llu %llu %n", &device, &inode, &used) != 2 || used <= 0)
                continue;
            file = {line.substr(static_cast<std::size_t>(used)), device, inode, true};
        }
        else
            file.path = line;
        const auto known = std::find_if(files.begin(), files.end(), [&](const SFile& f) { return f.path == file.path; });
        if (file.path.empty() || known != files.end() || !IsInSkinDocumentsFolder(file.path))
            continue;
        charged += SkinDataChargeOf(file.path);
        files.push_back(std::move(file));
    }
}

bool CSkinDataQuota::Charge(std::uint64_t bytes)
{
    std::lock_guard<std::mutex> guard(lock);
    if (bytes > SkinDataQuotaBytes || charged + bytes > SkinDataQuotaBytes)
        return false;
    charged += bytes;
    return true;
}

void CSkinDataQuota::Release(std::uint64_t bytes)
{
    std::lock_guard<std::mutex> guard(lock);
    charged = bytes < charged ? charged - bytes : 0;
}

std::uint64_t CSkinDataQuota::GetCharged() const
{
    std::lock_guard<std::mutex> guard(lock);
    return charged;
}

void CSkinDataQuota::Record(const std::string& file)
{
    std::uint64_t device = 0, inode = 0;
    if (file.find('\n') != std::string::npos || !IdentityOf(file, device, inode))
        return;
    std::lock_guard<std::mutex> guard(lock);
    const auto known = std::find_if(files.begin(), files.end(), [&](const SFile& f) { return f.path == file; });
    if (known != files.end())
        *known = {file, device, inode, true};
    else
        files.push_back({file, device, inode, true});
    // Written whole beside the folder, where the skin's scripts cannot write.
    const std::string list = FileListOf(folder);
    const std::string temporary = list + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        for (const SFile& entry : files)
        {
            if (entry.owned)
                out << entry.device << ' ' << entry.inode << ' ';
            out << entry.path << '\n';
        }
        if (!out)
            return;
    }
    std::rename(temporary.c_str(), list.c_str());
}

std::uint64_t CSkinDataQuota::ChargedFor(const std::string& file) const
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (std::none_of(files.begin(), files.end(), [&](const SFile& f) { return f.path == file; }))
            return 0;
    }
    return SkinDataChargeOf(file);
}

bool CSkinDataQuota::MayWrite(const std::string& file) const
{
    std::uint64_t device = 0, inode = 0;
    if (!IdentityOf(file, device, inode))
        return errno == ENOENT;
    std::lock_guard<std::mutex> guard(lock);
    return std::any_of(files.begin(), files.end(), [&](const SFile& f) {
        return f.owned && f.path == file && f.device == device && f.inode == inode;
    });
}

std::shared_ptr<CSkinDataQuota> GetSkinDataQuota(const std::string& folder)
{
    if (folder.empty() || folder[0] != '/' || !CreateFolders(folder))
        return nullptr;
    const std::string resolved = ResolvedPath(folder);
    SQuotas& quotas = Quotas();
    std::lock_guard<std::mutex> hold(quotas.lock);
    for (auto it = quotas.byFolder.begin(); it != quotas.byFolder.end();)
        it = it->second.expired() ? quotas.byFolder.erase(it) : std::next(it);
    std::shared_ptr<CSkinDataQuota> quota = quotas.byFolder[resolved].lock();
    if (quota == nullptr)
    {
        // The first holder measures the folder; later ones share what it counts.
        quota = std::make_shared<CSkinDataQuota>(resolved);
        quotas.byFolder[resolved] = quota;
    }
    return quota;
}

bool ChargeSkinFileReplacement(CSkinDataQuota& quota, std::uint64_t before, std::uint64_t size)
{
    const std::uint64_t after = std::max<std::uint64_t>(SkinDataEntryBytes, size);
    if (after <= before)
    {
        quota.Release(before - after);
        return true;
    }
    return quota.Charge(after - before);
}

} // namespace Velmo::AppEngine
