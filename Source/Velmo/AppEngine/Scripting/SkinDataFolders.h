#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Where skins may write. Skins are outside input (users download them; presets and stored
// settings carry them), so this is the one rule for every file a skin makes:
// - its scripts write only into the skin's own data folder, one per skin folder, below the
//   skin data root (a folder of its own below the product's user data folder); reads may
//   reach the skin's folder and the product's folders as well;
// - its load report ("log_file_path") goes into that data folder or the skin's own folder,
//   as a new file or over a report the product wrote there, never through a link;
// - its downloads (LoadURL) and the object files it saves by a path of its own (SaveObject)
//   go only into the product's documents folder, as new files or over files the skin wrote
//   itself there (never over the user's own presets and skins);
// - all of these but the report share one quota, the skin's (CSkinDataQuota): a skin takes at
//   most SkinDataQuotaBytes of the disk, however often it writes or downloads.
// None of these is the folder that holds "global.pref", the product's other settings or the
// module's data folder, so nothing a skin writes can reach a setting that widens what skins
// may do (such as the one that turns on the script function "system"), nor replace the
// product's own skins.
//
// The host of the skins (the plug-in's GUI) names the root and the download folder; without
// it they lie below the module's user data and documents folders. Thread-safe.
namespace Velmo::AppEngine
{

// What the scripts of one skin may keep in its data folder (files and folders, 4 KiB at
// least each); a write past it fails with a log line.
inline constexpr std::uint64_t SkinDataQuotaBytes = std::uint64_t(64) << 20;
// What one entry (file or folder) is charged at least: many tiny files fill a disk too.
inline constexpr std::uint64_t SkinDataEntryBytes = 4096;

struct SSkinWriteFolders
{
    std::string dataRoot;       // the skin data folders lie below it
    std::string documentsFolder; // where downloads and saved object files go
};

// Sets both folders (absolute paths; "" keeps that one's default).
void SetSkinWriteFolders(const SSkinWriteFolders& folders);
// Back to the defaults.
void ResetSkinWriteFolders();

// The skin data root without trailing '/'; "" when there is none.
std::string GetSkinDataRoot();
// The folder skins download and save object files into, without trailing '/'; "" when there
// is none.
std::string GetSkinDocumentsFolder();
// Whether a file a skin names (absolute) lies in that folder once its folder's links are
// resolved; an existing entry must be a regular file, a link judged by where it leads.
bool IsInSkinDocumentsFolder(const std::string& path);

// The data folder of the skin whose file (or, for a skin without a file, folder) is `skin`:
// one per skin folder, "<root>/<name>-<hash of the folder>", shared by every file below that
// folder (the nearest folder above `skin` that has one); created (with the root) when
// `create`. "" when there is no root or `skin` is not absolute.
std::string GetSkinDataFolder(const std::string& skin, bool create);

// What the files and folders below `folder` take, as charged against the quota (each entry
// at least SkinDataEntryBytes), however deep; the walk stops past `limit` and does not follow
// links.
std::uint64_t MeasureSkinDataFolder(const std::string& folder, std::uint64_t limit);

// What one skin keeps on the disk: its data folder's files and folders, and the files it
// downloaded or saved by a path of its own into the documents folder. The quota is the
// skin's, not the documents folder's: that folder holds the user's own files, which no skin
// should pay for, and one skin filling its quota leaves the others theirs. Files outside the
// data folder are listed in "<data folder>.files" beside it (where the skin's scripts cannot
// write), so that they still count when the skin loads again. One per data folder, shared by
// every engine and action of the skin while any holds it. Thread-safe.
class CSkinDataQuota
{
public:
    explicit CSkinDataQuota(std::string folder);
    CSkinDataQuota(const CSkinDataQuota&) = delete;
    CSkinDataQuota& operator=(const CSkinDataQuota&) = delete;

    // The resolved data folder.
    const std::string& GetFolder() const { return folder; }
    // Takes `bytes` more; false, taking nothing, when that would pass SkinDataQuotaBytes.
    bool Charge(std::uint64_t bytes);
    void Release(std::uint64_t bytes);
    std::uint64_t GetCharged() const;
    // Counts `file` (absolute, outside the data folder, just written by the skin) from now on
    // and in later loads, as the skin's own while it is that same file (device and inode);
    // what it takes is charged by the writer.
    void Record(const std::string& file);
    // What the quota holds for the recorded `file` (SkinDataChargeOf); 0 for a file it does
    // not count.
    std::uint64_t ChargedFor(const std::string& file) const;
    // Whether the skin may write `file` (resolved): nothing is there, or it is still the very
    // file the skin wrote. A file the skin did not make (the user's presets and skins, a file
    // that replaced the skin's since) is never replaced.
    bool MayWrite(const std::string& file) const;

private:
    std::string folder;
    mutable std::mutex lock;
    std::uint64_t charged = 0;
    struct SFile
    {
        std::string path;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool owned = false; // written by the skin, as the identity tells; else only counted
    };
    std::vector<SFile> files; // recorded, as listed beside the folder
};

// The quota of the data folder `folder` (made with its root when missing; measured with the
// files recorded for it when no one holds it yet, so at every load of the skin); null when `folder` is "" or cannot be made.
std::shared_ptr<CSkinDataQuota> GetSkinDataQuota(const std::string& folder);

// For writers that replace a file whole: what `before` (ChargedFor of the file replaced) held
// becomes what `size` bytes take, the growth charged (false, charging nothing, when that would
// pass the quota) or the shrinkage released.
bool ChargeSkinFileReplacement(CSkinDataQuota& quota, std::uint64_t before, std::uint64_t size);
// What the quota charges for the file or folder at `path` now (SkinDataEntryBytes at least; 0
// when nothing is there; links are not followed).
std::uint64_t SkinDataChargeOf(const std::string& path);

} // namespace Velmo::AppEngine
