#include "Velmo/GUIWidgets/SkinFontFiles.h"

#include "Velmo/Core/MessageLog.h"
#include "Velmo/System/SafeFileRead.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <zlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace Velmo::AppEngine
{

namespace
{
// A font file's bytes in a sealed memory file of the process; fontconfig and the font
// library read it as "/proc/self/fd/<n>". Nothing outside the process (a script that
// truncates the skin's file, another program) can change or shrink what the font library
// maps.
struct SFont
{
    int count = 0;
    int fd = -1;
    std::string registered;
};

struct SRegistry
{
    std::mutex mutex;
    std::map<std::string, SFont> fonts;
    // Descriptor numbers that named a font once: the text layer caches faces by file name,
    // so a later font never takes such a name again while numbers are left.
    std::set<int> usedNumbers;
};

SRegistry& Registry()
{
    static SRegistry* registry = new SRegistry;
    return *registry;
}

const FcChar8* Utf8(const std::string& path)
{
    return reinterpret_cast<const FcChar8*>(path.c_str());
}

// A new descriptor number for `fd` when its number named a font before; -1 on failure.
int FreshNumber(SRegistry& registry, int fd)
{
    if (registry.usedNumbers.count(fd) == 0)
        return fd;
    const int fresh = fcntl(fd, F_DUPFD_CLOEXEC, *registry.usedNumbers.rbegin() + 1);
    if (fresh < 0)
        return fd; // out of numbers: a reused name may show a cached face, never bad memory
    close(fd);
    return fresh;
}

// The file's bytes in a sealed memory file; -1 (with `why`) when it cannot be read.
int CopyToMemory(SRegistry& registry, const std::string& path, std::string& why)
{
    std::string bytes;
    const CoreUtilities::EFileReadResult read = CoreUtilities::ReadRegularFile(path.c_str(), MaxSkinFontFileBytes, bytes);
    if (read != CoreUtilities::EFileReadResult::Ok)
    {
        why = CoreUtilities::DescribeFileReadResult(read);
        return -1;
    }
    int fd = memfd_create("skin font", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
    {
        why = "no memory file";
        return -1;
    }
    std::size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
        {
            close(fd);
            why = "no memory for the font";
            return -1;
        }
        done += static_cast<std::size_t>(wrote);
    }
    fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    return FreshNumber(registry, fd);
}
} // namespace

bool CSkinFontFiles::Add(const std::string& path, Core::IMessageLog* log)
{
    SRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.fonts.find(path);
    if (found != registry.fonts.end())
    {
        ++found->second.count;
        return true;
    }
    std::string why;
    const int fd = CopyToMemory(registry, path, why);
    SFont font;
    font.count = 1;
    font.fd = fd;
    font.registered = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || !FcConfigAppFontAddFile(nullptr, Utf8(font.registered)))
    {
        if (fd >= 0)
            close(fd);
        if (log)
            log->LogMessage(Core::IMessageLog::MessageError,
                            ("Cannot add the font file " + path + (why.empty() ? "" : ": " + why)).c_str(), 0);
        return false;
    }
    registry.usedNumbers.insert(fd);
    registry.fonts.emplace(path, font);
    return true;
}

void CSkinFontFiles::Remove(const std::string& path)
{
    SRegistry& registry = Registry();
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto found = registry.fonts.find(path);
    if (found == registry.fonts.end() || --found->second.count > 0)
        return;
    const int fd = found->second.fd;
    registry.fonts.erase(found);
    // Fontconfig drops application fonts only all at once: the others are added back.
    FcConfigAppFontClear(nullptr);
    for (const auto& entry : registry.fonts)
        FcConfigAppFontAddFile(nullptr, Utf8(entry.second.registered));
    // Faces the font library still holds keep their own mapping of the memory file.
    close(fd);
}

