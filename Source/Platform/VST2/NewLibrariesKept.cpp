#include "Platform/VST2/NewLibrariesKept.h"

#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#if defined(__SANITIZE_THREAD__)
#define VELMO_KEEP_NEW_LIBRARIES 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELMO_KEEP_NEW_LIBRARIES 1
#endif
#endif

#if defined(VELMO_KEEP_NEW_LIBRARIES)
// The tool's own options and its dlclose (which then checks that no ignored library went);
// weak, so that a runtime without them leaves the defaults and the next dlclose.
extern "C" const char* __tsan_default_options() __attribute__((weak));
extern "C" int __interceptor_dlclose(void* handle) __attribute__((weak));
#endif

namespace Velmo::Platform::VST2
{

#if defined(VELMO_KEEP_NEW_LIBRARIES)

namespace
{

std::vector<std::string> LoadedLibraries()
{
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && *info->dlpi_name)
                static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
            return 0;
        },
        &names);
    std::sort(names.begin(), names.end());
    return names;
}

// RTLD_NOLOAD|RTLD_NODELETE loads nothing: it marks a loaded library as never unloaded.
// The reference it adds is never dropped, which makes no difference then.
void KeepLoaded(const std::string& name)
{
    dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

// The path of the suppressions file in the tool's options: TSAN_OPTIONS after the program's
// defaults, the last "suppressions=" winning (options part at white space, ':' or ',').
std::string SuppressionsPath()
{
    std::string options = __tsan_default_options != nullptr ? __tsan_default_options() : "";
    if (const char* set = std::getenv("TSAN_OPTIONS"))
        options = options + " " + set;
    std::string path;
    size_t at = 0;
    while (at < options.size())
    {
        const size_t end = std::min(options.find_first_of(" \t\n:,", at), options.size());
        const std::string option = options.substr(at, end - at);
        if (option.rfind("suppressions=", 0) == 0)
            path = option.substr(13);
        at = end + 1;
    }
    if (path.size() >= 2 && (path.front() == '"' || path.front() == '\'') && path.back() == path.front())
        path = path.substr(1, path.size() - 2);
    return path;
}

// The patterns of the `called_from_lib:` suppressions.
std::vector<std::string> IgnoredLibraryPatterns()
{
    std::vector<std::string> patterns;
    const std::string path = SuppressionsPath();
    if (path.empty())
        return patterns;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
    {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, 16, "called_from_lib:") != 0)
            continue;
        std::string pattern = line.substr(start + 16);
        pattern.erase(pattern.find_last_not_of(" \t\r") + 1);
        if (!pattern.empty())
            patterns.push_back(pattern);
    }
    return patterns;
}

// The tool's matching of a suppression's pattern: '*' matches any run of characters, a
// leading '^' or trailing '$' anchors the pattern, and otherwise it may match anywhere.
bool PatternMatches(std::string pattern, const std::string& name)
{
    const bool anchoredStart = !pattern.empty() && pattern.front() == '^';
    const bool anchoredEnd = !pattern.empty() && pattern.back() == '$';
    if (anchoredStart)
        pattern.erase(0, 1);
    if (anchoredEnd)
        pattern.pop_back();
    std::vector<std::string> parts;
    std::istringstream split(pattern);
    for (std::string part; std::getline(split, part, '*');)
        parts.push_back(part);
    if (!pattern.empty() && pattern.back() == '*')
        parts.emplace_back();
    size_t at = 0;
    for (size_t i = 0; i < parts.size(); ++i)
    {
        const bool last = i + 1 == parts.size();
        size_t found = 0;
        if (i == 0 && anchoredStart)
            found = name.compare(0, parts[i].size(), parts[i]) == 0 ? 0 : std::string::npos;
        else if (last && anchoredEnd)
            found = name.size() >= at + parts[i].size() &&
                            name.compare(name.size() - parts[i].size(), parts[i].size(), parts[i]) == 0
                        ? name.size() - parts[i].size()
                        : std::string::npos;
        else
            found = name.find(parts[i], at);
        if (found == std::string::npos)
            return false;
        at = found + parts[i].size();
    }
    return true;
}

// Marks every loaded library that a `called_from_lib:` suppression names as never unloaded,
// once each: the tool stops the process when such a library goes.
void KeepIgnoredLibraries()
{
    // Never destroyed: libraries are still closed after the program's static objects went.
    static const auto* const patterns = new std::vector<std::string>(IgnoredLibraryPatterns());
    if (patterns->empty())
        return;
    static std::mutex lock;
    static auto* const kept = new std::set<std::string>;
    const std::lock_guard<std::mutex> guard(lock);
    for (const std::string& name : LoadedLibraries())
        if (kept->count(name) == 0 && std::any_of(patterns->begin(), patterns->end(), [&](const std::string& pattern) {
                return PatternMatches(pattern, name);
            }))
        {
            KeepLoaded(name);
            kept->insert(name);
        }
}

} // namespace

CNewLibrariesKept::CNewLibrariesKept() : before(LoadedLibraries()) {}

CNewLibrariesKept::~CNewLibrariesKept()
{
    for (const std::string& name : LoadedLibraries())
        if (!std::binary_search(before.begin(), before.end(), name))
            KeepLoaded(name);
}

#else

CNewLibrariesKept::CNewLibrariesKept() = default;
CNewLibrariesKept::~CNewLibrariesKept() = default;

#endif

} // namespace Velmo::Platform::VST2

#if defined(VELMO_KEEP_NEW_LIBRARIES)

// Every dlclose of the process comes here first (the tool's own is a weak definition), so a
// library a plug-in loads and drops inside one call is kept too: a closed DPF editor asked for
// its size builds a whole user interface and its GL context and tears them down again, and
// Mesa unloads its driver with the last one.
extern "C" int dlclose(void* handle) noexcept
{
    Velmo::Platform::VST2::KeepIgnoredLibraries();
    using Close = int (*)(void*);
    static const Close next =
        __interceptor_dlclose != nullptr ? __interceptor_dlclose : reinterpret_cast<Close>(dlsym(RTLD_NEXT, "dlclose"));
    return next(handle);
}

#endif
