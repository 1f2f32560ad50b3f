#pragma once

// Where VST 2 modules are looked for: the search roots (from the plug-in folders preference
// or the platform's default folders), stored paths made relative to them and back, the
// search of a module that has moved (a process-wide cache of moved modules, then a walk of
// the roots by file name), and the check of a candidate module by its unique ID.
//
// Stored paths come from presets, state chunks and the clipboard: a module is loaded from
// them only when it lies inside the search roots or a folder the user chose in this run.
// Walks never follow links to folders. Thread-safe (the cache and the chosen folders have
// their own locks).

#include <cstddef>
#include <string>
#include <vector>

namespace Velmo::Audio::VSTHost
{

using SearchRoots = std::vector<std::string>;

// The roots in `folders` (';'-separated), each normalized, empty ones dropped, in order.
SearchRoots MakeSearchRoots(const char* folders);
// The roots from the platform's default VST 2 folders.
SearchRoots DefaultSearchRoots();

// `path` without the first root (in order) that contains it, compared without ASCII case;
// an absolute path outside every root stays as it is.
std::string MakeRelativeToRoots(const std::string& path, const SearchRoots& roots);
// An absolute path stays; a relative one is put behind the first root under which a file
// exists; when none has it, it stays relative.
std::string MakeAbsoluteFromRoots(const std::string& path, const SearchRoots& roots);

// Folders the user chose in this run (a module picked in a file dialog): modules inside them
// may be loaded from stored paths too.
void AllowVST2Folder(const std::string& folder);
// Whether `path` (absolute, normalized) lies inside one of the roots or chosen folders, with
// its folder and theirs resolved by the system and compared exactly (letter case included).
bool IsInsideAllowedFolders(const std::string& path, const SearchRoots& roots);

// Accepts or refuses a candidate file of a walk.
class IModuleFileCheck
{
public:
    virtual bool Check(const std::string& folder, const std::string& name) = 0;
    virtual ~IModuleFileCheck() = default;
};

// Depth-first walk of each root in order, names sorted within a folder, links to folders not
// followed: the first file named `name` (or accepted by `check`, when given). "" when none.
std::string FindModuleInRoots(const SearchRoots& roots, const std::string& name, IModuleFileCheck* check = nullptr);

// A candidate with a name close to the wanted one, the same extension and the wanted unique
// ID. The prefix test runs before the module is loaded.
class CVSTPluginFileChecker : public IModuleFileCheck
{
public:
    CVSTPluginFileChecker(const std::string& wantedFileName, int uniqueID);
    bool Check(const std::string& folder, const std::string& name) override;
    std::size_t GetMinimumPrefix() const { return minimumPrefix; }
    // The name and extension tests alone.
    bool PassesNameTests(const std::string& name) const;

private:
    std::string wantedName;
    std::string wantedExtension;
    int uniqueID;
    std::size_t minimumPrefix;
};

// The moved-module cache: saved path -> where it was found, at most 64 entries, least
// recently used dropped first.
class CMovedModuleCache
{
public:
    static constexpr std::size_t Capacity = 64;
    static CMovedModuleCache& Get();
    // The found path, or "" (the entry becomes the most recent).
    std::string Lookup(const std::string& savedPath);
    void Insert(const std::string& savedPath, const std::string& foundPath);
    void Clear();
    std::size_t GetSize();
};

// Looks for a module saved at `savedPath` (absolute, with extension) that is not there any
// more: the cache, then the roots by file name; with `allowLoading`, last the roots with the
// file check (which loads candidates). A find is recorded in the cache. "" when none.
std::string FindMovedModule(const std::string& savedPath, int uniqueID, const SearchRoots& roots, bool allowLoading);

} // namespace Velmo::Audio::VSTHost
