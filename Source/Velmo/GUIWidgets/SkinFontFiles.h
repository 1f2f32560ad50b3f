#pragma once

// Font files that skins add for their texts. Each is read whole (up to MaxSkinFontFileBytes)
// into sealed memory of the process, and that copy is registered as an application font of
// the process's font configuration (never installed for other programs): a later change of
// the file (a script that truncates it) cannot reach the font library. Counted per path, and
// dropped again when the last skin that added one lets it go. Paths are UTF-8, any
// characters. Thread-safe.

#include <cstddef>
#include <cstdint>
#include <string>

namespace Velmo::Core
{
class IMessageLog;
}

namespace Velmo::AppEngine
{

// The largest font file a skin loads.
inline constexpr std::size_t MaxSkinFontFileBytes = std::size_t(64) << 20;

class CSkinFontFiles
{
public:
    // False, with an error in the log (when given), for a file that is missing or no font.
    static bool Add(const std::string& path, Core::IMessageLog* log);
    // Drops one registration; the font leaves the configuration with the last one.
    static void Remove(const std::string& path);
    // What registering the font file takes in memory, measured before the font library sees
    // it: the file plus what the library inflates it to (a WOFF's declared table sizes, a
    // WOFF2's declared font size, a gzip-compressed font's inflated size, counted only up to
    // `cap`). More than `cap` when it would pass it; -1 when the file cannot be read or is
    // compressed in a way that is not measured (bzip2, LZW): such a file is not loaded.
    static std::int64_t MemoryBytes(const std::string& path, std::int64_t cap);
    // Whether the font configuration holds the file's copy as an application font (for tests).
    static bool IsRegistered(const std::string& path);
};

} // namespace Velmo::AppEngine
