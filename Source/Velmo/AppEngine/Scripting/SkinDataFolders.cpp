#include "Velmo/AppEngine/Scripting/SkinDataFolders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

void Walk(int folder, std::uint64_t limit, std::uint64_t& total, int depth)
{
    DIR* listing = fdopendir(folder);
    if (listing == nullptr)
    {
        close(folder);
        return;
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
        if (S_ISDIR(info.st_mode) && depth < 64)
        {
            const int child = openat(dirfd(listing), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                Walk(child, limit, total, depth + 1);
        }
    }
    closedir(listing);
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

std::string GetSkinDataFolder(const std::string& skin, bool create)
{
    const std::string root = GetSkinDataRoot();
    if (root.empty() || skin.empty() || skin[0] != '/')
        return {};
    // One folder per skin path: FNV-1a of where the skin really is.
    const std::string where = ResolvedPath(WithoutTrailingSlashes(skin));
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : where)
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "-%016llx", static_cast<unsigned long long>(hash));
    const std::string folder = root + "/" + SafeName(where) + suffix;
    if (create && !CreateFolders(folder))
        return {};
    return folder;
}

std::uint64_t MeasureSkinDataFolder(const std::string& folder, std::uint64_t limit)
{
    std::uint64_t total = 0;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0)
        Walk(fd, limit, total, 0);
    return total;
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

CSkinDataQuota::CSkinDataQuota(std::string folder) : folder(std::move(folder))
{
    charged = MeasureSkinDataFolder(this->folder, SkinDataQuotaBytes * 2);
    // The files listed count while they are still the skin's: in the documents folder. The
    // list is the product's, but a user may edit it: it is read bounded.
    std::ifstream list(FileListOf(this->folder));
    std::string line;
    while (files.size() < 65536 && std::getline(list, line))
    {
        if (line.empty() || std::find(files.begin(), files.end(), line) != files.end() ||
            !IsInSkinDocumentsFolder(line))
            continue;
        charged += SkinDataChargeOf(line);
        files.push_back(line);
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
    std::lock_guard<std::mutex> guard(lock);
    if (std::find(files.begin(), files.end(), file) != files.end() || file.find('\n') != std::string::npos)
        return;
    files.push_back(file);
    std::ofstream list(FileListOf(folder), std::ios::app);
    list << file << '\n';
}

std::uint64_t CSkinDataQuota::ChargedFor(const std::string& file) const
{
    {
        std::lock_guard<std::mutex> guard(lock);
        if (std::find(files.begin(), files.end(), file) == files.end())
            return 0;
    }
    return SkinDataChargeOf(file);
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
