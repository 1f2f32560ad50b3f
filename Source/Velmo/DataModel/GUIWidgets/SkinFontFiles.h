#pragma once

// Font files that skins add for their texts. They are registered as application fonts of the
// process's font configuration (never installed for other programs), counted per path, and
// dropped again when the last skin that added one lets it go. Paths are UTF-8, any
// characters. Thread-safe.

#include <string>

namespace Velmo::Core
{
class IMessageLog;
}

namespace Velmo::AppEngine
{

class CSkinFontFiles
{
public:
    // False, with an error in the log (when given), for a file that is missing or no font.
    static bool Add(const std::string& path, Core::IMessageLog* log);
    // Drops one registration; the font leaves the configuration with the last one.
    static void Remove(const std::string& path);
    // Whether the font configuration holds the file as an application font (for tests).
    static bool IsRegistered(const std::string& path);
};

} // namespace Velmo::AppEngine
