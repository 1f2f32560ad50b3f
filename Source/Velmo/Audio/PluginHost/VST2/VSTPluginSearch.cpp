/*
 * Converts module paths between stored and absolute form, decides which stored paths may be
 * loaded, and finds modules that have moved. Naming compares normalized text with ASCII case
 * ignored, while the permission test compares folders resolved by the system, byte for byte.
 * FindMovedModule asks the cache, then walks the roots by file name, and walks them again with the
 * file checker if loading is allowed. The chosen folders and the cache are shared by the whole
 * process, each under its own mutex.
 */
#include "Velmo/Audio/PluginHost/VST2/VSTPluginSearch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <list>
#include <mutex>
#include <utility>

#include "Platform/VST2/ModuleLoader.h"
#include "Velmo/Audio/PluginHost/VST2/VSTPluginAdapter.h"
#include "Velmo/Core/CharString.h"
#include "Velmo/System/Files.h"
#include "Velmo/Core/Paths.h"

namespace Velmo::Audio::VSTHost
{

namespace
{

std::string Normalized(const std::string& path)
{
    Core::CCharString text(path.c_str());
    System::NormalizePath(text);
    // A null C string becomes an empty one, since std::string must not be built from null.
    return text.GetCString() ? std::string(text.GetCString()) : std::string();
}

// Changes ASCII letters only, whatever the locale. The length stays the same, so IsBelow can cut
// the original path at the prefix length after a comparison without case.
std::string Lower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return text;
}

// Whether `path` lies below `root`, compared byte for byte or with ASCII case ignored; `rest`
// gets the part after it. Only the naming of stored paths ignores case: no module is ever
// allowed by it.
bool IsBelow(const std::string& path, const std::string& root, std::string* rest = nullptr, bool ignoreCase = false)
{
    if (root.empty())
        return false;
    // The added slash keeps "/opt/vst" from matching "/opt/vst2/a.so". The root "/" already ends
    // in one, and "//" would match no normal path.
    const std::string prefix = root == "/" ? root : root + "/";
    // A path as short as the prefix has nothing after it, so a folder does not lie below itself.
    if (path.size() <= prefix.size())
        return false;
    if (ignoreCase ? Lower(path.substr(0, prefix.size())) != Lower(prefix) : path.compare(0, prefix.size(), prefix) != 0)
        return false;
    if (rest)
        *rest = path.substr(prefix.size());
    return true;
}

// The folder as the system resolves it (links, "..", and the letter case the file system
// takes); empty when it does not exist.
std::string Resolved(const std::string& folder)
{
    // With a null buffer realpath allocates the result itself, hence the free below.
    char* real = realpath(folder.c_str(), nullptr);
    if (!real)
        return std::string();
    std::string result(real);
    free(real);
    return result;
}

struct CChosenFolders
{
    std::mutex mutex;
    std::vector<std::string> folders;
};

CChosenFolders& ChosenFolders()
{
    static CChosenFolders chosen;
    return chosen;
}

// Returns true at the first match, which ends the enclosing levels too, and sets `found` only
// then. When `check` is given it decides alone and `name` is not compared.
bool Walk(const std::string& folder, const std::string& name, IModuleFileCheck* check, std::string& found, int depth)
{
    // Deep enough for any plug-in folder; guards against pathological trees.
    if (depth > 32)
        return false;
    DIR* dir = opendir(folder.c_str());
    // A folder that cannot be opened counts as empty, so the search goes on elsewhere.
    if (!dir)
        return false;
    // Names are gathered and the folder closed before any descent, so one directory handle is open
    // at a time at any depth. Sorting needs the full list as well: readdir gives no fixed order,
    // and the first match must not vary.
    std::vector<std::string> entries;
    while (dirent* entry = readdir(dir))
    {
        const std::string entryName = entry->d_name;
        if (entryName != "." && entryName != "..")
            entries.push_back(entryName);
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end());
    for (const std::string& entryName : entries)
    {
        const std::string path = folder + "/" + entryName;
        struct stat info{};
        // lstat describes the link itself. With stat, a link to a folder would look like a folder,
        // and one pointing to a parent would be walked again and again.
        if (lstat(path.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode))
        {
            // Subfolders are entered in their sorted place, so "a/Synth.so" is found before
            // "b/Synth.so". A folder that itself bears the wanted name is entered, not matched.
            if (Walk(path, name, check, found, depth + 1))
                return true;
            continue;
        }
        // A link to a file counts as that file; a link to a folder is not entered. Only
        // regular files are modules: a FIFO or a device would block or feed the loader.
        if (S_ISLNK(info.st_mode) && stat(path.c_str(), &info) != 0)
            continue;
        // For a link, `info` now describes the target, so a link to a folder ends here.
        if (!S_ISREG(info.st_mode))
            continue;
        const bool match = check ? check->Check(folder, entryName) : entryName == name;
        if (match)
        {
            found = path;
            return true;
        }
    }
    return false;
}

struct CCacheState
{
    // Guards `entries`. Lookup needs it too, as a hit reorders the list.
    std::mutex mutex;
    // Most recent first.
    std::list<std::pair<std::string, std::string>> entries;
};

CCacheState& CacheState()
{
    static CCacheState state;
    return state;
}

} // namespace

