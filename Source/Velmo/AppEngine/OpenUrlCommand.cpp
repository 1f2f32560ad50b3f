/*
 * Decides whether a piece of model text may be handed to the desktop's opener, and hands it over.
 * Execute passes the connected string's text to GetOpenableTarget, which either yields the exact
 * target or a reason that is logged. Web addresses are judged by their text alone, while file
 * addresses are decoded, resolved on disk and compared with the folders from GetOpenUrlFolders.
 * Those folders and the launcher live in one process-wide settings object whose mutex is held only
 * while they are read or replaced, never while something is opened.
 */
#include "Velmo/AppEngine/OpenUrlCommand.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "Platform/Shell/KnownFolders.h"
#include "Velmo/System/KnownFolderPaths.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/System/Shell.h"

namespace Velmo::AppEngine
{

namespace
{

// The lock guards the other three members, so each access to them takes it first.
struct SOpenUrlSettings
{
    std::mutex lock;
    // Tells a list that was set to empty, which refuses every file address, from one never set,
    // which means the product folders.
    bool foldersSet = false;
    std::vector<std::string> folders;
    UrlLauncher launcher;
};

SOpenUrlSettings& Settings()
{
    // Built on the first call, so code running during static initialization in another source can
    // use it too.
    static SOpenUrlSettings settings;
    return settings;
}

// The prefix must be in lower case, because only the text's letters are folded. Folding covers
// ASCII A to Z and ignores the locale.
bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    const std::size_t length = std::strlen(prefix);
    if (text.size() < length)
        return false;
    for (std::size_t i = 0; i < length; ++i)
    {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

bool HasBlankOrControl(const std::string& text)
{
    // Read as unsigned so that the bytes of UTF-8 letters, 0x80 and up, do not turn negative and
    // count as control characters.
    for (const unsigned char c : text)
        if (c <= 0x20 || c == 0x7f)
            return true;
    return false;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Decodes once, left to right: "%2F" gives 2 * 16 + 15 = 47, a slash, and "%2541" gives "%41". On
// false, `out` may hold the part decoded so far.
bool PercentDecode(const std::string& text, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            out += text[i];
            continue;
        }
        // An escape cut short by the end of the text gets -1 for the missing digit. "%00" is
        // refused as well, since a zero byte would end the path early once it is passed as a C
        // string.
        const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0 || (high == 0 && low == 0))
            return false;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

// The path with links and dots resolved; false when it does not exist.
bool Resolve(const std::string& path, std::string& resolved)
{
    // Given a null buffer, realpath allocates the result with malloc, hence free as the deleter.
    std::unique_ptr<char, decltype(&std::free)> real(realpath(path.c_str(), nullptr), &std::free);
    if (!real)
        return false;
    resolved = real.get();
    return true;
}

// Both paths must already be resolved, as this compares text only. The slash after the prefix
// matters: with folder "/data/skins", the path "/data/skins2/a" has '2' at index 11 and is
// outside. A folder is not inside itself, except that "/" accepts every path.
bool IsInside(const std::string& path, const std::string& folder)
{
    if (folder.empty())
        return false;
    if (folder == "/")
        return true;
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

} // namespace

void SetOpenUrlFolders(const std::vector<std::string>& folders)
{
    SOpenUrlSettings& settings = Settings();
    std::lock_guard<std::mutex> guard(settings.lock);
    settings.folders = folders;
    settings.foldersSet = true;
}

std::vector<std::string> GetOpenUrlFolders()
{
    // The list is copied under the lock, and the lock is released before the default folders are
    // asked of the system.
    SOpenUrlSettings& settings = Settings();
    {
        std::lock_guard<std::mutex> guard(settings.lock);
        if (settings.foldersSet)
            return settings.folders;
    }
    // By default: the product's data folder, the user's data folder and documents folder.
    return GetProductFolders();
}

std::vector<std::string> GetProductFolders()
{
    std::vector<std::string> folders;
    // Takes over the buffer and frees it even when the call failed or gave an empty path.
    const auto add = [&folders](char* text, bool ok)
    {
        if (ok && text != nullptr && *text != '\0')
            folders.emplace_back(text);
        delete[] text;
    };
    char* text = nullptr;
    bool ok = System::GetModuleDataFolderPath(text);
    add(text, ok);
    // Reset before each call, because `add` has freed the old buffer and a call that leaves the
    // pointer alone would otherwise have it freed twice.
    text = nullptr;
    ok = System::GetUserAppDataFolderPath(nullptr, text, false);
    add(text, ok);
    text = nullptr;
    ok = System::GetUserDocumentsFolderPath(nullptr, text, false);
    add(text, ok);
    return folders;
}

UrlLauncher SetUrlLauncher(UrlLauncher launcher)
{
    SOpenUrlSettings& settings = Settings();
    std::lock_guard<std::mutex> guard(settings.lock);
    UrlLauncher previous = std::move(settings.launcher);
    settings.launcher = std::move(launcher);
    return previous;
}

// The order of checks runs from the text to the disk: nothing is looked up for an address whose
// form is already refused. `target` is empty whenever false is returned.
bool GetOpenableTarget(const char* text, std::string& target, std::string& reason)
{
    target.clear();
    const std::string url = text != nullptr ? text : "";
    if (url.empty())
    {
        reason = "empty address";
        return false;
    }
    if (url[0] == '"' || url[0] == '\'')
    {
        reason = "an address never begins with a quote";
        return false;
    }
    if (HasBlankOrControl(url))
    {
        reason = "blank or control character in the address";
        return false;
    }
    for (const char* scheme : {"http://", "https://"})
        if (StartsWithNoCase(url, scheme))
        {
            const std::size_t hostStart = std::strlen(scheme);
            if (hostStart >= url.size() || url[hostStart] == '/' || url[hostStart] == '?' || url[hostStart] == '#')
            {
                reason = "no host";
                return false;
            }
            target = url;
            return true;
        }
    if (!StartsWithNoCase(url, "file://"))
    {
        reason = "only http, https and file addresses are opened";
        return false;
    }
    std::string rest = url.substr(7);
    if (StartsWithNoCase(rest, "localhost/"))
        rest = rest.substr(9);
    if (rest.empty() || rest[0] != '/')
        reason = "a file address with a host other than localhost";
    std::string path;
    // '?' and '#' are looked for before decoding, so a file with such a character in its name can
    // still be given as "%3F" or "%23".
    if (reason.empty() && (rest.find_first_of("?#") != std::string::npos || !PercentDecode(rest, path)))
        reason = "malformed file address";
    std::string resolved;
    if (reason.empty() && (path.size() >= PATH_MAX || !Resolve(path, resolved)))
        reason = "no such file";
    if (!reason.empty())
        return false;
    for (const std::string& folder : GetOpenUrlFolders())
    {
        std::string root;
        // The allowed folder is resolved too, or one reached through a link would never match the
        // resolved file. A folder that does not exist is passed over.
        if (Resolve(folder, root) && IsInside(resolved, root))
        {
            target = resolved;
            return true;
        }
    }
    reason = "the file lies outside the product's and the user's folders";
    return false;
}

void COpenUrlFunctionWrapperCommand::Execute()
{
    if (url == nullptr)
        return;
    const char* text = url->GetValue();
    std::string target, reason;
    if (!GetOpenableTarget(text, target, reason))
    {
        if (log != nullptr)
            log->LogMessage(1, ("Cannot open '" + std::string(text != nullptr ? text : "") + "': " + reason).c_str(),
                            0);
        return;
    }
    // The launcher is copied and then called without the lock, so it may itself call
    // SetUrlLauncher or SetOpenUrlFolders without a deadlock.
    UrlLauncher launcher;
    {
        SOpenUrlSettings& settings = Settings();
        std::lock_guard<std::mutex> guard(settings.lock);
        launcher = settings.launcher;
    }
    if (launcher)
        launcher(target);
    else
        System::ShellOpen(target.c_str(), nullptr);
}

} // namespace Velmo::AppEngine
