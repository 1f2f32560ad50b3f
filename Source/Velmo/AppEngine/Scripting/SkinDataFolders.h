#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Where skins may write. Skins are outside input (users download them; presets and stored
// settings carry them), so this is the one rule for every file a skin makes:
// - its scripts write only into the skin's own data folder, one per skin file, below the
//   skin data root (a folder of its own below the product's user data folder); reads may
//   reach the skin's folder and the product's folders as well;
// - its load report ("log_file_path") goes into that data folder or the skin's own folder,
//   as a new file or over a report the product wrote there, never through a link;
// - its downloads (LoadURL) and the object files it saves by a path of its own (SaveObject)
//   go only into the product's documents folder.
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
// "<root>/<name>-<hash of the path>", created (with the root) when `create`. "" when there is
// no root or `skin` is not absolute.
std::string GetSkinDataFolder(const std::string& skin, bool create);

// What the files and folders below `folder` take, as charged against the quota (each entry
// at least SkinDataEntryBytes); the walk stops past `limit` and does not follow links.
std::uint64_t MeasureSkinDataFolder(const std::string& folder, std::uint64_t limit);

} // namespace Velmo::AppEngine