SearchRoots MakeSearchRoots(const char* folders)
{
    SearchRoots roots;
    if (!folders)
        return roots;
    std::string text(folders);
    size_t start = 0;
    // For "a;b" the parts end at 1 and 3; `start` becomes 2 and then 4, past the size of 3, which
    // ends the loop. Without a ';' the part runs to the end of the text.
    while (start <= text.size())
    {
        const size_t end = std::min(text.find(';', start), text.size());
        const std::string part = Normalized(text.substr(start, end - start));
        if (!part.empty())
            roots.push_back(part);
        start = end + 1;
    }
    return roots;
}

SearchRoots DefaultSearchRoots() { return MakeSearchRoots(Platform::VST2::GetDefaultVST2Folders().c_str()); }

std::string MakeRelativeToRoots(const std::string& path, const SearchRoots& roots)
{
    const std::string normalized = Normalized(path);
    // Order matters: with roots "/opt" and "/opt/vst", "/opt/vst/a.so" becomes "vst/a.so", because
    // the first match wins even if a later root is closer.
    for (const std::string& root : roots)
    {
        std::string rest;
        if (IsBelow(normalized, root, &rest, true))
            return rest;
    }
    return normalized;
}

std::string MakeAbsoluteFromRoots(const std::string& path, const SearchRoots& roots)
{
    if (System::IsAbsolutePath(path.c_str()))
        return path;
    for (const std::string& root : roots)
    {
        const std::string candidate = Normalized(root + "/" + path);
        // The path is tried as given, so an extension has to be on it already. With "a.so" in two
        // roots, the earlier root wins.
        if (System::FileExists(candidate.c_str()))
            return candidate;
    }
    return path;
}

void AllowVST2Folder(const std::string& folder)
{
    const std::string normalized = Normalized(folder);
    if (normalized.empty())
        return;
    CChosenFolders& chosen = ChosenFolders();
    std::lock_guard<std::mutex> lock(chosen.mutex);
    // Kept once per normalized spelling and not yet resolved: IsInsideAllowedFolders resolves it
    // at each test, so the answer follows the file system as it is then.
    if (std::find(chosen.folders.begin(), chosen.folders.end(), normalized) == chosen.folders.end())
        chosen.folders.push_back(normalized);
}

bool IsInsideAllowedFolders(const std::string& path, const SearchRoots& roots)
{
    const std::string normalized = Normalized(path);
    // A ".." left after normalization climbs out of where it seems to be: never inside.
    if (!System::IsAbsolutePath(normalized.c_str()) || ("/" + normalized + "/").find("/../") != std::string::npos)
        return false;
    // The module's folder is compared as the system resolves it, so that neither a link nor
    // a folder that differs only in letter case passes for a plug-in folder. The file itself
    // may be a link: whoever can place one inside a root can place a module there too.
    const size_t slash = normalized.rfind('/');
    // For "/a.so" the slash is at 0 and the text before it is empty, so the root folder is named
    // outright.
    const std::string folder = Resolved(slash == 0 ? std::string("/") : normalized.substr(0, slash));
    if (folder.empty())
        return false;
    // With "/links" pointing to "/opt/vst", "/links/a.so" becomes "/opt/vst/a.so" and passes for
    // the root "/opt/vst".
    const std::string module = (folder == "/" ? folder : folder + "/") + normalized.substr(slash + 1);
    // A root that does not exist resolves to an empty string, which IsBelow refuses, so it allows
    // nothing.
    for (const std::string& root : roots)
        if (IsBelow(module, Resolved(root)))
            return true;
    CChosenFolders& chosen = ChosenFolders();
    std::lock_guard<std::mutex> lock(chosen.mutex);
    for (const std::string& allowed : chosen.folders)
        if (IsBelow(module, Resolved(allowed)))
            return true;
    return false;
}

