#pragma once

// Where a preset that the product saved into the user's presets folder landed, for tests that
// drive the module in-process (its known folders are its own, not the test's): the file of
// that name under a "Presets" folder in the documents of the user's home ($HOME, or the home
// the password database names). "" when there is none.

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace Velmo::Tests
{

inline std::string FindSavedPreset(const std::string& fileName)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> homes;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/')
        homes.emplace_back(home);
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr)
        homes.emplace_back(entry->pw_dir);
    for (const fs::path& home : homes)
    {
        std::error_code error;
        const fs::path documents = home / "Documents";
        // The maker's and the product's folders, then "Presets": a few levels only.
        fs::recursive_directory_iterator walk(documents, fs::directory_options::skip_permission_denied, error);
        for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error))
        {
            if (walk.depth() > 3)
                walk.disable_recursion_pending();
            if (walk->path().filename() == fileName && walk->path().parent_path().filename() == "Presets")
                return walk->path().string();
        }
    }
    return std::string();
}

} // namespace Velmo::Tests
