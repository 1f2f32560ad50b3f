/*
 * Turns the raw bytes of a dropped file list into separate path strings. Read fetches the buffer
 * from the clipboard and passes it to Parse, which takes the list offset and the wide flag from
 * the header, has Split cut the list at its nulls in units of the chosen width, then checks the
 * paths one by one. Refusals in Parse go through Fail, so the caller gets none of the paths
 * collected before the fault.
 */
#include "Velmo/GUI/DroppedFileList.h"

#include <cstring>
#include <memory>

#include "Velmo/Core/ConstBuffer.h"
#include "Velmo/Core/MessageLog.h"
#include "Velmo/System/Clipboard.h"
#include "Velmo/System/Utf16Converter.h"

namespace Velmo::GUI
{

namespace
{
constexpr const char* kFileDropType = "Velmo::Win32::CF_HDROP";
// DROPFILES: offset of the list, drop point (x, y), non-client flag, wide flag; 32 bits each.
constexpr size_t kHeaderSize = 20;

uint32_t ReadU32(const unsigned char* bytes)
{
    // Copying avoids an unaligned read; the caller must guarantee four readable bytes.
    uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// Drive-letter, UNC or rooted path.
template <class Char>
bool IsAbsolute(const std::basic_string<Char>& path)
{
    if (path[0] == Char('/') || path[0] == Char('\\'))
        return true;
    const bool letter = (path[0] >= Char('A') && path[0] <= Char('Z')) || (path[0] >= Char('a') && path[0] <= Char('z'));
    // The length test must precede the reads of path[1] and path[2]. "C:\" is the shortest drive
    // path accepted; "C:a.txt" is refused, as it depends on the drive's current directory.
    return path.size() >= 3 && letter && path[1] == Char(':') && (path[2] == Char('\\') || path[2] == Char('/'));
}

template <class Char>
bool HasControl(const std::basic_string<Char>& path)
{
    // The cast makes a negative char large: byte 0xE9 held as -23 becomes 0xFFFFFFE9, so non-ASCII
    // bytes are not taken for control codes.
    for (Char c : path)
        if (static_cast<uint32_t>(c) < 0x20 || c == Char(0x7F))
            return true;
    return false;
}

bool IsValidUtf16(const std::u16string& path)
{
    for (size_t i = 0; i < path.size(); ++i)
    {
        const char16_t c = path[i];
        // A high surrogate needs a low one right after it, as in D83D DE00; the extra step then
        // skips the low half, which would otherwise be refused as unpaired.
        if (c >= 0xD800 && c <= 0xDBFF)
        {
            if (i + 1 >= path.size() || path[i + 1] < 0xDC00 || path[i + 1] > 0xDFFF)
                return false;
            ++i;
        }
        else if (c >= 0xDC00 && c <= 0xDFFF)
            return false;
    }
    return true;
}

bool Fail(std::vector<std::string>& paths, const char* why, Core::IMessageLog* log)
{
    paths.clear();
    if (log != nullptr)
        log->LogMessage(Core::IMessageLog::MessageWarning, (std::string("Dropped file list refused: ") + why).c_str(), 0);
    return false;
}

// Splits the units after the header into paths; false when the list is not terminated.
template <class Char>
bool Split(const unsigned char* bytes, size_t count, std::vector<std::basic_string<Char>>& out)
{
    // Positions count units, not bytes. For "C:\a", null, "D:\b", null, null (count 11) the paths
    // are units 0 to 3 and 5 to 8, and the null at 10 ends the list.
    size_t start = 0;
    for (;;)
    {
        // Reached when the data stops right after a path's null, without the closing empty path.
        if (start >= count)
            return false;
        size_t end = start;
        Char unit{};
        for (; end < count; ++end)
        {
            std::memcpy(&unit, bytes + end * sizeof(Char), sizeof(Char));
            if (unit == Char(0))
                break;
        }
        if (end >= count)
            return false;
        if (end == start)
            return true;
        std::basic_string<Char> path(end - start, Char(0));
        std::memcpy(path.data(), bytes + start * sizeof(Char), (end - start) * sizeof(Char));
        out.push_back(std::move(path));
        // Tested after the push, so exactly kMaxPaths paths pass and one more fails.
        if (out.size() > CDroppedFileList::kMaxPaths)
            return false;
        start = end + 1;
    }
}

} // namespace

bool CDroppedFileList::Parse(const void* data, int64_t size, std::vector<std::string>& paths, Core::IMessageLog* log)
{
    paths.clear();
    if (data == nullptr || size < int64_t(kHeaderSize))
        return Fail(paths, "shorter than its header", log);
    const auto* bytes = static_cast<const unsigned char*>(data);
    const uint32_t offset = ReadU32(bytes);
    const uint32_t wide = ReadU32(bytes + 16);
    if (offset < kHeaderSize || int64_t(offset) >= size)
        return Fail(paths, "list offset outside the data", log);
    const size_t available = size_t(size - int64_t(offset));
    if (wide != 0)
    {
        std::vector<std::u16string> wides;
        // Halving drops an odd last byte, so no unit is read partly outside the data.
        if (!Split<char16_t>(bytes + offset, available / 2, wides))
            return Fail(paths, "list not terminated or too long", log);
        System::CUtf16Converter converter;
        for (const std::u16string& path : wides)
        {
            if (path.size() > kMaxPathLength || !IsAbsolute(path) || HasControl(path) || !IsValidUtf16(path))
                return Fail(paths, "bad path", log);
            paths.emplace_back(converter.ToUtf8(path.c_str()));
        }
    }
    else
    {
        std::vector<std::string> narrow;
        if (!Split<char>(bytes + offset, available, narrow))
            return Fail(paths, "list not terminated or too long", log);
        for (std::string& path : narrow)
        {
            if (path.size() > kMaxPathLength || !IsAbsolute(path) || HasControl(path))
                return Fail(paths, "bad path", log);
            paths.push_back(std::move(path));
        }
    }
    // Split accepts a list whose first unit is null, so zero paths must be caught here.
    if (paths.empty())
        return Fail(paths, "empty list", log);
    return true;
}

bool CDroppedFileList::Read(System::IClipboard& clipboard, std::vector<std::string>& paths, Core::IMessageLog* log)
{
    paths.clear();
    std::unique_ptr<Core::IConstBuffer> buffer(clipboard.GetData(kFileDropType));
    if (!buffer)
        return false;
    return Parse(buffer->GetData(), buffer->GetSize(), paths, log);
}

} // namespace Velmo::GUI
