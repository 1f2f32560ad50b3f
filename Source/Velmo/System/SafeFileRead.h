#pragma once

#include <cstddef>
#include <string>

namespace Velmo::Core
{
class IMessageLog;
}

namespace Velmo::CoreUtilities
{

// Reading of files named by outside input (skins, their includes, fonts, pictures, scripts):
// the file is opened without waiting (a FIFO or a device never blocks the caller for a peer),
// must be a regular file (links are followed to their target) and is read whole only when
// it is no larger than the cap. Any thread; no shared state.

enum class EFileReadResult
{
    Ok,
    Missing,      // nothing there, or no permission
    NotRegular,   // a folder, FIFO, socket or device
    TooLarge,     // larger than the cap
    ReadError,    // it changed or failed while being read
};

// The default cap for text files a skin names (documents, scripts, includes).
inline constexpr std::size_t MaxSkinTextFileBytes = std::size_t(16) * 1024 * 1024;

// Opens `path` as described above and checks it; `size` gets the file's size on Ok.
EFileReadResult CheckRegularFile(const char* path, std::size_t maxBytes, std::size_t* size = nullptr);

// Reads the whole file into `bytes` (left empty on failure).
EFileReadResult ReadRegularFile(const char* path, std::size_t maxBytes, std::string& bytes);

// The same, writing "<what> '<path>': <reason>" as an error into `log` (may be null) on
// failure; `what` names the file's role ("Skin file", "Script file", ...).
bool ReadRegularFile(const char* path, std::size_t maxBytes, std::string& bytes, Core::IMessageLog* log,
                     const char* what);
bool CheckRegularFile(const char* path, std::size_t maxBytes, Core::IMessageLog* log, const char* what);

// "not found", "not a regular file", ... for the report lines.
const char* DescribeFileReadResult(EFileReadResult result);

} // namespace Velmo::CoreUtilities
