#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace AngelScript
{
class asIScriptEngine;
}

namespace Velmo::AppEngine
{
class CSkinDataQuota;
}

namespace Velmo::AngelScriptEngine
{

// The one script exception of every script file function refused a path.
inline constexpr char ScriptFileAccessDeniedText[] = "Access denied: path outside the allowed folders";
// The largest picture or cursor file scripts load (text files read whole take the skin's
// cap, CoreUtilities::MaxSkinTextFileBytes).
inline constexpr std::size_t MaxScriptImageFileBytes = std::size_t(64) << 20;

// The folders whose files the scripts of one engine may read and write. Reads reach the
// skin's folder (set by whoever loads the skin's scripts), the skin's data folder, any added
// root and, unless turned off for the engine, the product's folders (the data folder beside
// the module and the user's application data and documents folders; see
// SetScriptFileRoots). Writes of a skin's scripts reach only the skin's data folder (see
// SkinDataFolders.h for why), within its quota; an engine that no skin owns writes only
// inside its added roots. Scripts come with skins, so every script file access ("file",
// "filesystem", "#include", XML files, images, cursors) resolves its path here first.
//
// One set per engine, kept as the engine's user data and freed with it. Set the roots before
// scripts run; script threads may resolve paths meanwhile (the set is locked).
class CScriptFileRoots
{
public:
    CScriptFileRoots() = default;
    CScriptFileRoots(const CScriptFileRoots&) = delete;
    CScriptFileRoots& operator=(const CScriptFileRoots&) = delete;

    // The set of `engine`, made on first use; null for a null engine.
    static CScriptFileRoots* Of(AngelScript::asIScriptEngine* engine);

    // The skin's folder: relative script paths resolve against it, and its files are
    // allowed. Without it, relative paths start at the first added root (none: refused).
    void SetBaseFolder(const char* folder);
    // Allows the files below `folder` too (an absolute path; others are ignored).
    void AddRoot(const char* folder);
    // Replaces the added roots (not the base folder).
    void SetRoots(const std::vector<std::string>& folders);
    // Whether the product's folders are allowed (on by default). Off for engines that must
    // reach only their own roots, such as the fuzz target's.
    void SetProductFoldersAllowed(bool allowed);
    // The folder relative paths start at: the base folder, else the first added root, else "".
    std::string GetStartFolder() const;
    // Confines writes to `folder`, the skin's data folder (absolute; "" or null: no writes at
    // all). Relative paths written start there; relative paths read that are missing in the
    // start folder are looked for there too. What the folder holds is measured now and
    // charged against the quota.
    void SetWriteFolder(const char* folder);
    std::string GetWriteFolder() const;
    // Whether `folder` (resolved) lies in the write folder.
    bool IsInWriteFolder(const std::string& folder) const;

    // `path` made absolute (against the start folder), with links and "." resolved, when it
    // names the root itself or a file below one of the roots; "" otherwise (empty, relative
    // without a start folder, or outside every root). A missing file is judged by its nearest
    // existing folder, and its missing part may not hold ".."; a dangling link is judged by
    // where it leads (the result is its target), so nothing is created through it outside.
    // With `forWriting` the path must lie where the engine may write (see above).
    std::string Resolve(const char* path, bool forWriting = false) const;

    // Resolve for the script function that is running: on refusal it raises the script
    // exception ScriptFileAccessDeniedText and returns "".
    static std::string ResolveForScript(AngelScript::asIScriptEngine* engine, const std::string& path,
                                        bool forWriting = false);

    // The quota of a skin's data folder (engines without a write folder have none), shared
    // with every engine and action of the skin (AppEngine::GetSkinDataQuota). Charge
    // takes `bytes` more for a write about to happen into `path`: false when that would pass
    // the quota, with a log line for the running script (once until the folder has room
    // again). Release gives back what a removal or truncation freed.
    bool Charge(std::uint64_t bytes, const std::string& path);
    void Release(std::uint64_t bytes);
    // Charge for the engine of the running script; true without a running script.
    static bool ChargeForScript(std::uint64_t bytes, const std::string& path);
    static void ReleaseForScript(std::uint64_t bytes);
    // What the quota charges for the file or folder at `path` now (SkinDataEntryBytes at
    // least; 0 when nothing is there; links are not followed).
    static std::uint64_t ChargeOf(const std::string& path);
    // For writers that learn the size only once written (XML documents, pictures): after
    // the running script wrote `path`, which was charged `before` (ChargeOf) plus `advance`
    // (a successful ChargeForScript), its real growth is charged. False when that passes
    // the quota: the file is removed (a log line says why).
    static bool SettleForScript(const std::string& path, std::uint64_t before, std::uint64_t advance);

    // Files scripts name are outside input: they are read with CoreUtilities::ReadRegularFile
    // (or checked with CheckRegularFile) once resolved here.
    // For the running script function that refuses a file: logs "<what> '<path>': <reason>"
    // (the owner's log; a script thread's error stream). The function then fails as it does
    // for a missing file.
    static void ReportRefusal(const char* what, const std::string& path, const std::string& reason);
    // For the running script function that loads the file `resolved` (resolved from `path`)
    // through a reader of its own: true when it is a regular file within `maxBytes`; false
    // otherwise, with the refusal reported unless nothing is there.
    static bool CheckFileForScript(const char* what, const std::string& path, const std::string& resolved,
                                   std::size_t maxBytes);

private:
    mutable std::mutex lock;
    std::string baseFolder;
    std::vector<std::string> roots;
    bool productFolders = true;
    bool writesConfined = false; // a skin's engine: writes only into writeFolder
    std::string writeFolder;     // resolved
    std::shared_ptr<AppEngine::CSkinDataQuota> quota;
    bool quotaLogged = false;
};

// The process-wide list of the product's folders, which every engine allows unless it turned
// them off. Set replaces them (by default the product's data folder and the user's data and
// documents folders, asked each time); an empty list leaves only the engines' own roots.
// Thread-safe.
void SetScriptFileRoots(const std::vector<std::string>& roots);
// Back to the default folders.
void ResetScriptFileRoots();
std::vector<std::string> GetScriptFileRoots();

} // namespace Velmo::AngelScriptEngine
