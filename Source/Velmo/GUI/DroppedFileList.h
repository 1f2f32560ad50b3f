#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Velmo::Core
{
class IMessageLog;
}
namespace Velmo::System
{
class IClipboard;
}

namespace Velmo::GUI
{

// Reads the file list of a drop ("Velmo::Win32::CF_HDROP": a DROPFILES header, then
// null-terminated paths ending with an empty one) as UTF-8 paths. The whole list is checked
// before anything is handed out: the header and its offset must lie inside the data, the list
// must be terminated inside it, and every path must be non-empty, absolute, free of control
// characters and (for wide lists) valid UTF-16. Any fault fails the whole list (false, `paths`
// empty) and a warning to `log` when given: a receiver never acts on part of a damaged list.
class CDroppedFileList
{
public:
    static constexpr size_t kMaxPaths = 4096;
    static constexpr size_t kMaxPathLength = 32767;

    static bool Parse(const void* data, int64_t size, std::vector<std::string>& paths,
                      Core::IMessageLog* log = nullptr);
    // The list the clipboard (or dropped data) holds; false when there is none or it is damaged.
    static bool Read(System::IClipboard& clipboard, std::vector<std::string>& paths, Core::IMessageLog* log = nullptr);
};

} // namespace Velmo::GUI
