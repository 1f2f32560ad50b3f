/*
 * Decides which files an engine's scripts may reach and keeps the account of what they write. Each
 * engine carries one CScriptFileRoots in its user data, made on first request and freed with the
 * engine. A path passes through ResolveForScript to Resolve, which picks the allowed folders under
 * the lock, follows links outside it and returns the real path or an empty string. Charge and
 * Release book bytes against the quota of the write folder, and the static ForScript variants find
 * the right set through the active context. The product folders are shared by the whole process
 * and have a lock of their own.
 */
#include "Velmo/AppEngine/Scripting/ScriptFileRoots.h"

#include <angelscript.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include "Velmo/AppEngine/OpenUrlCommand.h"
#include "Velmo/AppEngine/Scripting/ScriptErrorLog.h"
#include "Velmo/AppEngine/Scripting/SkinDataFolders.h"
#include "Velmo/System/SafeFileRead.h"

namespace Velmo::AngelScriptEngine
{

namespace
{

// An override for the process-wide product folders. A list that is set but empty differs from an
// unset one: it allows no product folder at all.
struct SProductFolders
{
    std::mutex lock;
    std::optional<std::vector<std::string>> folders; // unset: the known folders
};

SProductFolders& ProductFolders()
{
    // Made on first use, so it is ready even when another static initializer asks for it.
    static SProductFolders folders;
    return folders;
}

// The user-data slot of the set in its engine: the address of this object is unique.
const char fileRootsUserDataTag = 0;
AngelScript::asPWORD FileRootsUserDataType() { return reinterpret_cast<AngelScript::asPWORD>(&fileRootsUserDataTag); }

// Called by the engine when it is destroyed. The engine owns the set, so pointers from Of must not
// outlive it.
void FreeFileRoots(AngelScript::asIScriptEngine* engine)
{
    delete static_cast<CScriptFileRoots*>(engine->GetUserData(FileRootsUserDataType()));
}

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// The path with every link, "." and ".." resolved; "" when it does not exist.
std::string RealPath(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

// Links followed by hand at most this many times (a loop ends in a refusal).
constexpr int MaxLinkHops = 40;

// An absolute path with links resolved. A missing file is judged by the nearest folder of it
// that exists, with the missing part kept as written; that part may not climb with "..".
// A link whose target is missing (a dangling link) is followed to where it leads, so that
// a file created through it is judged by its real place.
std::string ResolveAbsolute(const std::string& path, int hops = 0)
{
    std::string resolved = RealPath(path);
    if (!resolved.empty())
        return resolved;
    std::string head = path;
    // Walks up until a folder exists. For "/a/b/c/d.txt" where only "/a/b" exists, head becomes
    // "/a/b/c", which fails, and then "/a/b", which leaves "c/d.txt" as rest.
    while (head.size() > 1)
    {
        const std::size_t slash = head.rfind('/');
        // Cutting at a slash in position 0 would leave an empty string, so the root is set by
        // hand.
        head = slash == 0 ? "/" : head.substr(0, slash);
        const std::string real = RealPath(head);
        if (real.empty())
            continue;
        // Skips head and the slash after it. When head is "/" it is itself that slash, so just one
        // character is skipped.
        const std::string rest = path.substr(head.size() == 1 ? 1 : head.size() + 1);
        // realpath cannot resolve ".." below a missing folder, and kept as text it could lead out
        // of the folder that gets checked. The added slashes catch it at either end too, while a
        // name such as "..x" passes.
        if (("/" + rest + "/").find("/../") != std::string::npos)
            return {};
        // Avoids a double slash when the existing folder is the root.
        const std::string folder = real == "/" ? "" : real;
        const std::size_t end = rest.find('/');
        // The first missing component is the one that may be a dangling link: "/a/b/c" in the
        // example above.
        const std::string first = folder + "/" + rest.substr(0, end);
        struct stat info{};
        if (lstat(first.c_str(), &info) == 0)
        {
            // It is there but does not resolve: a dangling link (or one in a loop).
            if (!S_ISLNK(info.st_mode) || hops >= MaxLinkHops)
                return {};
            char target[PATH_MAX];
            const ssize_t length = readlink(first.c_str(), target, sizeof target - 1);
            if (length <= 0)
                return {};
            target[length] = '\0';
            // A relative target counts from the folder that holds the link. If "/data/out" points
            // to "/tmp/x" and rest is "out/log.txt", next becomes "/tmp/x/log.txt".
            std::string next = target[0] == '/' ? std::string(target) : folder + "/" + target;
            if (end != std::string::npos)
                next += rest.substr(end);
            // The new path may hold further links, so it is resolved from the start, and hops
            // bounds the recursion.
            return ResolveAbsolute(next, hops + 1);
        }
        return folder + "/" + rest;
    }
    return {};
}

bool IsInside(const std::string& file, const std::string& folder)
{
    if (folder.empty() || file.compare(0, folder.size(), folder) != 0)
        return false;
    // The prefix has to end at a component boundary: "/data/skin2/x" starts with "/data/skin" but
    // the next character is '2', so it is outside. The folder itself counts as inside. Both paths
    // have to be resolved already, as this compares text alone.
    return file.size() == folder.size() || folder == "/" || file[folder.size()] == '/';
}

} // namespace

CScriptFileRoots* CScriptFileRoots::Of(AngelScript::asIScriptEngine* engine)
{
    if (engine == nullptr)
        return nullptr;
    // Script threads may ask first: making the set is serialized.
    static std::mutex makeLock;
    std::lock_guard<std::mutex> guard(makeLock);
    auto* roots = static_cast<CScriptFileRoots*>(engine->GetUserData(FileRootsUserDataType()));
    if (roots == nullptr)
    {
        roots = new CScriptFileRoots();
        engine->SetUserData(roots, FileRootsUserDataType());
        // Hands ownership to the engine, which calls FreeFileRoots at its end.
        engine->SetEngineUserDataCleanupCallback(FreeFileRoots, FileRootsUserDataType());
    }
    return roots;
}

// A null or relative folder clears the base instead of keeping the old one. GetStartFolder then
// falls back to the first root.
void CScriptFileRoots::SetBaseFolder(const char* folder)
{
    std::lock_guard<std::mutex> guard(lock);
    baseFolder = folder != nullptr && IsAbsolute(folder) ? folder : "";
}

void CScriptFileRoots::AddRoot(const char* folder)
{
    if (folder == nullptr || !IsAbsolute(folder))
        return;
    std::lock_guard<std::mutex> guard(lock);
    roots.emplace_back(folder);
}

void CScriptFileRoots::SetRoots(const std::vector<std::string>& folders)
{
    std::lock_guard<std::mutex> guard(lock);
    roots.clear();
    for (const std::string& folder : folders)
        if (IsAbsolute(folder))
            roots.push_back(folder);
}

void CScriptFileRoots::SetProductFoldersAllowed(bool allowed)
{
    std::lock_guard<std::mutex> guard(lock);
    productFolders = allowed;
}

std::string CScriptFileRoots::GetStartFolder() const
{
    std::lock_guard<std::mutex> guard(lock);
    return !baseFolder.empty() ? baseFolder : roots.empty() ? std::string() : roots.front();
}

void CScriptFileRoots::SetWriteFolder(const char* folder)
{
    // Resolving the folder and fetching its quota happen before the lock is taken, so other
    // threads do not wait on the file system.
    std::string resolved = folder != nullptr && IsAbsolute(folder) ? RealPath(folder) : std::string();
    std::shared_ptr<AppEngine::CSkinDataQuota> shared = AppEngine::GetSkinDataQuota(resolved);
    std::lock_guard<std::mutex> guard(lock);
    // Set even when the folder is null or missing. Writes are then refused everywhere, instead of
    // falling back to the roots.
    writesConfined = true;
    writeFolder = std::move(resolved);
    quota = std::move(shared);
    quotaLogged = false;
}

std::string CScriptFileRoots::GetWriteFolder() const
{
    std::lock_guard<std::mutex> guard(lock);
    return writeFolder;
}

// A folder that does not exist is never inside, since it has no real path to compare.
bool CScriptFileRoots::IsInWriteFolder(const std::string& folder) const
{
    const std::string real = RealPath(folder);
    std::lock_guard<std::mutex> guard(lock);
    return !real.empty() && IsInside(real, writeFolder);
}

// Works in three steps: copy the settings under the lock, resolve the path without it, then
// compare the real path with the real allowed folders. The returned path is the one to open;
// opening the original again would follow its links anew.
std::string CScriptFileRoots::Resolve(const char* path, bool forWriting) const
{
    if (path == nullptr || path[0] == '\0')
        return {};
    std::string absolute = path;
    std::string fallback; // a relative read missing in the start folder: the write folder's
    std::vector<std::string> allowed;
    bool withProductFolders = false;
    {
        std::lock_guard<std::mutex> guard(lock);
        if (!IsAbsolute(absolute))
        {
            // The start is the write folder for confined writes, else the base folder, else the
            // first root. With none of them, the empty baseFolder serves as the empty result, and
            // the relative path is refused.
            const std::string& start = forWriting && writesConfined ? writeFolder
                                       : !baseFolder.empty()         ? baseFolder
                                       : roots.empty()               ? baseFolder
                                                                     : roots.front();
            if (start.empty())
                return {};
            if (!forWriting && !writeFolder.empty())
                fallback = writeFolder + "/" + absolute;
            absolute = start + "/" + absolute;
        }
        if (forWriting)
        {
            // A skin's scripts write into its data folder alone; an engine no skin owns, into
            // the roots it was given. Never the skin's folder or the product's folders.
            if (writesConfined)
                allowed = {writeFolder};
            else
                allowed = roots;
        }
        else
        {
            allowed = roots;
            if (!baseFolder.empty())
                allowed.push_back(baseFolder);
            if (!writeFolder.empty())
                allowed.push_back(writeFolder);
            withProductFolders = productFolders;
        }
    }
    if (absolute.size() >= PATH_MAX)
        return {};
    // The product's folders are asked each time: a setting may redirect them.
    if (withProductFolders)
        for (std::string& folder : GetScriptFileRoots())
            if (IsAbsolute(folder))
                allowed.push_back(std::move(folder));

    std::string file = ResolveAbsolute(absolute);
    struct stat info{};
    // The write folder's file is taken only when it exists. If both are missing, the path in the
    // start folder stays, so the caller's open fails on the place the script meant.
    if (!fallback.empty() && (file.empty() || lstat(file.c_str(), &info) != 0))
        if (std::string other = ResolveAbsolute(fallback); !other.empty() && lstat(other.c_str(), &info) == 0)
            file = std::move(other);
    if (file.empty())
        return {};
    // Roots are stored as written, so their links are resolved here, at each check. A root that
    // does not exist resolves to an empty string and matches nothing.
    for (const std::string& root : allowed)
        if (IsInside(file, RealPath(root)))
            return file;
    return {};
}

std::string CScriptFileRoots::ResolveForScript(AngelScript::asIScriptEngine* engine, const std::string& path,
                                               bool forWriting)
{
    const CScriptFileRoots* roots = Of(engine);
    // A path with a NUL would be cut short by the file functions: refused whole.
    std::string resolved = roots != nullptr && path.find('\0') == std::string::npos
                               ? roots->Resolve(path.c_str(), forWriting)
                               : std::string();
    // An empty result turns into a script exception here, so callers need not raise one
    // themselves. Without an active context the empty string is the only sign.
    if (resolved.empty())
        if (AngelScript::asIScriptContext* context = AngelScript::asGetActiveContext())
            context->SetException(ScriptFileAccessDeniedText);
    return resolved;
}

bool CScriptFileRoots::Charge(std::uint64_t bytes, const std::string& path)
{
    std::string folder;
    {
        std::lock_guard<std::mutex> guard(lock);
        // An engine without a write folder or quota is not metered, and each charge succeeds.
        if (writeFolder.empty() || quota == nullptr)
            return true;
        if (quota->Charge(bytes))
            return true;
        // One warning for each time the quota runs out. Release arms it again once the charged
        // total is below the limit.
        if (quotaLogged)
            return false;
        quotaLogged = true;
        folder = writeFolder;
    }
    // The write fails in its result, which the script may check: a warning, not a failed skin.
    AngelScript::asIScriptContext* context = AngelScript::asGetActiveContext();
    // The lock is no longer held while the message is built and logged. Shifting right by 20 turns
    // bytes into MiB: 67108864 becomes 64.
    LogScriptWarning(context != nullptr ? context->GetEngine() : nullptr,
                     "write '" + path + "': the skin's data folder '" + folder + "' would pass its quota of " +
                         std::to_string(AppEngine::SkinDataQuotaBytes >> 20) + " MiB: nothing is written");
    return false;
}

void CScriptFileRoots::Release(std::uint64_t bytes)
{
    std::lock_guard<std::mutex> guard(lock);
    if (quota == nullptr)
        return;
    quota->Release(bytes);
    if (quota->GetCharged() < AppEngine::SkinDataQuotaBytes)
        quotaLogged = false;
}

bool CScriptFileRoots::ChargeForScript(std::uint64_t bytes, const std::string& path)
{
    AngelScript::asIScriptContext* context = AngelScript::asGetActiveContext();
    CScriptFileRoots* roots = context != nullptr ? Of(context->GetEngine()) : nullptr;
    // Without an active context there is nothing to charge, so the call counts as granted.
    return roots == nullptr || roots->Charge(bytes, path);
}

std::uint64_t CScriptFileRoots::ChargeOf(const std::string& path)
{
    return AppEngine::SkinDataChargeOf(path);
}

// Settles a write whose size was not known beforehand. before is what the file was charged
// already, advance what was charged ahead of the write. With 4096 each and a final cost of 12288,
// another 4096 is charged; with a final cost of 5000, 3192 goes back.
bool CScriptFileRoots::SettleForScript(const std::string& path, std::uint64_t before, std::uint64_t advance)
{
    const std::uint64_t after = ChargeOf(path);
    const std::uint64_t paid = before + advance;
    if (after <= paid)
    {
        ReleaseForScript(paid - after);
        return true;
    }
    if (ChargeForScript(after - paid, path))
        return true;
    // Over the quota: what was written goes again.
    unlink(path.c_str());
    // The file is deleted, so its earlier charge is returned along with the advance.
    ReleaseForScript(before + advance);
    return false;
}

void CScriptFileRoots::ReleaseForScript(std::uint64_t bytes)
{
    AngelScript::asIScriptContext* context = AngelScript::asGetActiveContext();
    if (CScriptFileRoots* roots = context != nullptr ? Of(context->GetEngine()) : nullptr)
        roots->Release(bytes);
}

void CScriptFileRoots::ReportRefusal(const char* what, const std::string& path, const std::string& reason)
{
    const std::string text = std::string(what) + " '" + path + "': " + reason;
    AngelScript::asIScriptContext* context = AngelScript::asGetActiveContext();
    LogScriptError(context != nullptr ? context->GetEngine() : nullptr, text);
}

bool CScriptFileRoots::CheckFileForScript(const char* what, const std::string& path, const std::string& resolved,
                                          std::size_t maxBytes)
{
    const CoreUtilities::EFileReadResult checked = CoreUtilities::CheckRegularFile(resolved.c_str(), maxBytes);
    // A missing file also gives false but is not reported, so a script may probe for files without
    // filling the log.
    if (checked != CoreUtilities::EFileReadResult::Ok && checked != CoreUtilities::EFileReadResult::Missing)
        ReportRefusal(what, path, CoreUtilities::DescribeFileReadResult(checked));
    return checked == CoreUtilities::EFileReadResult::Ok;
}

void SetScriptFileRoots(const std::vector<std::string>& roots)
{
    std::lock_guard<std::mutex> guard(ProductFolders().lock);
    ProductFolders().folders = roots;
}

void ResetScriptFileRoots()
{
    std::lock_guard<std::mutex> guard(ProductFolders().lock);
    ProductFolders().folders.reset();
}

std::vector<std::string> GetScriptFileRoots()
{
    {
        std::lock_guard<std::mutex> guard(ProductFolders().lock);
        if (ProductFolders().folders)
            return *ProductFolders().folders;
    }
    // Asked after the lock has been released, and anew on each call, so the result is not cached
    // here.
    return AppEngine::GetProductFolders();
}

} // namespace Velmo::AngelScriptEngine