namespace
{
std::uint32_t BigEndian32(const std::string& bytes, std::size_t at)
{
    if (at + 4 > bytes.size())
        return 0;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return (std::uint32_t(b[0]) << 24) | (std::uint32_t(b[1]) << 16) | (std::uint32_t(b[2]) << 8) | b[3];
}

std::uint32_t BigEndian16(const std::string& bytes, std::size_t at)
{
    if (at + 2 > bytes.size())
        return 0;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    return (std::uint32_t(b[0]) << 8) | b[1];
}

// A WOFF file's font as the library rebuilds it: the larger of its declared size and its
// tables' declared sizes (each padded to four bytes) with their directory, plus the metadata.
std::int64_t WoffInflatedBytes(const std::string& bytes)
{
    const std::uint32_t tables = BigEndian16(bytes, 12);
    std::int64_t sum = 12 + 16 * std::int64_t(tables);
    for (std::uint32_t i = 0; i < tables; ++i)
        sum += (std::int64_t(BigEndian32(bytes, 44 + 20 * std::size_t(i) + 12)) + 3) & ~std::int64_t(3);
    return std::max<std::int64_t>(sum, BigEndian32(bytes, 16)) + BigEndian32(bytes, 36);
}

// What gzip data inflates to, counted up to `cap` (past it: cap + 1); -1 when it is broken.
std::int64_t GzipInflatedBytes(const std::string& bytes, std::int64_t cap)
{
    z_stream stream{};
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return -1;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    unsigned char out[65536];
    std::int64_t total = 0;
    int result = Z_OK;
    while (result == Z_OK && total <= cap)
    {
        stream.next_out = out;
        stream.avail_out = sizeof out;
        result = inflate(&stream, Z_NO_FLUSH);
        total += std::int64_t(sizeof out - stream.avail_out);
        // Concatenated members inflate too.
        if (result == Z_STREAM_END && stream.avail_in > 0 && inflateReset(&stream) == Z_OK)
            result = Z_OK;
        if (result == Z_BUF_ERROR && stream.avail_in == 0)
            break;
    }
    inflateEnd(&stream);
    if (total > cap)
        return cap + 1;
    return result == Z_STREAM_END || result == Z_OK || result == Z_BUF_ERROR ? total : -1;
}
} // namespace

std::int64_t CSkinFontFiles::MemoryBytes(const std::string& path, std::int64_t cap)
{
    std::string bytes;
    if (CoreUtilities::ReadRegularFile(path.c_str(), MaxSkinFontFileBytes, bytes) != CoreUtilities::EFileReadResult::Ok)
        return -1;
    const std::int64_t size = std::int64_t(bytes.size());
    const std::string signature = bytes.substr(0, 4);
    if (signature == "wOFF")
        return size + WoffInflatedBytes(bytes);
    if (signature == "wOF2")
        return size + BigEndian32(bytes, 16);
    if (bytes.size() >= 2 && bytes[0] == '\x1f' && bytes[1] == '\x8b')
    {
        const std::int64_t inflated = GzipInflatedBytes(bytes, cap);
        return inflated < 0 ? -1 : size + inflated;
    }
    if (signature.compare(0, 3, "BZh") == 0 || (bytes.size() >= 2 && bytes[0] == '\x1f' && bytes[1] == '\x9d'))
        return -1;
    return size;
}

bool CSkinFontFiles::IsRegistered(const std::string& path)
{
    std::string registered;
    {
        SRegistry& registry = Registry();
        std::lock_guard<std::mutex> lock(registry.mutex);
        auto found = registry.fonts.find(path);
        if (found == registry.fonts.end())
            return false;
        registered = found->second.registered;
    }
    FcFontSet* set = FcConfigGetFonts(nullptr, FcSetApplication);
    if (!set)
        return false;
    for (int i = 0; i < set->nfont; ++i)
    {
        FcChar8* file = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file &&
            registered == reinterpret_cast<const char*>(file))
            return true;
    }
    return false;
}

} // namespace Velmo::AppEngine