std::string FindModuleInRoots(const SearchRoots& roots, const std::string& name, IModuleFileCheck* check)
{
    std::string found;
    for (const std::string& root : roots)
        if (Walk(root, name, check, found, 0))
            return found;
    return std::string();
}

// ----- file checker -----

CVSTPluginFileChecker::CVSTPluginFileChecker(const std::string& wantedFileName, int uniqueID)
    : wantedName(wantedFileName), uniqueID(uniqueID)
{
    const size_t dot = wantedName.rfind('.');
    wantedExtension = dot == std::string::npos ? std::string() : wantedName.substr(dot);
    // Half the name without its extension, at least 2. "MegaSynth.so" gives 9 / 2 = 4, and as
    // PassesNameTests asks for more than that, 5 leading characters must agree.
    minimumPrefix = std::max<std::size_t>(2, (wantedName.size() - wantedExtension.size()) / 2);
}

bool CVSTPluginFileChecker::PassesNameTests(const std::string& name) const
{
    // Counts equal leading bytes, letter case included. For "Synth.so" the minimum is 2:
    // "Synth2.so" shares 5 and passes, "Sybil.so" shares 2 and fails.
    size_t prefix = 0;
    while (prefix < name.size() && prefix < wantedName.size() && name[prefix] == wantedName[prefix])
        ++prefix;
    if (prefix <= minimumPrefix)
        return false;
    const size_t dot = name.rfind('.');
    // A candidate without a dot is refused, and so is each one when the wanted name has no
    // extension.
    return dot != std::string::npos && name.substr(dot) == wantedExtension;
}

bool CVSTPluginFileChecker::Check(const std::string& folder, const std::string& name)
{
    if (!PassesNameTests(name))
        return false;
    return CheckVSTPluginID((folder + "/" + name).c_str(), uniqueID);
}

// ----- moved-module cache -----

CMovedModuleCache& CMovedModuleCache::Get()
{
    static CMovedModuleCache cache;
    return cache;
}

std::string CMovedModuleCache::Lookup(const std::string& savedPath)
{
    CCacheState& state = CacheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    for (auto it = state.entries.begin(); it != state.entries.end(); ++it)
        if (it->first == savedPath)
        {
            // Splicing relinks the entry at the front without copying it. The loop is left at
            // once, and the path is returned by value, so the caller holds no reference into the
            // list.
            state.entries.splice(state.entries.begin(), state.entries, it);
            return state.entries.front().second;
        }
    return std::string();
}

void CMovedModuleCache::Insert(const std::string& savedPath, const std::string& foundPath)
{
    CCacheState& state = CacheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    // An older find for the same saved path goes first, so each saved path has at most one entry.
    state.entries.remove_if([&](const auto& entry) { return entry.first == savedPath; });
    state.entries.emplace_front(savedPath, foundPath);
    // The back holds the entry unused for longest: inserting a 65th path drops that one.
    while (state.entries.size() > Capacity)
        state.entries.pop_back();
}

void CMovedModuleCache::Clear()
{
    CCacheState& state = CacheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.entries.clear();
}

std::size_t CMovedModuleCache::GetSize()
{
    CCacheState& state = CacheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.entries.size();
}

std::string FindMovedModule(const std::string& savedPath, int uniqueID, const SearchRoots& roots, bool allowLoading)
{
    CMovedModuleCache& cache = CMovedModuleCache::Get();
    const std::string cached = cache.Lookup(savedPath);
    // A cached file may have gone since. The search then runs anew, and a new find replaces the
    // entry.
    if (!cached.empty() && System::FileExists(cached.c_str()))
        return cached;
    const size_t slash = savedPath.find_last_of('/');
    const std::string fileName = slash == std::string::npos ? savedPath : savedPath.substr(slash + 1);
    // Matches the exact file name, "/old/Synth.so" being sought as "Synth.so", without looking at
    // the unique ID. The slower walk below, which compares IDs, runs only when this finds nothing.
    std::string found = FindModuleInRoots(roots, fileName);
    if (found.empty() && allowLoading)
    {
        CVSTPluginFileChecker checker(fileName, uniqueID);
        found = FindModuleInRoots(roots, fileName, &checker);
    }
    // A module found at its saved path has not moved and would only take up a cache place.
    if (!found.empty() && found != savedPath)
        cache.Insert(savedPath, found);
    return found;
}

} // namespace Velmo::Audio::VSTHost
